#include "controlpanel/importwizard/FolderSurvey.h"

#include "archiveutils/ArchiveUtils.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"

namespace qv {

std::optional<FolderSurvey::Kind> FolderSurvey::kindOf(const QString& folderTypeName, const QString& folderPath)
{
    if (folderTypeName == QLatin1String("Mail and Post")) {
        const QString key = ArchiveUtils::TrimAll(folderPath).toUpper();
        if (key.contains(QLatin1String("INBOX")))
            return Kind::Inbox;
        if (key.contains(QLatin1String("SENTITEMS")))
            return Kind::SentItems;
        if (key.contains(QLatin1String("DELETEDITEMS")))
            return Kind::DeletedItems;
        return Kind::OtherMailAndPost;
    }
    static const QList<std::pair<QLatin1String, Kind>> byType {
        { QLatin1String("Calendar"), Kind::Calendar },
        { QLatin1String("Contacts"), Kind::Contacts },
        { QLatin1String("Tasks"), Kind::Tasks },
        { QLatin1String("Journal"), Kind::Journal },
        { QLatin1String("Notes"), Kind::Notes },
    };
    for (const auto& [name, kind] : byType) {
        if (folderTypeName == name)
            return kind;
    }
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
        for (int i = 1; i <= count; ++i)
            survey(subFolders->item(i), rootFolder, entries);
        const QString typeName = ArchiveUtils::FolderTypeName(folder->defaultItemType());
        const QString path = folder->folderPath();
        const std::optional<Kind> kind = kindOf(typeName, path);
        if (!kind)
            return;
        const AgentChoice agent = m_agentOfKind(*kind);
        entry->setFolder(path);
        entry->setFolderTypeName(typeName);
        entry->setAgent(agent.name);
        entry->setAgentIndex(agent.index);
        entry->setActive(!meansNoAgent(agent.name));
        entries.push_back(std::move(entry));
    });
}

} // namespace qv
