#pragma once

#include "platform/outlook/Filter.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QSqlQuery;

namespace qv::outlook {

class Folder;
class Item;

// The items of a folder, optionally narrowed by filters, in the order they reached the folder.
// count() asks the store; the first item()/iteration reads the matching rows once and keeps that
// snapshot, so deleting items while walking a collection is safe.
class Items
{
public:
    int count();
    // 1-based.
    std::shared_ptr<Item> item(int index);
    // A new collection holding the items that also match the filter (see Filter for the shape).
    std::shared_ptr<Items> restrict(const QString& filter);
    // The same with a filter made from its parts (Filter::compare).
    std::shared_ptr<Items> restrict(const Filter& filter);
    // The first item that matches the filter, or nullptr; findNext() continues from there.
    std::shared_ptr<Item> find(const QString& filter);
    std::shared_ptr<Item> findNext();
    // A new, unsaved item of the folder's default kind; itemType picks another kind
    // (0 mail, 1 appointment, 2 contact, 3 task, 4 journal, 5 note, 6 post, 7 distribution list).
    std::shared_ptr<Item> add();
    std::shared_ptr<Item> add(int itemType);
    // Accepted for compatibility; all properties are always read.
    void setColumns(const QString&) { }
    // Orders the collection by a built-in property ("[LastModificationTime]" and the like), before
    // its items are first read; items of equal value keep the order they reached the folder.
    void sort(const QString& property, bool descending = false);
    // The first item in the collection's order, or nullptr; reads that one row only when the
    // collection was not read before.
    std::shared_ptr<Item> getFirst();

    // A light look at the matching items for walks over large folders, in the collection's order:
    // each one's entry identifier, last modification time and type, without reading the items.
    struct Stamp
    {
        QString entryID;
        QDateTime lastModificationTime;
        QString typeName;
        // Where the item stands in the folder, for the page that follows it (stampsAfter).
        qint64 position = 0;
        // Whether the item passes the filter given for its type (stampsAfter).
        bool passes = false;
    };
    QList<Stamp> stamps();
    // The same look a page at a time, so that a walk never holds a large folder's stamps whole nor
    // waits for them: at most `limit` stamps of the matching items that follow the stamp at
    // `position` (0 for the first page), in the order the items reached the folder. Throws Error on
    // a sorted collection.
    // Each stamp tells besides whether its item passes the filter given for its type name (never
    // for a type without one), so that one walk over a folder sorts its items for several
    // selections at once.
    QList<Stamp> stampsAfter(qint64 position, int limit, const QHash<QString, Filter>& filterOfType = {});
    // Where the last matching item stands in the folder now (0 for none), for a walk a page at a
    // time that leaves out the items that reach the folder after it began.
    qint64 lastPosition();
    // The matching items with those entry identifiers, read at once and whole (user properties
    // and attachments too), in the collection's order; one that no longer matches (moved or
    // deleted since it was looked at) is left out.
    QList<std::shared_ptr<Item>> withEntryIDs(const QStringList& entryIDs);
    // The same for the items at those positions (Stamp::position).
    QList<std::shared_ptr<Item>> atPositions(const QList<qint64>& positions);
    // The matching mail items received at one of those times with the subject given beside it
    // (the "none" date for mail never received), read at once and whole, in the collection's order:
    // the look-up of the copies of many mails in one query.
    QList<std::shared_ptr<Item>> mailReceivedWithSubject(const QList<std::pair<QDateTime, QString>>& wanted);

    QList<std::shared_ptr<Item>>::const_iterator begin();
    QList<std::shared_ptr<Item>>::const_iterator end();

    static QString typeNameOfItemType(int itemType);

    // How many items collections of this process have read from their stores so far, for tests
    // that check a look-up reads only what it finds.
    static qint64 itemsRead();
    // The same for the stamps that the light looks read, for tests that check a walk reads each
    // item of a folder once.
    static qint64 stampsRead();

    // Test hook: restrict() on the items of the folder with that EntryID throws Error, as for a
    // folder the mail client will not search, until the failures are cleared.
    static void failRestrictIn(const QString& folderEntryID);
    static void clearRestrictFailures();

private:
    friend class Folder;
    Items(const std::shared_ptr<Folder>& folder, const QList<Filter>& filters);
    QString whereClause(QVariantList& values) const;
    QString orderClause() const;
    // A join's ORDER BY, empty for the collection's own order: SQLite would sort whole rows (bodies
    // and all) for it, where putInOrder() sorts the few items a join reads by their row ids.
    QString joinOrderClause() const;
    void putInOrder(QList<std::shared_ptr<Item>>& items) const;
    // The collection's items whose column holds one of the keys, in the collection's order.
    QList<std::shared_ptr<Item>> joinedOn(const QString& column, const QVariantList& keys);
    // The matching mail items whose stored received time and subject form one of the keys.
    QList<std::shared_ptr<Item>> mailWithKeys(const QSet<std::pair<qint64, QString>>& keys);
    QList<std::shared_ptr<Item>> query(const QString& condition, const QVariantList& values, int limit) const;
    // The stamps of the rows that meet the condition (a WHERE clause with its ORDER BY).
    QList<Stamp> readStamps(const QString& condition, const QVariantList& values, const QString& passes = {}) const;
    void load();

    std::shared_ptr<Folder> m_folder;
    QList<Filter> m_filters;
    QString m_sortColumn;
    bool m_sortDescending = false;
    QList<std::shared_ptr<Item>> m_snapshot;
    bool m_loaded = false;
    QList<std::shared_ptr<Item>> m_found;
    int m_foundPosition = 0;
};

} // namespace qv::outlook
