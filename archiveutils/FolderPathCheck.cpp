/*
 * Judges folder paths by their text and by what is on the disk, and makes a missing folder on
 * request. refusal goes from tests of the text to tests of the file system and returns the first
 * reason that applies. sameFolder compares the folders themselves when both exist and resolved
 * paths otherwise, and the two checks of store against backup rest on it. Only existsOrMade
 * changes the disk.
 */
#include "archiveutils/FolderPathCheck.h"

#include "archiveutils/ArchiveUtils.h"
#include "platform/outlook/FileIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace qv {

namespace {

    // The nearest folder on the way up that exists: where a missing folder would be made.
    QFileInfo nearestExisting(const QString& path)
    {
        QFileInfo at(path);
        // With only /data present, /data/a/b climbs to /data. The root ends the climb even if it
        // cannot be read.
        while (!at.exists() && !at.isRoot() && at.absolutePath() != at.absoluteFilePath())
            at = QFileInfo(at.absolutePath());
        return at;
    }

    // The path with its existing part resolved (links followed) and the rest as written.
    QString resolved(const QString& path)
    {
        const QFileInfo existing = nearestExisting(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        const QString base = existing.canonicalFilePath();
        // canonicalFilePath is empty when nothing exists at that place; the cleaned absolute path
        // then has to do.
        if (base.isEmpty())
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        // If /link leads to /data, then /link/new/sub has the base /data and the rest new/sub,
        // which gives /data/new/sub. Two spellings of a folder still to be made can so compare
        // equal.
        const QString rest = QDir(existing.absoluteFilePath()).relativeFilePath(QFileInfo(path).absoluteFilePath());
        return QDir::cleanPath(base + QLatin1Char('/') + rest);
    }

} // namespace

bool FolderPathCheck::existsOrMade(const QString& path)
{
    return !path.isEmpty() && (QFileInfo(path).isDir() || QDir().mkpath(path));
}

bool FolderPathCheck::sameFolder(const QString& first, const QString& second)
{
    if (first.trimmed().isEmpty() || second.trimmed().isEmpty())
        return false;
    if (QFileInfo(first).isDir() && QFileInfo(second).isDir())
        return outlook::FileIdentity::sameFile(first, second);
    return resolved(first) == resolved(second);
}

QString FolderPathCheck::backupBesideStore(const QString& backupPath, const QString& storePath)
{
    if (!sameFolder(backupPath, storePath))
        return QString();
    return QStringLiteral("the backup folder cannot be the store folder, where each backup copy would take the place "
                          "of the store it copies");
}

QString FolderPathCheck::storeBesideBackup(const QString& storePath, const QString& backupPath)
{
    if (!sameFolder(storePath, backupPath))
        return QString();
    return QStringLiteral("the store folder cannot be the backup folder, where each backup copy would take the place "
                          "of the store it copies");
}

QString FolderPathCheck::refusal(const QString& path, Empty empty)
{
    if (path.isEmpty())
        return empty == Empty::Allowed ? QString() : QStringLiteral("a folder is needed");
    // Comes before the test for blank text, since trimmed() also strips tabs and line breaks and a
    // lone tab would be reported as a missing folder.
    if (ArchiveUtils::HasControlCharacter(path))
        return QStringLiteral("a folder name cannot hold a line break or another control character");
    if (path.trimmed().isEmpty())
        return QStringLiteral("a folder is needed");
    if (QDir::isRelativePath(path))
        return QStringLiteral("a full path is needed, one that starts with /");
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Whole pieces are compared, so /data/..old passes this test and /data/../old does not.
    if (pieces.contains(QStringLiteral("..")))
        return QStringLiteral("a path cannot go up a folder with ..");
    if (path.size() > maxPathLength
        || std::any_of(pieces.cbegin(), pieces.cend(), [](const QString& piece) { return piece.size() > maxPieceLength; }))
        return QStringLiteral("the path is too long");
    if (pieces.isEmpty() || QDir(path).isRoot())
        return QStringLiteral("the root folder cannot hold the archive");
    const QFileInfo folder(path);
    if (folder.exists() && !folder.isDir())
        return QStringLiteral("it is a file, not a folder");
    // For an existing folder this is the folder itself, for a missing one the place where it would
    // be made. A file halfway up the path ends the climb too, hence the isDir test. Making an
    // entry in a directory takes the execute permission as well as the write permission.
    const QFileInfo writable = nearestExisting(path);
    if (!writable.isDir() || !writable.isWritable() || !writable.isExecutable()) {
        // A folder still to be made is named missing first: that is what the person did not know.
        const QString where = writable.absoluteFilePath();
        return folder.exists() ? QStringLiteral("this user cannot write in ") + where
                               : QStringLiteral("there is no such folder, and this user cannot make it in ") + where;
    }
    return QString();
}

} // namespace qv
