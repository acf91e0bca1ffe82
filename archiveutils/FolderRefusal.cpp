#include "archiveutils/FolderRefusal.h"

#include "archiveutils/ArchiveUtils.h"
#include "archiveutils/FolderPathCheck.h"

namespace qv {

FolderRefusal::FolderRefusal(Folder folder, QString reason)
    : m_folder(folder)
    , m_reason(std::move(reason))
{
}

FolderRefusal FolderRefusal::of(Folder folder, const QString& path, const QString& otherFolder)
{
    // An empty backup folder means no backups; the archive cannot do without its store folder.
    const auto empty = folder == Folder::Backup ? FolderPathCheck::Empty::Allowed : FolderPathCheck::Empty::Refused;
    QString reason = FolderPathCheck::refusal(path, empty);
    // Neither folder is the other: each backup copy would take the place of the store it copies.
    // Said of the folder that was typed.
    if (reason.isEmpty()) {
        reason = folder == Folder::Backup ? FolderPathCheck::backupBesideStore(path, otherFolder)
                                          : FolderPathCheck::storeBesideBackup(path, otherFolder);
    }
    return FolderRefusal(folder, reason);
}

FolderRefusal FolderRefusal::of(const AutomationError& error)
{
    if (error.number() == storeFolderNumber)
        return FolderRefusal(Folder::Store, error.description());
    if (error.number() == backupFolderNumber)
        return FolderRefusal(Folder::Backup, error.description());
    return FolderRefusal();
}

AutomationError FolderRefusal::error(const QString& source) const
{
    return AutomationError(m_folder == Folder::Store ? storeFolderNumber : backupFolderNumber, m_reason, source);
}

QString FolderRefusal::logText(const QString& path) const
{
    const QString folder = m_folder == Folder::Store ? QStringLiteral("Archive folder refused, ")
                                                     : QStringLiteral("Backup folder refused, ");
    return folder + m_reason + QStringLiteral(": ") + ArchiveUtils::ShownText(path);
}

} // namespace qv
