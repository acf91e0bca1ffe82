#include "engine/agents/AgentNaming.h"

#include "archiveutils/ArchiveUtils.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/SettingVariant.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));
    const QString s_empty = QStringLiteral("Empty");
    const QString s_folderName = QStringLiteral("FolderName");
} // namespace

QString AgentNaming::refusal(const QString& name, const QString& otherAgentName)
{
    // An empty or blank name names no folder; a separator or a line break makes no folder name; a
    // name longer than a folder name would be cut.
    if (name.trimmed().isEmpty())
        return QStringLiteral("a name cannot be empty or only blanks");
    if (ArchiveUtils::HasControlCharacter(name))
        return QStringLiteral("a name cannot hold a line break or another control character: ")
            + ArchiveUtils::ShownText(name);
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')))
        return QStringLiteral("a name cannot hold \\ or /: ") + ArchiveUtils::ShownText(name);
    if (name.size() > maxNameLength)
        return QStringLiteral("a name can have at most %1 characters: ").arg(maxNameLength)
            + ArchiveUtils::ShownText(name);
    // Two agents of one name, or of names that differ only in letter case, would share one
    // folder in each period store (the mail client tells folder names apart ignoring case).
    if (otherAgentName == name)
        return QStringLiteral("another agent has that name: ") + name;
    if (!otherAgentName.isEmpty())
        return QStringLiteral("it differs only in letter case from the agent ") + otherAgentName + QStringLiteral(": ")
            + name;
    return QString();
}

// The periods find an agent's agent store by its folder name, the agent's name. Renamed with the
// agent, the agent store keeps its dated stores and their watermarks, so filing goes on where it
// was; its mail client folder still bears the old name until the agent store next opens it, so
// the old name is kept beside it for that rename (the first one, should the agent be renamed again
// before).
void AgentNaming::renameAgentStores(const QString& agentKey, const QString& from, const QString& to)
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("Name"));
    if (from.isEmpty() || to.isEmpty())
        return;
    const ConfigEntryRef node = ConfigClient::requiredRoot().Entry(agentKey);
    const ConfigEntryRef history = node ? node.Parent().Parent() : ConfigEntryRef();
    if (!history)
        return;
    const ConfigEntryRef periods = history.Entry(QStringLiteral("Periods"));
    if (!periods)
        return;
    for (const ConfigEntryRef& period : periods.ConfigEntries()) {
        trap.step([&] {
            const ConfigEntryRef stores = period.Entry(QStringLiteral("AgentStores"));
            if (!stores || stores.ContentType() == s_empty)
                return;
            const QList<ConfigEntryRef> all = stores.ConfigEntries();
            ConfigEntryRef mine;
            for (const ConfigEntryRef& store : all) {
                const QString folderName = SettingVariant::toText(store.GetContent(s_folderName));
                if (folderName == to) {
                    // Two agent stores of one name would share one folder: leave this period be.
                    s_trap.log(
                        "Name", QStringLiteral("Agent store not renamed, the name is taken: ") + store.SubReference());
                    return;
                }
                if (folderName == from && !mine)
                    mine = store;
            }
            if (!mine)
                return;
            const QString previous = SettingVariant::toText(mine.GetContent(previousFolderNameKey));
            if (previous.isEmpty())
                mine.SetContent(from, previousFolderNameKey);
            else if (previous == to)
                mine.Remove(previousFolderNameKey);
            mine.SetContent(to, s_folderName);
        });
    }
}

} // namespace qv
