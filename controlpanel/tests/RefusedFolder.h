#pragma once

// Folders the engine refuses and what the person is told of each, for the tests of the places a
// person chooses a folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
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

inline QString missingReason(const QString& notWritable)
{
    return QStringLiteral("there is no such folder, and this user cannot make it in ") + notWritable;
}

inline QString fileReason()
{
    return QStringLiteral("it is a file, not a folder");
}

// Why a folder is refused as the other folder of the pair, said of the folder typed.
inline QString otherFolderReason(bool store)
{
    return store ? QStringLiteral("the store folder cannot be the backup folder, where each backup copy would take the "
                                  "place of the store it copies")
                 : storeFolderReason();
}

// One folder of the table of refused folders: what kind of refusal, the folder typed, and why.
struct RefusedFolder
{
    const char* kind;
    QString typed;
    QString reason;
};

// Every kind of folder the panel refuses for the store folder (store) or the backup folder, made
// under the folder given: one missing that cannot be made, a file, one this user cannot write in,
// one reached by going up with "..", the other folder of the pair (otherFolder, which exists), and
// a link to it.
inline QList<RefusedFolder> refusedFolders(const QString& under, bool store, const QString& otherFolder)
{
    QDir().mkpath(under);
    const QString locked = unwritableFolder(under + QStringLiteral("/read-only"));
    const QString file = under + QStringLiteral("/a-file");
    QFile made(file);
    if (made.open(QIODevice::WriteOnly))
        made.write("not a folder");
    made.close();
    QDir().mkpath(under + QStringLiteral("/apart"));
    const QString link = under + QStringLiteral("/link-to-the-other-folder");
    QFile::remove(link);
    QFile::link(otherFolder, link);
    return {
        { "missing", locked + QStringLiteral("/missing"), missingReason(locked) },
        { "a file", file, fileReason() },
        { "read-only", locked, cannotWriteReason(locked) },
        { "..", under + QStringLiteral("/apart/../apart"), goesUpReason() },
        { "the other folder", otherFolder, otherFolderReason(store) },
        { "a link to the other folder", link, otherFolderReason(store) },
    };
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
