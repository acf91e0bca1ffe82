#pragma once

#include <QString>

namespace qv {

// Whether a path typed for the archive's folder or the backup folder can ever hold files written
// there: a full path with no ".." piece and no control character, short enough for the files the
// archive puts in it, not the file system's root, not a file, and a folder this user may write in
// (or, for a folder still to be made, whose nearest existing folder it may write in). The check a
// setter applies before it stores the path, so that a path the archive could never use is refused
// where it is typed instead of failing at every tick.
class FolderPathCheck
{
public:
    enum class Empty { Refused, Allowed };

    // Room left for the names of the files put into the folder.
    static constexpr qsizetype maxPathLength = 3840;
    static constexpr qsizetype maxPieceLength = 255;

    // Why the path is refused ("a full path is needed", ...), or empty text when it is taken. An
    // empty path is taken only where Empty::Allowed says that it means "none".
    static QString refusal(const QString& path, Empty empty);

    // Makes the folder at the path where it is missing, with every level it needs: whether a folder
    // is there now. An empty path names none.
    static bool existsOrMade(const QString& path);

    // Whether two paths name one folder, whatever their spelling: by the folder they lead to where
    // both exist (symbolic links followed), else by the path each would be made at. Empty paths
    // name none.
    static bool sameFolder(const QString& first, const QString& second);
    // Why the backup folder is refused beside the store folder (each backup copy would take the
    // place of its store), or empty text when the two are apart.
    static QString backupBesideStore(const QString& backupPath, const QString& storePath);
    // The same, said of the store folder typed where the backup folder is.
    static QString storeBesideBackup(const QString& storePath, const QString& backupPath);
};

} // namespace qv
