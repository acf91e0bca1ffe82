#pragma once

#include <QString>

namespace qv {

// The rules of an agent's name, which is the folder name of its agent store in every period store,
// and the renaming of those agent stores with the agent.
class AgentNaming
{
public:
    // The longest name taken: the name is a folder name in every period store, never cut.
    static constexpr qsizetype maxNameLength = 255;
    // Below an agent store renamed with its agent: the name its mail client folder still bears
    // until the agent store renames that folder to its FolderName (the store file need not be
    // open when the agent is renamed).
    static inline const QString previousFolderNameKey = QStringLiteral("PreviousFolderName");

    // Why the name cannot be an agent's, or empty text when it can. The other agent's name is one
    // equal to the name, or else one that differs from it only in letter case; empty when there is
    // none.
    static QString refusal(const QString& name, const QString& otherAgentName);
    // Renames, in every period of the history above the agent's key, the agent store named from to
    // to. A period where another agent store already bears the name is left be (logged). Each
    // period's failure is logged under "Name" and the others go on.
    static void renameAgentStores(const QString& agentKey, const QString& from, const QString& to);
};

} // namespace qv
