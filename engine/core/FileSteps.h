#pragma once

#include "platform/automation/AutomationError.h"

#include <QString>

#include <QIODevice>

class QFileDevice;
class QSaveFile;

namespace qv {

// File work of the engine's backup routines. Each step throws AutomationError with the run-time
// number and a description naming the path, so that a routine's trap logs what went wrong.
class FileSteps
{
public:
    enum Number : qint32 { FileNotFound = 53, PathFileAccessError = 75, PathNotFound = 76 };

    static AutomationError fileNotFound(const QString& path);
    static AutomationError pathNotFound(const QString& path);
    static AutomationError accessError(const QString& path, const QString& reason);
    // The failure of an open, read, write or commit on a file.
    static AutomationError accessError(const QFileDevice& file, const QString& path);

    // Something other than a folder lies at the path.
    static bool fileExists(const QString& path);
    // Throws unless a regular file lies at the path: one that opens without waiting on a peer,
    // unlike a pipe or a socket.
    static void requireRegularFile(const QString& path);
    static void removeFile(const QString& path);
    // Renames a file; the target must not exist.
    static void renameFile(const QString& from, const QString& to);
    // Copies a whole file through a temporary name beside the target, which then replaces any file
    // of the target's name: the target is either the earlier file or the complete copy.
    static void copyFile(const QString& from, const QString& to);
    // Opens a copy for writing under its temporary name. A copy holds the user's mail or settings:
    // a new one is readable by its owner only; one that replaces a file keeps that file's
    // permissions.
    static void openCopy(QSaveFile& target, QIODevice::OpenMode mode = QIODevice::WriteOnly);
};

} // namespace qv
