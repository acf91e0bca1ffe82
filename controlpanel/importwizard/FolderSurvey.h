#pragma once

#include "archiveutils/FolderKinds.h"
#include "controlpanel/importwizard/WizardImportEntry.h"
#include "interfaces/ErrorTrap.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv::outlook {
class Folder;
} // namespace qv::outlook

namespace qv {

// An agent as a wizard list offers it: its name and its Index in the history's agents; index 0
// for the none entry and for a text that no list entry carries.
struct AgentChoice
{
    QString name;
    qint16 index = 0;
};

// The import wizard's folder survey (ExitSource): every folder of a known type below a chosen
// root folder, the root included, becomes a WizardImportEntry with the agent that the Agents page
// shows for the folder's kind. Sub-folders come before their folder (post-order). An entry is
// active unless its agent text is the none text or the no-agent text (exact comparison).
class FolderSurvey
{
public:
    // The nine kinds, in the Agents page's row order.
    enum class Kind { Inbox, SentItems, DeletedItems, OtherMailAndPost, Calendar, Tasks, Journal, Notes, Contacts };
    static constexpr int kindCount = 9;
    // The kinds of the mailbox's mail folders, in FolderKinds::mailFolders order.
    static constexpr std::array<Kind, FolderKinds::mailFolders.size()> mailFolderKinds { Kind::Inbox,
        Kind::SentItems, Kind::DeletedItems };

    // The kind of a folder of that type name and full path: mail and post by the names of the
    // mailbox's mail folders (FolderKinds::mailFolders) as the words "INBOX", "SENTITEMS",
    // "DELETEDITEMS" found, in that order, in the path without white space and in upper case; the
    // other folder kinds by their name. None for a folder of no known type.
    static std::optional<Kind> kindOf(const QString& folderTypeName, const QString& folderPath);

    using AgentOfKind = std::function<AgentChoice(Kind)>;
    // A failure inside one folder's survey is logged under the trap's module as "ExitSource".
    FolderSurvey(AgentOfKind agentOfKind, QString noneText, QString noAgentText, ErrorTrap trap);

    // Appends the entries of the folder's subtree, all with rootFolder as their root. A folder
    // whose survey fails gets no entry, nor do its sub-folders not yet surveyed; the survey goes
    // on with the folder's next sibling.
    void survey(const std::shared_ptr<outlook::Folder>& folder, const QString& rootFolder,
        std::vector<std::unique_ptr<WizardImportEntry>>& entries) const;

    // Whether an agent text means that no agent imports the folder.
    bool meansNoAgent(const QString& agentText) const;

private:
    AgentOfKind m_agentOfKind;
    QString m_noneText;
    QString m_noAgentText;
    ErrorTrap m_trap;
};

} // namespace qv
