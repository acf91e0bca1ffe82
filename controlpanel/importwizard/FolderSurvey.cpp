/*
 * Walks a mail folder tree and turns the folders of a known type into wizard entries, each with an
 * agent already proposed. The survey calls itself for the sub-folders, works out the folder's kind
 * from its item type and path, and passes that kind to the callback given at construction, which
 * answers with the agent. The entries gather in the caller's vector; the survey object itself
 * changes nothing of its own.
 */
#include "controlpanel/importwizard/FolderSurvey.h"

#include "archiveutils/ArchiveUtils.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"

namespace qv {

namespace {

    using Kind = FolderSurvey::Kind;

    // The kind of the first mail folder whose name the path holds, both without white space and in
    // upper case; other mail and post when there is none.
    Kind mailKindOf(const QString& folderPath)
    {
        // The whole path is searched, not just the last name, so a folder below the inbox counts
        // as Inbox too. A path holding two of the words takes the one that comes first in the
        // table.
        const QString key = ArchiveUtils::TrimAll(folderPath).toUpper();
        for (std::size_t at = 0; at < FolderSurvey::mailFolderKinds.size(); ++at) {
            // Both arrays are read at the same position, so their orders must agree.
            const QString word = ArchiveUtils::TrimAll(QString::fromLatin1(FolderKinds::mailFolders[at].name)).toUpper();
            if (key.contains(word))
                return FolderSurvey::mailFolderKinds[at];
        }
        return Kind::OtherMailAndPost;
    }

} // namespace

std::optional<FolderSurvey::Kind> FolderSurvey::kindOf(const QString& folderTypeName, const QString& folderPath)
{
    const FolderKind* folderKind = FolderKinds::named(folderTypeName);
    if (!folderKind)
        return std::nullopt;
    switch (folderKind->id) {
    case FolderKind::Id::MailAndPost:
        return mailKindOf(folderPath);
    case FolderKind::Id::Calendar:
        return Kind::Calendar;
    case FolderKind::Id::Contacts:
        return Kind::Contacts;
    case FolderKind::Id::Tasks:
        return Kind::Tasks;
    case FolderKind::Id::Journal:
        return Kind::Journal;
    case FolderKind::Id::Notes:
        return Kind::Notes;
    }
    // Reached only by a folder kind without a case above; it is then treated like an unknown type.
    return std::nullopt;
}

FolderSurvey::FolderSurvey(AgentOfKind agentOfKind, QString noneText, QString noAgentText, ErrorTrap trap)
    : m_agentOfKind(std::move(agentOfKind))
    , m_noneText(std::move(noneText))
    , m_noAgentText(std::move(noAgentText))
    , m_trap(std::move(trap))
{
}

bool FolderSurvey::meansNoAgent(const QString& agentText) const
{
    return agentText == m_noneText || agentText == m_noAgentText;
}

void FolderSurvey::survey(const std::shared_ptr<outlook::Folder>& folder, const QString& rootFolder,
    std::vector<std::unique_ptr<WizardImportEntry>>& entries) const
{
    m_trap.run("ExitSource", [&] {
        auto entry = std::make_unique<WizardImportEntry>();
        entry->setRootFolder(rootFolder);
        const auto subFolders = folder->folders();
        const int count = subFolders->count();
        // Outlook collections count from 1, so the last item is at count itself.
        for (int i = 1; i <= count; ++i)
            survey(subFolders->item(i), rootFolder, entries);
        const QString typeName = ArchiveUtils::FolderTypeName(folder->defaultItemType());
        const QString path = folder->folderPath();
        const std::optional<Kind> kind = kindOf(typeName, path);
        // This leaves only the lambda: entries already added for the sub-folders stay.
        if (!kind)
            return;
        const AgentChoice agent = m_agentOfKind(*kind);
        entry->setFolder(path);
        entry->setFolderTypeName(typeName);
        entry->setAgent(agent.name);
        entry->setAgentIndex(agent.index);
        entry->setActive(!meansNoAgent(agent.name));
        // Added last, so a failure in any step above leaves no half-filled entry in the list.
        entries.push_back(std::move(entry));
    });
}

} // namespace qv
