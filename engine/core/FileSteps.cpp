/*
 * File operations that report failure by throwing automation errors instead of returning a status.
 * Removing, renaming and copying each notify the write batch of the paths before touching the
 * disk, so that the batch and the file system do not work on the same file at odds.
 */
#include "engine/core/FileSteps.h"

#include "platform/outlook/WriteBatch.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qv {

AutomationError FileSteps::fileNotFound(const QString& path)
{
    return AutomationError(FileNotFound, QStringLiteral("File not found: ") + path);
}

AutomationError FileSteps::pathNotFound(const QString& path)
{
    return AutomationError(PathNotFound, QStringLiteral("Path not found: ") + path);
}

AutomationError FileSteps::accessError(const QString& path, const QString& reason)
{
    return AutomationError::pathFileAccess(path + QStringLiteral(": ") + reason);
}

AutomationError FileSteps::accessError(const QFileDevice& file, const QString& path)
{
    return accessError(path, file.errorString());
}

bool FileSteps::fileExists(const QString& path)
{
    const QFileInfo info(path);
    // A directory counts as not existing here, and so does an empty path.
    return !path.isEmpty() && info.exists() && !info.isDir();
}

void FileSteps::requireRegularFile(const QString& path)
{
    if (!fileExists(path))
        throw fileNotFound(path);
    // Something that exists but is neither a directory nor a plain file, such as a device, gets an
    // access error rather than "File not found".
    if (!QFileInfo(path).isFile())
        throw accessError(path, QStringLiteral("not a regular file"));
}

void FileSteps::removeFile(const QString& path)
{
    outlook::WriteBatch::usingFile(path);
    QFile file(path);
    // A read-only file goes too: make it writable first where the platform needs that.
    if (!file.permissions().testFlag(QFileDevice::WriteOwner))
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    if (!file.remove())
        throw accessError(file, path);
}

void FileSteps::renameFile(const QString& from, const QString& to)
{
    outlook::WriteBatch::usingFile(from);
    outlook::WriteBatch::usingFile(to);
    QFile file(from);
    // QFile's rename does not overwrite, so an existing target makes this throw.
    if (!file.rename(to))
        throw accessError(file, from + QStringLiteral(" -> ") + to);
}

void FileSteps::copyFile(const QString& from, const QString& to)
{
    // A store file that a run's batch holds is copied with what was filed so far.
    outlook::WriteBatch::usingFile(from);
    outlook::WriteBatch::usingFile(to);
    QFile source(from);
    if (!fileExists(from))
        throw fileNotFound(from);
    if (!source.open(QIODevice::ReadOnly))
        throw accessError(source, from);
    const QByteArray content = source.readAll();
    // An empty result could be an empty file or a failed read; only the error state tells them
    // apart.
    if (source.error() != QFileDevice::NoError)
        throw accessError(source, from);
    // The content goes to a temporary file that replaces the target on commit, so a failure before
    // that leaves an existing target as it was.
    QSaveFile target(to);
    openCopy(target);
    // A short write counts as failure too, and the commit is then not attempted.
    if (target.write(content) != content.size() || !target.commit())
        throw accessError(target, to);
}

void FileSteps::openCopy(QSaveFile& target, QIODevice::OpenMode mode)
{
    // Only a newly made file is limited to its owner here; when a file is being replaced, its
    // permissions are not set by this step.
    const bool replaces = QFileInfo::exists(target.fileName());
    if (!target.open(mode)
        || (!replaces && !target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)))
        throw accessError(target, target.fileName());
}

} // namespace qv
