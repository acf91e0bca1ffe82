#include "platform/outlook/Items.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/JsonList.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreSlowdown.h"
#include "platform/outlook/StoredTime.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace qv::outlook {

namespace {
    QStringList& restrictFailures()
    {
        static QStringList folders;
        return folders;
    }

    qint64 s_itemsRead = 0;
    qint64 s_stampsRead = 0;

    // The rows of a query that selected Item::selectColumns(), as items.
    QList<std::shared_ptr<Item>> itemsOf(const std::shared_ptr<Store>& store, Store::Rows rows)
    {
        QList<std::shared_ptr<Item>> items;
        while (rows.next()) {
            StoreSlowdown::rowRead();
            items << Item::fromRow(store, rows.row());
        }
        s_itemsRead += items.size();
        return items;
    }
} // namespace

Items::Items(const std::shared_ptr<Folder>& folder, const QList<Filter>& filters)
    : m_folder(folder)
    , m_filters(filters)
{
}

QString Items::whereClause(QVariantList& values) const
{
    // Filters look items up in the folder's indexes, which a file opened without them gets now if it can.
    m_folder->store()->addLookupIndexesWhenMissing();
    QString where = QStringLiteral("items.folder_id = ?");
    values << m_folder->folderId();
    for (const Filter& filter : m_filters) {
        where += QStringLiteral(" AND (") + filter.sql() + QLatin1Char(')');
        values << filter.values();
    }
    return where;
}

QString Items::orderClause() const
{
    if (m_sortColumn.isEmpty())
        return QStringLiteral("items.id");
    return QStringLiteral("%1 %2, items.id").arg(m_sortColumn, m_sortDescending ? "DESC" : "ASC");
}

QString Items::joinOrderClause() const
{
    return m_sortColumn.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderClause();
}

void Items::putInOrder(QList<std::shared_ptr<Item>>& items) const
{
    if (m_sortColumn.isEmpty())
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->m_rowId < b->m_rowId; });
}

// The matching rows that also meet the extra condition (empty for none), as items.
QList<std::shared_ptr<Item>> Items::query(const QString& condition, const QVariantList& extraValues, int limit) const
{
    QVariantList values;
    QString where = whereClause(values);
    if (!condition.isEmpty()) {
        where += QStringLiteral(" AND (") + condition + QLatin1Char(')');
        values << extraValues;
    }
    QString sql = QStringLiteral("SELECT %1 FROM items WHERE %2 ORDER BY %3").arg(Item::selectColumns(), where, orderClause());
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    return itemsOf(m_folder->store(), m_folder->store()->select(sql, values));
}


void Items::load()
{
    if (m_loaded)
        return;
    m_snapshot = query({}, {}, 0);
    m_loaded = true;
}

int Items::count()
{
    if (m_loaded)
        return int(m_snapshot.size());
    QVariantList values;
    const QString where = whereClause(values);
    Store::Rows rows = m_folder->store()->select(QStringLiteral("SELECT COUNT(*) FROM items WHERE ") + where, values);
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
    const Filter parsed = Filter::parse(filter);
    m_found = query(parsed.sql(), parsed.values(), 0);
    m_foundPosition = 0;
    return findNext();
}

std::shared_ptr<Item> Items::findNext()
{
    if (m_foundPosition >= m_found.size())
        return nullptr;
    return m_found.at(m_foundPosition++);
}

void Items::sort(const QString& property, bool descending)
{
    const bool bracketed = property.startsWith(QLatin1Char('[')) && property.endsWith(QLatin1Char(']'));
    const QString column = bracketed ? Filter::builtInColumn(property.mid(1).chopped(1)) : QString();
    if (column.isEmpty())
        throw Error(QStringLiteral("The items cannot be sorted by %1").arg(property));
    m_sortColumn = column;
    m_sortDescending = descending;
}

std::shared_ptr<Item> Items::getFirst()
{
    if (m_loaded)
        return m_snapshot.isEmpty() ? nullptr : m_snapshot.first();
    const QList<std::shared_ptr<Item>> first = query({}, {}, 1);
    return first.isEmpty() ? nullptr : first.first();
}

QList<Items::Stamp> Items::stamps()
{
    QList<Stamp> stamps;
    if (m_loaded) {
        for (const std::shared_ptr<Item>& item : std::as_const(m_snapshot))
            stamps.append({ item->entryID(), item->lastModificationTime(), item->typeName() });
        return stamps;
    }
    QVariantList values;
    const QString where = whereClause(values);
    return readStamps(QStringLiteral("%1 ORDER BY %2").arg(where, orderClause()), values);
}

QList<Items::Stamp> Items::stampsAfter(qint64 position, int limit, const QHash<QString, Filter>& filterOfType)
{
    if (!m_sortColumn.isEmpty())
        throw Error(QStringLiteral("A sorted collection is not read a page at a time"));
    // One CASE over the type name picks each row's own filter; its values come first, as its
    // placeholders do. Without filters no stamp passes.
    QVariantList values;
    QString passes;
    if (!filterOfType.isEmpty()) {
        passes = QStringLiteral("CASE items.type_name");
        // In the types' order, so that the same filters give the same statement.
        QStringList types = filterOfType.keys();
        types.sort();
        for (const QString& type : std::as_const(types)) {
            const Filter& filter = *filterOfType.constFind(type);
            passes += QStringLiteral(" WHEN ? THEN (") + filter.sql() + QLatin1Char(')');
            values << type << filter.values();
        }
        passes += QStringLiteral(" ELSE 0 END");
    }
    const QString where = whereClause(values);
    values << position;
    return readStamps(
        QStringLiteral("%1 AND items.id > ? ORDER BY items.id LIMIT %2").arg(where).arg(qMax(1, limit)), values, passes);
}

qint64 Items::lastPosition()
{
    QVariantList values;
    const QString where = whereClause(values);
    Store::Rows rows = m_folder->store()->select(QStringLiteral("SELECT MAX(items.id) FROM items WHERE ") + where, values);
    return rows.next() ? rows.value(0).toLongLong() : 0;
}

QList<Items::Stamp> Items::readStamps(const QString& condition, const QVariantList& values, const QString& passes) const
{
    QList<Stamp> stamps;
    Store::Rows rows = m_folder->store()->select(
        QStringLiteral("SELECT items.entry_id, items.last_modification_time, items.type_name, items.id, %1 FROM items"
                       " WHERE ")
                .arg(passes.isEmpty() ? QStringLiteral("0") : passes)
            + condition,
        values);
    while (rows.next()) {
        StoreSlowdown::rowRead();
        stamps.append({ rows.value(0).toString(),
            rows.value(1).isNull() ? QDateTime() : storedtime::fromStored(rows.value(1)), rows.value(2).toString(),
            rows.value(3).toLongLong(), rows.value(4).toInt() != 0 });
    }
    s_stampsRead += stamps.size();
    return stamps;
}

QList<std::shared_ptr<Item>> Items::withEntryIDs(const QStringList& entryIDs)
{
    QVariantList keys;
    for (const QString& entryID : entryIDs)
        keys << entryID;
    return joinedOn(QStringLiteral("entry_id"), keys);
}

QList<std::shared_ptr<Item>> Items::atPositions(const QList<qint64>& positions)
{
    QVariantList keys;
    for (const qint64 position : positions)
        keys << position;
    return joinedOn(QStringLiteral("id"), keys);
}

QList<std::shared_ptr<Item>> Items::joinedOn(const QString& column, const QVariantList& keys)
{
    if (keys.isEmpty())
        return {};
    // The keys lead the join, so that each is one look-up in the column's index whatever the
    // collection's filters are. They are bound as one list, so that the statement's text is the
    // same for any number of keys and binding costs one value.
    QVariantList values { jsonListOf(keys) };
    const QString where = whereClause(values);
    const QString sql = QStringLiteral("SELECT %2 FROM json_each(?) AS page CROSS JOIN items "
                                       "WHERE items.%1 = page.value AND %3%4")
                            .arg(column, Item::selectColumns(), where, joinOrderClause());
    QList<std::shared_ptr<Item>> items = itemsOf(m_folder->store(), m_folder->store()->select(sql, values));
    putInOrder(items);
    Item::loadDetails(items);
    return items;
}

QList<std::shared_ptr<Item>> Items::mailReceivedWithSubject(const QList<std::pair<QDateTime, QString>>& wanted)
{
    if (wanted.isEmpty())
        return {};
    // The pairs lead the join, so that each is one look-up in the folder's received-time index;
    // each pair once, so that no row is read twice.
    QStringList rows;
    QVariantList values;
    QSet<std::pair<qint64, QString>> seen;
    for (const auto& [received, subject] : wanted) {
        const QVariant stored = storedtime::toStored(received);
        const std::pair<qint64, QString> key { stored.isNull() ? std::numeric_limits<qint64>::min() : stored.toLongLong(),
            subject };
        // A single pair (a filing run's look-up of one mail) has no repeat to pass over.
        if (wanted.size() > 1) {
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        rows << QStringLiteral("(?, ?)");
        values << stored << (subject.isNull() ? QString(QLatin1String("")) : subject);
    }
    const QString where = whereClause(values);
    // One pair is one statement either way: a scan of the folder in SQLite when the index is
    // indeed missing, an index look-up when it is there but not yet known to be lasting.
    if (m_folder->store()->lookupIndexMissing() && seen.size() > 1)
        return mailWithKeys(seen);
    // The matching rows' ids first, a narrow read: most look-ups match none, and the rows that
    // match are then read whole by their ids.
    const QString sql
        = QStringLiteral("WITH wanted(received_time, subject) AS (VALUES %1) SELECT items.id FROM wanted CROSS JOIN "
                         "items WHERE items.received_time IS wanted.received_time AND COALESCE(items.subject, '') = "
                         "wanted.subject AND items.type_name = 'MailItem' AND %2")
              .arg(rows.join(QLatin1Char(',')), where);
    QList<qint64> positions;
    {
        Store::Rows found = m_folder->store()->select(sql, values);
        while (found.next())
            positions << found.value(0).toLongLong();
    }
    return atPositions(positions);
}

QList<std::shared_ptr<Item>> Items::mailWithKeys(const QSet<std::pair<qint64, QString>>& keys)
{
    // Without the received-time index each pair would read the whole folder: one read of the
    // folder's mail, a few columns of each, finds them all instead.
    QList<qint64> positions;
    {
        QVariantList values;
        const QString where = whereClause(values);
        Store::Rows rows = m_folder->store()->select(
            QStringLiteral("SELECT items.id, items.received_time, COALESCE(items.subject, '') FROM items WHERE %1 AND "
                           "items.type_name = 'MailItem'")
                .arg(where),
            values);
        while (rows.next()) {
            const QVariant received = rows.value(1);
            const std::pair<qint64, QString> key {
                received.isNull() ? std::numeric_limits<qint64>::min() : received.toLongLong(), rows.value(2).toString()
            };
            if (keys.contains(key))
                positions << rows.value(0).toLongLong();
        }
    }
    return atPositions(positions);
}

qint64 Items::itemsRead()
{
    return s_itemsRead;
}

qint64 Items::stampsRead()
{
    return s_stampsRead;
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
