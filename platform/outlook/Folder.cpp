/*
 * Reads and changes one folder through its store, holding just the store and the row's id, so
 * there is no cached data to go stale. Single columns are read through column(), which throws once
 * the row is gone; some methods call column("id") only for that check. parent() makes a new object
 * on each call, so two Folder objects can stand for one folder.
 */
#include "platform/outlook/Folder.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/Store.h"

#include <QStringList>

namespace qv::outlook {

namespace {
    // One list for the whole process, so a refusal outlives the test that added it until it is
    // cleared.
    QStringList& renameRefusals()
    {
        static QStringList files;
        return files;
    }
} // namespace

Folder::Folder(const std::shared_ptr<Store>& store, qint64 folderId)
    : m_store(store)
    , m_folderId(folderId)
{
}

std::shared_ptr<Folder> Folder::create(const std::shared_ptr<Store>& store, qint64 folderId)
{
    return std::shared_ptr<Folder>(new Folder(store, folderId));
}

// The name is written into the SQL unbound, so pass only a fixed column name.
QVariant Folder::column(const char* name) const
{
    Store::Rows query
        = m_store->select(QStringLiteral("SELECT %1 FROM folders WHERE id = ?").arg(QLatin1String(name)), { m_folderId });
    if (!query.next())
        throw Error(QStringLiteral("The folder no longer exists"));
    return query.value(0);
}

QMap<QString, int> Folder::userFields() const
{
    column("id");
    Store::Rows rows = m_store->select(
        QStringLiteral("SELECT name, type FROM folder_fields WHERE folder_id = ? ORDER BY name"), { m_folderId });
    QMap<QString, int> fields;
    while (rows.next())
        fields.insert(rows.value(0).toString(), rows.value(1).toInt());
    return fields;
}

QString Folder::name() const
{
    return column("name").toString();
}

void Folder::setName(const QString& name)
{
    // folderPath() joins names with backslashes, so one inside a name would read as two folders.
    if (name.isEmpty() || name.contains(QLatin1Char('\\')))
        throw Error(QStringLiteral("Not a folder name: %1").arg(name));
    if (!renameRefusals().isEmpty() && renameRefusals().contains(storeFilePath()))
        throw Error(QStringLiteral("The store refuses the name %1 (test failure)").arg(name));
    column("id");
    Store::Transaction transaction(*m_store);
    m_store->exec(QStringLiteral("UPDATE folders SET name = ? WHERE id = ?"), { name, m_folderId });
    transaction.commit();
}

void Folder::refuseRenameIn(const QString& storeFilePath)
{
    renameRefusals().append(storeFilePath);
}

void Folder::clearRenameRefusals()
{
    renameRefusals().clear();
}

QString Folder::entryID() const
{
    return column("entry_id").toString();
}

QString Folder::storeID() const
{
    // No folder row is read here, so a deleted folder goes unnoticed; only the store is checked.
    m_store->checkOpen();
    return m_store->storeID();
}

QString Folder::storeFilePath() const
{
    m_store->checkOpen();
    return m_store->path();
}

int Folder::defaultItemType() const
{
    return column("item_type").toInt();
}

QString Folder::folderPath() const
{
    QStringList names;
    qint64 id = m_folderId;
    // Climbs from the folder to the root, whose parent_id reads as 0 (a NULL gives 0 too). For
    // Work under a root named Mail, Work is met first and Mail is put before it, which gives
    // \\Mail\Work.
    while (id != 0) {
        Store::Rows query = m_store->select(QStringLiteral("SELECT name, parent_id FROM folders WHERE id = ?"), { id });
        if (!query.next())
            throw Error(QStringLiteral("The folder no longer exists"));
        names.prepend(query.value(0).toString());
        id = query.value(1).toLongLong();
    }
    return QStringLiteral("\\\\") + names.join(QLatin1Char('\\'));
}

std::shared_ptr<Folders> Folder::folders()
{
    column("id");
    return std::shared_ptr<Folders>(new Folders(shared_from_this()));
}

std::shared_ptr<Items> Folder::items()
{
    column("id");
    return std::shared_ptr<Items>(new Items(shared_from_this(), {}));
}

std::shared_ptr<Folder> Folder::parent() const
{
    const qint64 parentId = column("parent_id").toLongLong();
    return parentId == 0 ? nullptr : create(m_store, parentId);
}

} // namespace qv::outlook
