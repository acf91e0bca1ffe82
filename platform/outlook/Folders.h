#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace qv::outlook {

class Folder;

// The sub-folders of a folder, in the order they were created; or the session's top-level
// folders (one root folder per attached store, the mailbox first and a newly attached store
// last).
class Folders
{
public:
    int count() const;
    // 1-based.
    std::shared_ptr<Folder> item(int index) const;
    // The first folder of that name, letter case ignored, or nullptr when there is none.
    std::shared_ptr<Folder> item(const QString& name) const;
    // Adds a sub-folder. folderType is a default-folder number that sets the kind of item the
    // folder holds (6 mail, 9 calendar, 10 contacts, 11 journal, 12 notes, 13 tasks); -1 takes
    // the parent's kind. A name that a sibling already has, in any letter case, throws Error.
    std::shared_ptr<Folder> add(const QString& name, int folderType = -1);

    // The default-folder number's item kind, or -1 for a number outside the six.
    static int itemTypeOfFolderType(int folderType);

private:
    friend class Folder;
    friend class NameSpace;
    explicit Folders(const std::shared_ptr<Folder>& parent);
    explicit Folders(const QList<std::shared_ptr<Folder>>& topLevel);
    QList<std::shared_ptr<Folder>> list() const;

    std::shared_ptr<Folder> m_parent;
    QList<std::shared_ptr<Folder>> m_topLevel;
    // The sub-folders as last listed. Folders are only ever added, after the others, so a folder
    // listed at a position stays there: item(n) reads this list again only past its end.
    mutable QList<std::shared_ptr<Folder>> m_listed;
};

} // namespace qv::outlook
