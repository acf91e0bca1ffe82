#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace qv::outlook {

class Attachments;
class Folder;
class PreparedStatement;
class Store;
class UserProperties;

// One item of a store. Subclasses carry the typed accessors of each kind ("MailItem",
// "TaskItem", ...); typeName() gives that name exactly, for code that dispatches on it.
//
// Naming: properties are getter/setter pairs named after the mail client's own names in
// lowerCamelCase (Subject -> subject()/setSubject()); Delete is deleteItem() since delete is a
// C++ keyword. property()/setProperty() reach the same values by their own names ("Subject",
// "ReceivedTime") and throw Error for a property that the item's kind lacks.
//
// Changes stay in memory until save(); copy() and move() carry them along. Date-times are local
// QDateTime held to the whole second; a date property without a value reads as 1 January 4501
// 00:00. LastModificationTime changes on every save and always moves forward by at least one
// second, so a change is visible to anything that compares times formatted with seconds.
class Item : public std::enable_shared_from_this<Item>
{
public:
    virtual ~Item();

    // A new, unsaved item of the given kind ("MailItem", ...); throws Error for an unknown name.
    static std::shared_ptr<Item> create(const QString& typeName);
    static bool isTypeName(const QString& typeName);
    // Every type name the item layer knows, in name order.
    static QStringList typeNames();
    // Every property an item of the type carries by its name (property()), the ones every item has
    // included, in name order; none for an unknown type.
    static QStringList propertyNames(const QString& typeName);
    // The column of an item's row that keeps the property; empty for one kept in the row's text of
    // its other properties (a JSON object by name, a date as its seconds since the epoch).
    static QString columnOf(const QString& name);
    // Whether the property is a date, a yes/no, or read-only (not set through setProperty()).
    static bool propertyIsDate(const QString& name);
    static bool propertyIsYesNo(const QString& name);
    static bool propertyIsReadOnly(const QString& name);

    QString typeName() const { return m_typeName; }
    QString entryID() const;
    bool saved() const { return m_rowId != 0; }
    std::shared_ptr<Folder> parent() const;

    QString subject() const;
    void setSubject(const QString& subject);
    QString body() const;
    void setBody(const QString& body);
    QString categories() const;
    void setCategories(const QString& categories);
    QString messageClass() const;
    void setMessageClass(const QString& messageClass);
    int importance() const;
    void setImportance(int importance);
    QDateTime creationTime() const;
    QDateTime lastModificationTime() const;

    bool hasProperty(const QString& name) const;
    QVariant property(const QString& name) const;
    void setProperty(const QString& name, const QVariant& value);

    // The item's user properties. A note has none of its own: for a "NoteItem" this throws,
    // and its properties are reached through itemProperties(), as on the mail client.
    std::shared_ptr<UserProperties> userProperties();
    // The note's own property collection; on other kinds the same collection as userProperties().
    std::shared_ptr<UserProperties> itemProperties();
    std::shared_ptr<Attachments> attachments();

    // A copy in the same folder, saved at once, made from the item's current state (unsaved
    // changes included). The copy keeps CreationTime; the source keeps its unsaved changes.
    std::shared_ptr<Item> copy();
    // The same copy, not yet written anywhere: it lies in the source's folder as an unsaved item
    // (no EntryID) until move() writes it straight into the destination's store, or save() into
    // the source's folder. Nothing of it is ever in the source's folder on the way to another store.
    std::shared_ptr<Item> unsavedCopy();
    // The same copy written straight into the destination folder in one write of that store's
    // file (inside a WriteBatch, a savepoint of its transaction): what unsavedCopy() followed by
    // move(destination) stores, without the copy ever lying in this item's folder. adjust, when
    // given, changes the copy before it is written, as the unsaved copy it still is (its parent is
    // this item's folder until the write). A queued "Copy" failure fails it before adjust, a
    // queued "Move" one after; either way nothing is written, as when adjust throws.
    std::shared_ptr<Item> copyInto(
        const std::shared_ptr<Folder>& destination, const std::function<void(Item&)>& adjust = {});
    // Moves the item, with its unsaved changes, into the folder in one transaction that is
    // durable on return (or, inside a WriteBatch, when the batch commits). This reference follows the item: afterwards it is the item in the
    // destination (its EntryID is new when the store changed) and the call returns it. Nothing
    // stays under the old EntryID.
    std::shared_ptr<Item> move(const std::shared_ptr<Folder>& destination);
    // Writes the item's row whole. A row changed since this item read it (by another program, or
    // through another reference) is never written over: the save throws Error and changes nothing.
    void save();
    // Writes the named user properties as the item holds them (a name it does not hold is taken
    // off its row) and nothing else of it: every other value of the row stays as the store holds
    // it, another program's change since the read included. LastModificationTime moves on as a
    // save's does while the row still has the time this item read; a row changed since keeps its
    // own time, and the item the time it read, so that whatever was made of the item as read (an
    // archived copy stamped with its time) reads older than the row. Answers whether the row was
    // still as read. Throws Error when the item's row is gone or holds another item.
    bool saveUserProperties(const QStringList& names);
    // The category names a categories text gives: its comma-separated pieces in the order written,
    // each without the spaces around it (only spaces: a tab is part of a name), but the pieces left
    // empty, which name no category.
    static QStringList categoryNames(const QString& categories);
    // One comma-separated piece of a categories text as a name: without the spaces around it.
    static QString categoryName(QStringView piece);
    // The forms a digest takes an item's values in. Digests are made in the current form; one made
    // in a former form is made again in that form to be compared. The current form takes the
    // categories in by their names in name order (a change of spacing or order alone changes no
    // content; no name is no value) and an empty text as no value; the former forms took the
    // categories in as their text, the earliest an empty text as a value of its own too.
    enum class DigestForm { Current, CategoriesAsText, EmptyTextHeld };
    // A digest of what the item holds, its values in the form its row stores them: every property
    // but its modification time and those named in leftOutProperties (a name ending in "." leaves
    // out every property whose name begins with it), its user properties in order but those named
    // in leftOutUserProperties, and its attachments. The same for the item as read from its row, as
    // held in memory with the same values (whatever types they were set with) and for a copy of it;
    // a change of any value, user property or attachment taken in changes it. A property emptied to
    // the empty text holds no value (but in the earliest form): the digest is the one of the property
    // absent. The digest takes in the categories text given for the item's own, when one is given (the
    // categories of its content without a mark another layer keeps among them, or, for a former form,
    // the text the item had when that digest was made).
    QByteArray contentDigest(const QStringList& leftOutUserProperties, const QStringList& leftOutProperties = {},
        DigestForm form = DigestForm::Current, const std::optional<QString>& categoriesText = std::nullopt);
    // Whether the other item holds what this one holds, as their digests above (with the same
    // names left out) tell it, but compared value by value, without a digest of either.
    bool sameContent(Item& other, const QStringList& leftOutUserProperties, const QStringList& leftOutProperties = {});
    // Deletes the item from its store for good; later use of the reference throws Error.
    void deleteItem();
    // Deletes saved items of one store together, in one transaction of three statements however
    // many they are: all of them, or (Error thrown) none when one is gone already or a queued
    // "Delete" failure meets one of them.
    static void deleteItems(const QList<std::shared_ptr<Item>>& items);
    // Opens the item in an inspector of the application.
    void display();

    // Test hook, as the folder picker's queued answers: each queued name ("Copy", "Move", "Save" or
    // "Delete") makes the next call of that operation, on any item of the process, throw Error
    // before it changes anything. Lets a test break a sequence of calls half-way.
    static void queueFailure(const QString& operation);
    static void clearFailures();

    // Internal: used by the collections and the namespace.
    // Builds an item from the current row of a query that selected selectColumns().
    static std::shared_ptr<Item> fromRow(const std::shared_ptr<Store>& store, const PreparedStatement& row);
    // Reads the user properties and attachments of saved items of one store, one query each for
    // all of them, as their first use would read each item's: a walk that copies whole items reads
    // a page of them in two statements instead of two per item.
    static void loadDetails(const QList<std::shared_ptr<Item>>& items);
    static QString selectColumns();
    std::shared_ptr<Store> store() const { return m_store; }
    void attachToFolder(const std::shared_ptr<Store>& store, qint64 folderId);
    bool isDirty() const { return m_dirty; }
    // Writes creation, modification and received times as given (fixture building only).
    void overrideTimes(const QDateTime& creation, const QDateTime& modification);

protected:
    explicit Item(const QString& typeName);

    QDateTime dateValue(const QString& name) const;
    void checkAlive() const;
    void markDirty() { m_dirty = true; }

private:
    friend class UserProperties;
    friend class UserProperty;
    friend class RecurrencePattern;
    friend class Attachments;
    friend class Items;
    friend class Recipients;

    struct UserPropertyData
    {
        QString name;
        int type = 1;
        QVariant value;
    };
    struct AttachmentData
    {
        QString fileName;
        QByteArray data;
    };

    void loadUserProperties();
    void loadAttachments();
    // An unsaved copy of the current state in this item's folder.
    std::shared_ptr<Item> duplicateInFolder();
    // Writes the in-memory state as a row of schema (main or an attached store's alias) through
    // the connection of `connection`; inserts when rowId is 0. Returns the row id.
    // An update requires the row to have the modification time the item read, else throws Error.
    qint64 writeRow(Store& connection, const QString& schema, qint64 rowId, qint64 folderId, const QString& entryId,
        const QDateTime& modification);
    qint64 writeRowAsRead(Store& connection, const QString& schema, qint64 rowId, qint64 folderId,
        const QString& entryId, const QDateTime& modification, const QVariant& read);
    // Whether the row id still holds this item (whatever its values).
    bool rowStillHolds(Store& connection, const QString& schema, qint64 rowId) const;
    // Deletes the rows of those items, each known by its row id with its entry identifier (a row id
    // alone may have passed to a newer item since), their properties' and attachments' too;
    // answers how many of the items' rows there were to delete.
    static int deleteRows(Store& connection, const QString& schema, const QList<const Item*>& items);
    QDateTime nextModificationTime() const;
    // save() without its checks, for an item whose store is known to be open.
    void saveRow();
    // Writes the item into folderId of target's own file, as a move does: its own row when target is
    // its store's file, a new row when it is unsaved.
    void writeInto(const std::shared_ptr<Store>& target, qint64 folderId, const QDateTime& modification);
    // After a committed write: the item is that row of that store's folder, with nothing unsaved.
    void becomeRow(const std::shared_ptr<Store>& store, qint64 rowId, const QString& entryId, qint64 folderId);
    void requireStore() const;

    QString m_typeName;
    std::shared_ptr<Store> m_store;
    qint64 m_rowId = 0;
    qint64 m_folderId = 0;
    QString m_entryId;
    QVariantMap m_props;
    QList<UserPropertyData> m_userProps;
    bool m_userPropsLoaded = false;
    QList<AttachmentData> m_attachments;
    bool m_attachmentsLoaded = false;
    bool m_dirty = false;
    bool m_deleted = false;
};

} // namespace qv::outlook
