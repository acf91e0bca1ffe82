#include "archiveutils/FolderPathCheck.h"

#include "archiveutils/ArchiveUtils.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace qv {

namespace {

    // The nearest folder on the way up that exists: where a missing folder would be made.
    QFileInfo nearestExisting(const QString& path)
    {
        QFileInfo at(path);
        while (!at.exists() && !at.isRoot() && at.absolutePath() != at.absoluteFilePath())
            at = QFileInfo(at.absolutePath());
        return at;
    }

} // namespace

QString FolderPathCheck::refusal(const QString& path, Empty empty)
{
    if (path.isEmpty())
        return empty == Empty::Allowed ? QString() : QStringLiteral("a folder is needed");
    if (ArchiveUtils::HasControlCharacter(path))
        return QStringLiteral("a folder name cannot hold a line break or another control character");
    if (path.trimmed().isEmpty())
        return QStringLiteral("a folder is needed");
    if (QDir::isRelativePath(path))
        return QStringLiteral("a full path is needed, one that starts with /");
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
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
    const QFileInfo writable = nearestExisting(path);
    if (!writable.isDir() || !writable.isWritable() || !writable.isExecutable())
        return QStringLiteral("this user cannot write in ") + writable.absoluteFilePath();
    return QString();
}

} // namespace qv
