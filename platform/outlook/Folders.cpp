/*
 * Lists, finds and adds the folders under a parent folder, or serves a fixed list of top-level
 * folders when there is no parent. Counting and looking up by name go to the store afresh through
 * list(), which also refreshes the listing that item(int) answers from. add() checks the name and
 * the item kind first, then compares siblings and inserts the row inside one transaction.
 */
#include "platform/outlook/Folders.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Store.h"

namespace qv::outlook {

Folders::Folders(const std::shared_ptr<Folder>& parent)
    : m_parent(parent)
{
}

Folders::Folders(const QList<std::shared_ptr<Folder>>& topLevel)
    : m_topLevel(topLevel)
{
}

QList<std::shared_ptr<Folder>> Folders::list() const
{
    if (!m_parent)
        return m_topLevel;
    QList<std::shared_ptr<Folder>> folders;
    Store::Rows query = m_parent->store()->select(
        QStringLiteral("SELECT id FROM folders WHERE parent_id = ? ORDER BY id"), { m_parent->folderId() });
    while (query.next())
        folders << Folder::create(m_parent->store(), query.value(0).toLongLong());
    m_listed = folders;
    return folders;
}

int Folders::count() const
{
    return int(list().size());
}

std::shared_ptr<Folder> Folders::item(int index) const
{
    // Positions start at 1: with three folders listed, item(3) is answered from index 2 and
    // item(4) lists again. The top-level form has no parent and so never takes this path.
    if (m_parent && index >= 1 && index <= m_listed.size()) {
        // The cached answer runs no query, so the check that the store is open has to be made
        // here.
        m_parent->store()->checkOpen();
        return m_listed.at(index - 1);
    }
    const auto folders = list();
    if (index < 1 || index > folders.size())
        throw Error(QStringLiteral("No folder at position %1").arg(index));
    return folders.at(index - 1);
}

std::shared_ptr<Folder> Folders::item(const QString& name) const
{
    for (const auto& folder : list()) {
        if (folder->name().compare(name, Qt::CaseInsensitive) == 0)
            return folder;
    }
    return nullptr;
}

int Folders::itemTypeOfFolderType(int folderType)
{
    switch (folderType) {
    case 6:
        return Folder::MailItems;
    case 9:
        return Folder::AppointmentItems;
    case 10:
        return Folder::ContactItems;
    case 11:
        return Folder::JournalItems;
    case 12:
        return Folder::NoteItems;
    case 13:
        return Folder::TaskItems;
    default:
        return -1;
    }
}

std::shared_ptr<Folder> Folders::add(const QString& name, int folderType)
{
    if (!m_parent)
        throw Error(QStringLiteral("Top-level folders come from attached stores; use NameSpace::addStore"));
    if (name.isEmpty() || name.contains(QLatin1Char('\\')))
        throw Error(QStringLiteral("Not a folder name: %1").arg(name));
    // The -1 that stands for the parent's kind is taken out before the mapping, whose own -1 means
    // an unsupported number. So 9 gives AppointmentItems, while 7 gives -1 and is refused below.
    const int itemType = folderType == -1 ? m_parent->defaultItemType() : itemTypeOfFolderType(folderType);
    if (itemType < 0)
        throw Error(QStringLiteral("Unsupported folder type %1").arg(folderType));
    const auto store = m_parent->store();
    // The sibling check and the insert share this transaction, which is committed only once the
    // new row is in.
    Store::Transaction transaction(*store);
    // Names are told apart ignoring case, as lookups find them.
    Store::Rows siblings
        = store->select(QStringLiteral("SELECT name FROM folders WHERE parent_id = ?"), { m_parent->folderId() });
    while (siblings.next()) {
        if (siblings.value(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            throw Error(QStringLiteral("A folder named %1 already exists").arg(name));
    }
    QSqlQuery insert
        = store->exec(QStringLiteral("INSERT INTO folders(entry_id, parent_id, name, item_type) VALUES (?, ?, ?, ?)"),
            { Store::newEntryID(), m_parent->folderId(), name, itemType });
    const qint64 id = insert.lastInsertId().toLongLong();
    transaction.commit();
    return Folder::create(store, id);
}

} // namespace qv::outlook
