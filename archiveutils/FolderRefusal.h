#pragma once

#include "platform/automation/AutomationError.h"

#include <QString>

namespace qv {

// Why the engine refused a folder asked for the archive's stores or its backups: the reason as
// FolderPathCheck gives it (a path that goes up with "..", the other folder by any spelling, a
// folder this user cannot write in, ...). It reaches the client that asked as an automation error
// of its own number, one for each folder, whose description is the reason, so that the client can
// tell the person why and show the folder in effect.
class FolderRefusal
{
public:
    enum class Folder { Store, Backup };

    static constexpr qint32 storeFolderNumber = 1101;
    static constexpr qint32 backupFolderNumber = 1102;

    // No refusal: the folder is taken.
    FolderRefusal() = default;
    FolderRefusal(Folder folder, QString reason);

    // The refusal of a path for that folder, as the engine judges it, the other folder being
    // otherFolder; none when the path is taken.
    static FolderRefusal of(Folder folder, const QString& path, const QString& otherFolder);
    // The refusal an automation error stands for; none for any other failure.
    static FolderRefusal of(const AutomationError& error);

    explicit operator bool() const { return !m_reason.isEmpty(); }
    Folder folder() const { return m_folder; }
    const QString& reason() const { return m_reason; }

    // As it reaches the asker, raised under that source.
    AutomationError error(const QString& source) const;
    // The line the engine logs it with: "Backup folder refused, <reason>: <path shown>".
    QString logText(const QString& path) const;

private:
    Folder m_folder = Folder::Backup;
    QString m_reason;
};

} // namespace qv
