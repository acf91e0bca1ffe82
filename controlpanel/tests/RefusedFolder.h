#pragma once

// Folders the engine refuses and what the person is told of each, for the tests of the places a
// person chooses a folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace qv::test {

// A folder this user cannot write in, made at the path given without write permission or, for a
// user who may write in any folder (root), one of the system's own that no user may write in.
inline QString unwritableFolder(const QString& madeAt)
{
    QDir().mkpath(madeAt);
    QFile::setPermissions(madeAt, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    return QFileInfo(madeAt).isWritable() ? QStringLiteral("/proc/1") : madeAt;
}

inline QString goesUpReason()
{
    return QStringLiteral("a path cannot go up a folder with ..");
}

inline QString cannotWriteReason(const QString& folder)
{
    return QStringLiteral("this user cannot write in ") + folder;
}

inline QString storeFolderReason()
{
    return QStringLiteral("the backup folder cannot be the store folder, where each backup copy would take the place "
                          "of the store it copies");
}

// What the person is told of a refused folder: why, and the folder in effect.
inline QString refusalText(bool store, const QString& typed, const QString& reason, const QString& inEffect)
{
    const QString folder = store ? QStringLiteral("store") : QStringLiteral("backup");
    QString why = QStringLiteral("The %1 folder \"%2\" cannot be used: %3").arg(folder, typed, reason);
    if (!why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    QString kept = QStringLiteral("The %1 folder in use is \"%2\".").arg(folder, inEffect);
    if (inEffect.isEmpty())
        kept = store ? QStringLiteral("No store folder is set yet.")
                     : QStringLiteral("No backup folder is in use, so the archive stores are not backed up.");
    return why + QStringLiteral("\n\n") + kept;
}

} // namespace qv::test
