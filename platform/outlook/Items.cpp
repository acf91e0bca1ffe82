#include "platform/outlook/Items.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Store.h"

#include <QStringList>

namespace qv::outlook {

namespace {
    QStringList& restrictFailures()
    {
        static QStringList folders;
        return folders;
    }
} // namespace

Items::Items(const std::shared_ptr<Folder>& folder, const QList<Filter>& filters)
    : m_folder(folder)
    , m_filters(filters)
{
}

QString Items::whereClause(QVariantList& values) const
{
    QString where = QStringLiteral("items.folder_id = ?");
    values << m_folder->folderId();
    for (const Filter& filter : m_filters) {
        where += QStringLiteral(" AND (") + filter.sql() + QLatin1Char(')');
        values << filter.values();
    }
    return where;
}

QList<std::shared_ptr<Item>> Items::query(const QList<Filter>& extra, int limit) const
{
    QVariantList values;
    QString where = whereClause(values);
    for (const Filter& filter : extra) {
        where += QStringLiteral(" AND (") + filter.sql() + QLatin1Char(')');
        values << filter.values();
    }
    QString sql = QStringLiteral("SELECT %1 FROM items WHERE %2 ORDER BY items.id").arg(Item::selectColumns(), where);
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    const auto store = m_folder->store();
    QSqlQuery rows = store->exec(sql, values);
    QList<std::shared_ptr<Item>> items;
    while (rows.next())
        items << Item::fromRow(store, rows);
    return items;
}

void Items::load()
{
    if (m_loaded)
        return;
    m_snapshot = query({}, 0);
    m_loaded = true;
}

int Items::count()
{
    if (m_loaded)
        return int(m_snapshot.size());
    QVariantList values;
    const QString where = whereClause(values);
    QSqlQuery rows = m_folder->store()->exec(QStringLiteral("SELECT COUNT(*) FROM items WHERE ") + where, values);
    rows.next();
    return rows.value(0).toInt();
}

std::shared_ptr<Item> Items::item(int index)
{
    load();
    if (index < 1 || index > m_snapshot.size())
        throw Error(QStringLiteral("No item at position %1").arg(index));
    return m_snapshot.at(index - 1);
}

std::shared_ptr<Items> Items::restrict(const QString& filter)
{
    return restrict(Filter::parse(filter));
}

std::shared_ptr<Items> Items::restrict(const Filter& filter)
{
    if (!restrictFailures().isEmpty() && restrictFailures().contains(m_folder->entryID()))
        throw Error(QStringLiteral("The items of folder %1 cannot be restricted (test failure)").arg(m_folder->name()));
    QList<Filter> filters = m_filters;
    filters << filter;
    return std::shared_ptr<Items>(new Items(m_folder, filters));
}

std::shared_ptr<Item> Items::find(const QString& filter)
{
    m_found = query({ Filter::parse(filter) }, 0);
    m_foundPosition = 0;
    return findNext();
}

std::shared_ptr<Item> Items::findNext()
{
    if (m_foundPosition >= m_found.size())
        return nullptr;
    return m_found.at(m_foundPosition++);
}

void Items::failRestrictIn(const QString& folderEntryID)
{
    restrictFailures().append(folderEntryID);
}

void Items::clearRestrictFailures()
{
    restrictFailures().clear();
}

QString Items::typeNameOfItemType(int itemType)
{
    static const char* names[] = { "MailItem", "AppointmentItem", "ContactItem", "TaskItem", "JournalItem", "NoteItem",
        "PostItem", "DistListItem" };
    if (itemType < 0 || itemType > 7)
        throw Error(QStringLiteral("Unsupported item type %1").arg(itemType));
    return QLatin1String(names[itemType]);
}

std::shared_ptr<Item> Items::add()
{
    return add(m_folder->defaultItemType());
}

std::shared_ptr<Item> Items::add(int itemType)
{
    auto item = Item::create(typeNameOfItemType(itemType));
    item->attachToFolder(m_folder->store(), m_folder->folderId());
    return item;
}

QList<std::shared_ptr<Item>>::const_iterator Items::begin()
{
    load();
    return m_snapshot.cbegin();
}

QList<std::shared_ptr<Item>>::const_iterator Items::end()
{
    load();
    return m_snapshot.cend();
}

} // namespace qv::outlook
