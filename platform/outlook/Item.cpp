/*
 * Holds one stored item as a map of named properties plus lists of user properties and
 * attachments, and reads, writes, copies, moves, deletes and compares it. A static type table
 * decides which properties an item has, and property() and setProperty() answer by it. The order
 * of columnProperties() is shared by the select list, fromRow() and the row statements. Saves,
 * copies and moves reach writeRow(), whose update goes through only while the row is still the one
 * this item read; the item takes on its new row, store and folder after the commit. User
 * properties and attachments load on first need.
 */
#include "platform/outlook/Item.h"

#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Attachments.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/DistListItem.h"
#include "platform/outlook/DocumentItem.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Inspectors.h"
#include "platform/outlook/JournalItem.h"
#include "platform/outlook/JsonList.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/MeetingItem.h"
#include "platform/outlook/NoteItem.h"
#include "platform/outlook/PostItem.h"
#include "platform/outlook/PreparedStatement.h"
#include "platform/outlook/RemoteItem.h"
#include "platform/outlook/ReportItem.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoredTime.h"
#include "platform/outlook/TaskItem.h"
#include "platform/outlook/TaskRequestAcceptedItem.h"
#include "platform/outlook/TaskRequestDeclineItem.h"
#include "platform/outlook/TaskRequestItem.h"
#include "platform/outlook/TaskRequestUpdateItem.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/WriteBatch.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <functional>

namespace qv::outlook {

namespace {

    // Names of the operations that are to fail next, shared by all items of the process. A name
    // queued twice makes two calls fail, because each hit takes out one entry.
    QStringList& queuedFailures()
    {
        static QStringList queue;
        return queue;
    }

    // The entry is removed before the throw, so a retry goes through unless the name was queued
    // again. Callers run this before they write any row, which means a queued failure leaves the
    // store as it was.
    void failIfQueued(const QString& operation)
    {
        if (queuedFailures().removeOne(operation))
            throw Error(QStringLiteral("%1 failed (queued failure)").arg(operation));
    }

    // The failure of a write that finds an item's row gone, or holding another item.
    Error gone(const QString& typeName)
    {
        return Error(QStringLiteral("The %1 no longer exists in its store").arg(typeName));
    }

    // The failure of a save that finds the item's row changed since it was read.
    Error changedSinceRead(const QString& typeName)
    {
        return Error(QStringLiteral("The %1 was changed in its store since it was read").arg(typeName));
    }

    const QString s_modified = QStringLiteral("LastModificationTime");

    // The open store of a copy's or move's destination, checked before anything changes; a queued
    // failure of the operation stops it here.
    std::shared_ptr<Store> destinationStore(const std::shared_ptr<Folder>& destination, const QString& operation)
    {
        // This test comes before the queue is looked at, so a call without a destination does not
        // use up a queued failure.
        if (!destination)
            throw Error(QStringLiteral("%1 needs a destination folder").arg(operation));
        failIfQueued(operation);
        const std::shared_ptr<Store> target = destination->store();
        target->checkOpen();
        return target;
    }

    using storedtime::fromStored;
    using storedtime::toStored;

    // What sets one type of item apart: the message class a new item starts with, the properties
    // it has beyond commonProperties(), and the factory that create() calls.
    struct TypeInfo
    {
        QString messageClass;
        QStringList properties; // beyond the ones every item has
        std::function<std::shared_ptr<Item>()> make;
    };

    // The factory makes the item through make_shared because methods such as move(), display() and
    // itemProperties() call shared_from_this(), which needs the object to be owned by a shared_ptr
    // already.
    template <typename T> std::function<std::shared_ptr<Item>()> maker()
    {
        return [] { return std::make_shared<T>(); };
    }

    // The key is the name kept in a row's type_name column, and create() throws for a name that is
    // not here, so rows written under a renamed key could no longer be read. propertyKinds() is
    // derived from this table. A property added to a list here reads as Plain unless
    // kindOfProperty() knows its name.
    const QHash<QString, TypeInfo>& types()
    {
        static const QHash<QString, TypeInfo> table = {
            { QStringLiteral("MailItem"),
                { QStringLiteral("IPM.Note"),
                    { QStringLiteral("ReceivedTime"), QStringLiteral("FlagStatus"), QStringLiteral("FlagRequest"),
                        QStringLiteral("FlagDueBy"), QStringLiteral("SenderName"), QStringLiteral("To") },
                    maker<MailItem>() } },
            { QStringLiteral("PostItem"),
                { QStringLiteral("IPM.Post"), { QStringLiteral("ReceivedTime") }, maker<PostItem>() } },
            { QStringLiteral("MeetingItem"),
                { QStringLiteral("IPM.Schedule.Meeting.Request"), { QStringLiteral("ReceivedTime") },
                    maker<MeetingItem>() } },
            { QStringLiteral("AppointmentItem"),
                { QStringLiteral("IPM.Appointment"),
                    { QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("IsRecurring"),
                        QStringLiteral("RecurrenceState"), QStringLiteral("ReminderSet"), QStringLiteral("Location") },
                    maker<AppointmentItem>() } },
            { QStringLiteral("TaskItem"),
                { QStringLiteral("IPM.Task"),
                    { QStringLiteral("StartDate"), QStringLiteral("DueDate"), QStringLiteral("DateCompleted"),
                        QStringLiteral("Complete"), QStringLiteral("IsRecurring"), QStringLiteral("ReminderSet") },
                    maker<TaskItem>() } },
            { QStringLiteral("TaskRequestItem"), { QStringLiteral("IPM.TaskRequest"), {}, maker<TaskRequestItem>() } },
            { QStringLiteral("TaskRequestAcceptedItem"),
                { QStringLiteral("IPM.TaskRequest.Accept"), {}, maker<TaskRequestAcceptedItem>() } },
            { QStringLiteral("TaskRequestDeclineItem"),
                { QStringLiteral("IPM.TaskRequest.Decline"), {}, maker<TaskRequestDeclineItem>() } },
            { QStringLiteral("TaskRequestUpdateItem"),
                { QStringLiteral("IPM.TaskRequest.Update"), {}, maker<TaskRequestUpdateItem>() } },
            { QStringLiteral("ContactItem"),
                { QStringLiteral("IPM.Contact"), { QStringLiteral("FullName"), QStringLiteral("Email1Address") },
                    maker<ContactItem>() } },
            { QStringLiteral("DistListItem"),
                { QStringLiteral("IPM.DistList"), { QStringLiteral("DLName") }, maker<DistListItem>() } },
            { QStringLiteral("NoteItem"), { QStringLiteral("IPM.StickyNote"), {}, maker<NoteItem>() } },
            { QStringLiteral("JournalItem"),
                { QStringLiteral("IPM.Activity"),
                    { QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Type") },
                    maker<JournalItem>() } },
            { QStringLiteral("DocumentItem"), { QStringLiteral("IPM.Document"), {}, maker<DocumentItem>() } },
            { QStringLiteral("ReportItem"), { QStringLiteral("REPORT.IPM.Note.NDR"), {}, maker<ReportItem>() } },
            { QStringLiteral("RemoteItem"), { QStringLiteral("IPM.Remote"), {}, maker<RemoteItem>() } },
        };
        return table;
    }

    const QStringList& commonProperties()
    {
        static const QStringList names = { QStringLiteral("Subject"), QStringLiteral("Body"),
            QStringLiteral("Categories"), QStringLiteral("MessageClass"), QStringLiteral("CreationTime"),
            QStringLiteral("LastModificationTime"), QStringLiteral("EntryID"), QStringLiteral("Importance") };
        return names;
    }

    // setProperty() refuses these names on all types, so IsRecurring is read-only on a task as on
    // an appointment. Code inside the class puts the times straight into m_props instead.
    const QSet<QString>& readOnlyProperties()
    {
        static const QSet<QString> names = { QStringLiteral("CreationTime"), QStringLiteral("LastModificationTime"),
            QStringLiteral("EntryID"), QStringLiteral("IsRecurring"), QStringLiteral("RecurrenceState") };
        return names;
    }

    // Goes by the name alone, whatever the item's type, so one name cannot be a date on one type
    // and a text on another. The Recurrence names are in no type's list, and property() therefore
    // refuses them; they matter when the props text is written and read, where a date is a bare
    // number that only its name gives away.
    bool isDateProperty(const QString& name)
    {
        static const QSet<QString> names = {
            QStringLiteral("CreationTime"),
            QStringLiteral("LastModificationTime"),
            QStringLiteral("ReceivedTime"),
            QStringLiteral("Start"),
            QStringLiteral("End"),
            QStringLiteral("FlagDueBy"),
            QStringLiteral("StartDate"),
            QStringLiteral("DueDate"),
            QStringLiteral("DateCompleted"),
            QStringLiteral("Recurrence.PatternStartDate"),
            QStringLiteral("Recurrence.PatternEndDate"),
            QStringLiteral("Recurrence.StartTime"),
            QStringLiteral("Recurrence.EndTime"),
        };
        return names.contains(name);
    }

    bool isBooleanProperty(const QString& name)
    {
        return name == QLatin1String("IsRecurring") || name == QLatin1String("Complete")
            || name == QLatin1String("ReminderSet") || name == QLatin1String("Recurrence.NoEndDate");
    }

    // How a property reads: the item's identifier, a value worked out from another, or the stored
    // value as a date, a yes/no, a number or as it is.
    enum class PropertyKind { EntryID, RecurrenceState, Date, Boolean, Importance, Number, Plain };

    // A name that none of the tests knows is Plain, which hands the stored value out as it is.
    PropertyKind kindOfProperty(const QString& name)
    {
        if (name == QLatin1String("EntryID"))
            return PropertyKind::EntryID;
        if (name == QLatin1String("RecurrenceState"))
            return PropertyKind::RecurrenceState;
        if (isDateProperty(name))
            return PropertyKind::Date;
        if (isBooleanProperty(name))
            return PropertyKind::Boolean;
        if (name == QLatin1String("Importance"))
            return PropertyKind::Importance;
        if (name == QLatin1String("FlagStatus") || name == QLatin1String("Type"))
            return PropertyKind::Number;
        return PropertyKind::Plain;
    }

    // Every property of each kind of item, the common ones included, with how it reads.
    using PropertyKinds = QHash<QString, PropertyKind>;
    const QHash<QString, PropertyKinds>& propertyKinds()
    {
        // Built once, on first use, by joining the common properties with each type's own. A name
        // missing from a type's inner table is a property that items of that type do not have.
        static const QHash<QString, PropertyKinds> table = [] {
            QHash<QString, PropertyKinds> kinds;
            for (auto it = types().cbegin(); it != types().cend(); ++it) {
                PropertyKinds& names = kinds[it.key()];
                for (const QString& name : commonProperties() + it->properties)
                    names.insert(name, kindOfProperty(name));
            }
            return kinds;
        }();
        return table;
    }

    // The property's kind on an item of typeName; nullptr when that item lacks it.
    const PropertyKind* findProperty(const QString& typeName, const QString& name)
    {
        const auto names = propertyKinds().constFind(typeName);
        if (names == propertyKinds().constEnd())
            return nullptr;
        const auto found = names->constFind(name);
        // The static table does not change once built, so the pointer into it stays valid for the
        // caller.
        return found == names->constEnd() ? nullptr : &found.value();
    }

    // Properties held in their own columns (searchable by filters); the rest go to the props text.
    const QList<QPair<QString, QString>>& columnProperties()
    {
        // The order of this list is a contract: selectColumns() selects in it, fromRow() reads by
        // position in it, and writeRowAsRead() binds in it. A pair added here needs a matching
        // column in the items table, and its property then stops being written to the props text.
        static const QList<QPair<QString, QString>> columns = {
            { QStringLiteral("MessageClass"), QStringLiteral("message_class") },
            { QStringLiteral("Subject"), QStringLiteral("subject") },
            { QStringLiteral("Body"), QStringLiteral("body") },
            { QStringLiteral("Categories"), QStringLiteral("categories") },
            { QStringLiteral("CreationTime"), QStringLiteral("creation_time") },
            { QStringLiteral("LastModificationTime"), QStringLiteral("last_modification_time") },
            { QStringLiteral("ReceivedTime"), QStringLiteral("received_time") },
            { QStringLiteral("Start"), QStringLiteral("start_time") },
            { QStringLiteral("End"), QStringLiteral("end_time") },
            { QStringLiteral("IsRecurring"), QStringLiteral("is_recurring") },
            { QStringLiteral("Complete"), QStringLiteral("complete") },
        };
        return columns;
    }

    // Columns that can hold long texts (the body, the other properties' JSON): they travel between
    // the store and the item as UTF-8 bytes, the store's own encoding, so that reading and writing
    // them costs no conversion to and from UTF-16 in SQLite. They are still stored as text.
    bool travelsAsUtf8(const QString& column)
    {
        return column == QLatin1String("body") || column == QLatin1String("props");
    }

    // How each column property reads, and whether it travels as UTF-8, in columnProperties() order.
    struct ColumnRule
    {
        PropertyKind kind;
        bool utf8;
    };
    const QList<ColumnRule>& columnRules()
    {
        static const QList<ColumnRule> rules = [] {
            QList<ColumnRule> list;
            for (const auto& property : columnProperties())
                list << ColumnRule { kindOfProperty(property.first), travelsAsUtf8(property.second) };
            return list;
        }();
        return rules;
    }

    // A text column's value as it is bound (see travelsAsUtf8): the text's UTF-8 bytes, which the
    // statement casts back to text; any other value as it is.
    QVariant utf8Bound(const QVariant& value)
    {
        if (value.typeId() != QMetaType::QString)
            return value;
        const QString text = value.toString();
        // A null text, which is what toColumn() gives for a property without a value, is bound as
        // a null of the byte type, so that the column becomes NULL and not an empty text.
        if (text.isNull())
            return QVariant(QMetaType::fromType<QByteArray>());
        QByteArray bytes = text.toUtf8();
        // An empty text stays an empty text, not a null.
        return bytes.isNull() ? QByteArray("", 0) : bytes;
    }

    // How a column is selected (see travelsAsUtf8).
    QString columnRead(const QString& column)
    {
        const QString qualified = QStringLiteral("items.") + column;
        return travelsAsUtf8(column) ? QStringLiteral("CAST(%1 AS BLOB)").arg(qualified) : qualified;
    }

    bool isColumnProperty(const QString& name)
    {
        static const QSet<QString> names = [] {
            QSet<QString> set;
            for (const auto& property : columnProperties())
                set.insert(property.first);
            return set;
        }();
        return names.contains(name);
    }

    // The statement that writes an item's row into schema (main or an attached store's alias);
    // the text is made once for the store's own schema, whose statements are the ones reused.
    QString makeRowStatement(const QString& schema, bool insert)
    {
        // The order of the marks must match the values writeRowAsRead() appends. Both statements
        // start with the column properties and props. An insert goes on with entry_id, folder_id
        // and type_name; an update goes on with folder_id and then the three values of its
        // condition: row id, entry identifier and the time last read.
        QStringList names;
        for (const auto& property : columnProperties())
            names << property.second;
        names << QStringLiteral("props");
        const auto mark = [](const QString& name) {
            return travelsAsUtf8(name) ? QStringLiteral("CAST(? AS TEXT)") : QStringLiteral("?");
        };
        if (insert) {
            names << QStringLiteral("entry_id") << QStringLiteral("folder_id") << QStringLiteral("type_name");
            QStringList marks;
            for (const QString& name : std::as_const(names))
                marks << mark(name);
            return QStringLiteral("INSERT INTO %1.items(%2) VALUES (%3)")
                .arg(schema, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
        QStringList sets;
        for (const QString& name : std::as_const(names))
            sets << name + QStringLiteral(" = ") + mark(name);
        // The folder is set by each update, which is what lets a move within one file be a plain
        // update. In the condition below the time is compared with IS because = would never match
        // a row whose time is NULL.
        sets << QStringLiteral("folder_id = ?");
        // The row id finds the row; the entry identifier keeps it only while it is still the item
        // read (SQLite gives a deleted newest row's id to the next row inserted), and the
        // modification time only while nothing changed it since.
        return QStringLiteral("UPDATE %1.items SET %2 WHERE id = ? AND entry_id = ? AND last_modification_time IS ?")
            .arg(schema, sets.join(QLatin1Char(',')));
    }

    QString rowStatement(const QString& schema, bool insert)
    {
        if (schema != QLatin1String("main"))
            return makeRowStatement(schema, insert);
        static const QString mainInsert = makeRowStatement(QStringLiteral("main"), true);
        static const QString mainUpdate = makeRowStatement(QStringLiteral("main"), false);
        return insert ? mainInsert : mainUpdate;
    }

    // Turns a property's value into what its column holds. A missing date or text becomes a typed
    // null, whereas a missing yes/no becomes 0, since an invalid value converts to false.
    QVariant toColumn(PropertyKind kind, const QVariant& value)
    {
        if (kind == PropertyKind::Date)
            return value.isValid() ? toStored(value.toDateTime()) : QVariant(QMetaType::fromType<qint64>());
        if (kind == PropertyKind::Boolean)
            return value.toBool() ? 1 : 0;
        if (!value.isValid())
            return QVariant(QMetaType::fromType<QString>());
        return value;
    }

    // The digest's input: each piece is its length and its bytes, so that no two sequences of pieces
    // feed the same bytes.
    void addPiece(QCryptographicHash& hash, QByteArrayView bytes)
    {
        // Without the length, the pieces "ab" and "c" would feed the same bytes as "a" and "bc".
        // The length goes in as the bytes of a qint64 in the machine's own byte order, so its
        // width and order are part of the digest.
        const qint64 size = bytes.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        hash.addData(bytes);
    }

    void addText(QCryptographicHash& hash, QStringView text)
    {
        // The text goes in as its UTF-16 code units, two bytes each, so "abc" is a piece of 6
        // bytes. Letter case counts.
        addPiece(
            hash, QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(QChar))));
    }

    void addNumber(QCryptographicHash& hash, double number)
    {
        // Seventeen significant digits are enough to tell any two different doubles apart. The
        // integer 1, the double 1.0 and a true value all arrive here as the double 1 and feed the
        // same text, while 0.1 feeds 0.10000000000000001.
        hash.addData("n");
        addPiece(hash, QByteArray::number(number, 'g', 17));
    }

    // How addValue takes a value in: values of one form with the same text are the same.
    enum class ValueForm { Date, Number, Bytes, Json, Text };
    ValueForm formOf(const QVariant& value)
    {
        // The integer, floating and yes/no types share one form because a number that went through
        // the props text comes back as a double, and the item must still count as the same. A type
        // not listed here counts by its toString().
        switch (value.typeId()) {
        case QMetaType::QDateTime:
            return ValueForm::Date;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return ValueForm::Number;
        case QMetaType::QByteArray:
            return ValueForm::Bytes;
        case QMetaType::QVariantList:
        case QMetaType::QVariantMap:
            return ValueForm::Json;
        default:
            return ValueForm::Text;
        }
    }

    // A value in the form every way of holding it shares: a date as the seconds its row stores, a
    // yes/no or any number as the number it stands for (a number read back from the props text is
    // a double), a text as it is, a list or map as its JSON text.
    void addValue(QCryptographicHash& hash, const QVariant& value)
    {
        // Each form feeds a letter of its own before the value, so the text "1" and the number 1
        // give different digests. A change to a letter or to a form's text changes the digests of
        // the items that hold such values.
        switch (formOf(value)) {
        case ValueForm::Date:
            hash.addData("d");
            addPiece(hash, QByteArray::number(toStored(value.toDateTime()).toLongLong()));
            return;
        case ValueForm::Number:
            addNumber(hash, value.toDouble());
            return;
        case ValueForm::Bytes:
            hash.addData("x");
            addPiece(hash, *static_cast<const QByteArray*>(value.constData()));
            return;
        case ValueForm::Json:
            hash.addData("j");
            addPiece(hash, QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
            return;
        case ValueForm::Text:
            hash.addData("s");
            addText(hash, value.toString());
            return;
        }
    }

    // Whether the property holds a value its row keeps as such: a row keeps no "none" date and reads
    // a yes/no that is off as off whether it was stored or not; a text emptied reads as the text of
    // no value, so it holds none either, unless the digest takes empty texts in as digests once did.
    bool holdsValue(
        const QString& name, const QVariant& value, Item::DigestForm form = Item::DigestForm::Current)
    {
        if (!value.isValid() || value.isNull())
            return false;
        if (value.typeId() == QMetaType::QDateTime)
            return !toStored(value.toDateTime()).isNull();
        if (isBooleanProperty(name))
            return value.toBool();
        // A Subject that was set and then emptied counts in the current form like one that was
        // never set. Under EmptyTextHeld the empty text is a value and enters the digest.
        if (form != Item::DigestForm::EmptyTextHeld && formOf(value) == ValueForm::Text)
            return !value.toString().isEmpty();
        return true;
    }

    const QString s_categories = QStringLiteral("Categories");

    // A value as the content's one form takes it, read by the digest and the comparison alike: the
    // categories by their names in name order (in the current form; no name, no value), any other
    // value as it is.
    QVariant contentValue(const QString& name, const QVariant& value, Item::DigestForm form)
    {
        // In the current form "Work, Home" and "Home,Work" both become the list Home, Work and so
        // count as the same. Repeated names are kept, which makes "Work,Work" differ from "Work".
        // The other forms take the text exactly as it was typed.
        if (form != Item::DigestForm::Current || name != s_categories || !value.isValid())
            return value;
        QStringList names = Item::categoryNames(value.toString());
        // A text such as " , " is not empty but names no category, and it counts as no value at
        // all.
        if (names.isEmpty())
            return {};
        names.sort();
        return QVariantList(names.cbegin(), names.cend());
    }

    // Whether two values would enter a digest alike (addValue).
    bool sameValue(const QVariant& one, const QVariant& other)
    {
        // This has to follow addValue() form by form. If the two drifted apart, sameContent()
        // could call two items equal whose digests differ, or the other way round.
        const ValueForm form = formOf(one);
        if (form != formOf(other))
            return false;
        switch (form) {
        case ValueForm::Date:
            return toStored(one.toDateTime()).toLongLong() == toStored(other.toDateTime()).toLongLong();
        case ValueForm::Number:
            return QByteArray::number(one.toDouble(), 'g', 17) == QByteArray::number(other.toDouble(), 'g', 17);
        case ValueForm::Bytes:
            return one.toByteArray() == other.toByteArray();
        case ValueForm::Json:
            return QJsonDocument::fromVariant(one).toJson(QJsonDocument::Compact)
                == QJsonDocument::fromVariant(other).toJson(QJsonDocument::Compact);
        case ValueForm::Text:
            return one.toString() == other.toString();
        }
        return false;
    }

    bool leftOut(const QString& name, const QStringList& names)
    {
        for (const QString& leaving : names) {
            // An entry that ends in a dot stands for a whole group: "Recurrence." leaves out
            // Recurrence.StartTime and Recurrence.EndTime. Without the dot the name must match
            // fully, so "Start" leaves out Start but not StartDate.
            if (leaving.endsWith(QLatin1Char('.')) ? name.startsWith(leaving) : name == leaving)
                return true;
        }
        return false;
    }

} // namespace

// An unknown type name is not refused here and just gets a null message class; create() is the
// place that throws for it.
Item::Item(const QString& typeName)
    : m_typeName(typeName)
{
    const auto kind = types().constFind(typeName);
    m_props.insert(QStringLiteral("MessageClass"), kind != types().constEnd() ? kind->messageClass : QString());
}

Item::~Item() = default;

std::shared_ptr<Item> Item::create(const QString& typeName)
{
    const auto found = types().constFind(typeName);
    if (found == types().constEnd())
        throw Error(QStringLiteral("Unknown item type %1").arg(typeName));
    return found->make();
}

bool Item::isTypeName(const QString& typeName)
{
    return types().contains(typeName);
}

QStringList Item::typeNames()
{
    // The keys of a hash come in no dependable order, so they are sorted to give the same list
    // each time.
    QStringList names = types().keys();
    names.sort();
    return names;
}

// The names are sorted, the common properties among the type's own. An unknown type gives an empty
// list and not an error.
QStringList Item::propertyNames(const QString& typeName)
{
    const auto names = propertyKinds().constFind(typeName);
    if (names == propertyKinds().constEnd())
        return {};
    QStringList out = names->keys();
    out.sort();
    return out;
}

// An empty result means that the property lives in the props text, or that no such property is
// known, so a query cannot name a column for it.
QString Item::columnOf(const QString& name)
{
    for (const auto& property : columnProperties()) {
        if (property.first == name)
            return property.second;
    }
    return {};
}

bool Item::propertyIsDate(const QString& name)
{
    return isDateProperty(name);
}

bool Item::propertyIsYesNo(const QString& name)
{
    return isBooleanProperty(name);
}

bool Item::propertyIsReadOnly(const QString& name)
{
    return readOnlyProperties().contains(name);
}

QString Item::selectColumns()
{
    // fromRow() reads these by position: 0 to 3 are the row's identity, 4 to 14 the eleven column
    // properties and 15 the props text. The names are qualified with items, so the query has to
    // use that table under its own name.
    static const QString columns = [] {
        QStringList names = { QStringLiteral("items.id"), QStringLiteral("items.entry_id"),
            QStringLiteral("items.folder_id"), QStringLiteral("items.type_name") };
        for (const auto& property : columnProperties())
            names << columnRead(property.second);
        names << columnRead(QStringLiteral("props"));
        return names.join(QStringLiteral(", "));
    }();
    return columns;
}

std::shared_ptr<Item> Item::fromRow(const std::shared_ptr<Store>& store, const PreparedStatement& row)
{
    // Column order of selectColumns(): id, entry_id, folder_id, type_name, then the column
    // properties in columnProperties() order, then props.
    auto item = create(row.value(3).toString());
    item->m_store = store;
    item->m_rowId = row.value(0).toLongLong();
    item->m_entryId = row.value(1).toString();
    item->m_folderId = row.value(2).toLongLong();
    // The constructor put the type's default message class into the map. What the row holds has to
    // decide, so the map starts empty; otherwise a row with a NULL class would show the default.
    item->m_props.clear();
    int index = 4;
    for (qsizetype i = 0; i < columnProperties().size(); ++i) {
        const ColumnRule& rule = columnRules().at(i);
        const int column = index++;
        const QVariant value = rule.utf8 ? row.utf8Value(column) : row.value(column);
        // A NULL column leaves the property out of the map, and property() then supplies the value
        // for "not set": the none date for Start, for example, or an empty text for Subject.
        if (value.isNull())
            continue;
        const QString& name = columnProperties().at(i).first;
        switch (rule.kind) {
        case PropertyKind::Date:
            item->m_props.insert(name, fromStored(value));
            break;
        case PropertyKind::Boolean:
            item->m_props.insert(name, value.toInt() != 0);
            break;
        default:
            item->m_props.insert(name, value);
            break;
        }
    }
    const QByteArray extra = row.value(index).toByteArray();
    // An empty JSON object is the two bytes {}, so a text that short holds no properties and need
    // not be parsed.
    if (extra.size() > 2) {
        const QVariantMap map = QJsonDocument::fromJson(extra).object().toVariantMap();
        // JSON has no date type, so the property's name is the only sign that a number is a stored
        // date.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            item->m_props.insert(it.key(), isDateProperty(it.key()) ? QVariant(fromStored(it.value())) : it.value());
    }
    return item;
}

// Gives an item a place without writing anything. On a new item the row id stays 0, which makes
// its first save an insert.
void Item::attachToFolder(const std::shared_ptr<Store>& store, qint64 folderId)
{
    m_store = store;
    m_folderId = folderId;
}

// m_deleted is set only when the delete goes through this object. A row deleted by way of another
// object or another process goes unnoticed here and is found out by the next write, whose
// condition then matches no row.
void Item::checkAlive() const
{
    if (m_deleted)
        throw Error(QStringLiteral("The %1 has been deleted").arg(m_typeName));
}

// The precondition of the operations that work in the store: the item is not deleted, it has a
// folder, and its store is open. An item that was never saved passes once it has been attached to
// a folder, so a caller that needs an existing row must also test m_rowId.
void Item::requireStore() const
{
    checkAlive();
    if (!m_store || m_folderId == 0)
        throw Error(QStringLiteral("The %1 is not in a folder").arg(m_typeName));
    m_store->checkOpen();
}

// Empty until the item has been written once, because the identifier is made by writeInto() or
// move() and taken over after their commit.
QString Item::entryID() const
{
    checkAlive();
    return m_entryId;
}

std::shared_ptr<Folder> Item::parent() const
{
    requireStore();
    return Folder::create(m_store, m_folderId);
}

// This accessor and the ones after it go through property() and setProperty(), so they share the
// checks for a deleted item and an unavailable property, and the setters mark the item as changed.
QString Item::subject() const
{
    return property(QStringLiteral("Subject")).toString();
}
void Item::setSubject(const QString& subject)
{
    setProperty(QStringLiteral("Subject"), subject);
}
QString Item::body() const
{
    return property(QStringLiteral("Body")).toString();
}
void Item::setBody(const QString& body)
{
    setProperty(QStringLiteral("Body"), body);
}
QString Item::categories() const
{
    return property(QStringLiteral("Categories")).toString();
}
void Item::setCategories(const QString& categories)
{
    setProperty(QStringLiteral("Categories"), categories);
}
QString Item::messageClass() const
{
    return property(QStringLiteral("MessageClass")).toString();
}
void Item::setMessageClass(const QString& messageClass)
{
    setProperty(QStringLiteral("MessageClass"), messageClass);
}
int Item::importance() const
{
    return property(QStringLiteral("Importance")).toInt();
}
void Item::setImportance(int importance)
{
    setProperty(QStringLiteral("Importance"), importance);
}
QDateTime Item::creationTime() const
{
    return dateValue(QStringLiteral("CreationTime"));
}
QDateTime Item::lastModificationTime() const
{
    return dateValue(QStringLiteral("LastModificationTime"));
}

QDateTime Item::dateValue(const QString& name) const
{
    return property(name).toDateTime();
}

// Asks about the item's type and not about its value, so the answer is true for a property that
// was never set.
bool Item::hasProperty(const QString& name) const
{
    return findProperty(m_typeName, name) != nullptr;
}

QVariant Item::property(const QString& name) const
{
    checkAlive();
    const PropertyKind* kind = findProperty(m_typeName, name);
    if (!kind)
        throw Error(QStringLiteral("The property %1 is not available on a %2").arg(name, m_typeName));
    switch (*kind) {
    case PropertyKind::EntryID:
        return m_entryId;
    case PropertyKind::RecurrenceState:
        // Worked out from IsRecurring on each read: 1 for a recurring item, otherwise 0. A
        // RecurrenceState entry in the map would not be looked at.
        return m_props.value(QStringLiteral("IsRecurring")).toBool() ? 1 : 0;
    default:
        break;
    }
    const QVariant value = m_props.value(name);
    // An unset property still gives a usable value of its kind: the none date, false, 1 for
    // Importance, 0 for a number and an empty text for the rest. Whether a value is really stored
    // cannot be told from the result.
    switch (*kind) {
    case PropertyKind::Date:
        return value.isValid() ? value.toDateTime() : storedtime::noneDate();
    case PropertyKind::Boolean:
        return value.toBool();
    case PropertyKind::Importance:
        return value.isValid() ? value.toInt() : 1;
    case PropertyKind::Number:
        return value.toInt();
    default:
        return value.isValid() ? value : QVariant(QString());
    }
}

// Changes the item in memory only; the row follows at the next save(). The item counts as changed
// even when the new value equals the old one.
void Item::setProperty(const QString& name, const QVariant& value)
{
    checkAlive();
    if (!hasProperty(name))
        throw Error(QStringLiteral("The property %1 is not available on a %2").arg(name, m_typeName));
    if (readOnlyProperties().contains(name))
        throw Error(QStringLiteral("The property %1 is read-only").arg(name));
    // The row keeps whole seconds, so the date is brought to whole seconds now and reads the same
    // before and after a save.
    if (isDateProperty(name))
        m_props.insert(name, storedtime::wholeSeconds(value.toDateTime()));
    else
        m_props.insert(name, value);
    m_dirty = true;
}

std::shared_ptr<UserProperties> Item::userProperties()
{
    checkAlive();
    if (m_typeName == QLatin1String("NoteItem"))
        throw Error(QStringLiteral("A NoteItem has no UserProperties; use its ItemProperties"));
    return itemProperties();
}

std::shared_ptr<UserProperties> Item::itemProperties()
{
    checkAlive();
    loadUserProperties();
    return std::shared_ptr<UserProperties>(new UserProperties(shared_from_this()));
}

std::shared_ptr<Attachments> Item::attachments()
{
    checkAlive();
    loadAttachments();
    return std::shared_ptr<Attachments>(new Attachments(shared_from_this()));
}

// Reads the rows once for each object. The flag does more than save a query: it tells
// writeRowAsRead() to replace the stored rows with m_userProps. It may therefore be set only when
// the list is complete, or the next save would delete the properties that are missing from it. An
// item without a row counts as loaded with whatever the list holds.
void Item::loadUserProperties()
{
    if (m_userPropsLoaded)
        return;
    if (m_rowId != 0) {
        Store::Rows query = m_store->select(
            QStringLiteral("SELECT name, type, value FROM user_properties WHERE item_id = ? ORDER BY position"),
            { m_rowId });
        while (query.next())
            m_userProps.append({ query.value(0).toString(), query.value(1).toInt(), query.value(2) });
    }
    m_userPropsLoaded = true;
}

// Loads the user properties and attachments of many items with at most two queries in place of two
// for each item. Items without a row or already loaded are passed over. All of the saved items
// must belong to one store, since the store of the last one serves both queries. Of two objects
// for the same row only the later is filled; the other still loads by itself on first use.
void Item::loadDetails(const QList<std::shared_ptr<Item>>& items)
{
    QHash<qint64, Item*> withoutProperties;
    QHash<qint64, Item*> withoutAttachments;
    std::shared_ptr<Store> store;
    for (const std::shared_ptr<Item>& item : items) {
        if (item->m_rowId == 0)
            continue;
        store = item->m_store;
        if (!item->m_userPropsLoaded)
            withoutProperties.insert(item->m_rowId, item.get());
        if (!item->m_attachmentsLoaded)
            withoutAttachments.insert(item->m_rowId, item.get());
    }
    // Reads the rows of table that belong to the items, in their order, and marks the items read.
    const auto readRows = [&store](const QHash<qint64, Item*>& byRow, const QString& columns, const QString& table,
                              bool Item::*loaded, const std::function<void(Item&, const Store::Rows&)>& add) {
        // This also covers a list without saved items, where store is still null: with no item
        // entered in the map, the select below is not reached.
        if (byRow.isEmpty())
            return;
        // The ids bound as one list: one statement for any number of items, one value to bind.
        QVariantList ids;
        for (auto it = byRow.cbegin(); it != byRow.cend(); ++it)
            ids << it.key();
        Store::Rows rows = store->select(
            QStringLiteral("SELECT item_id, %1 FROM %2 WHERE item_id IN (SELECT value FROM json_each(?))"
                           " ORDER BY item_id, position")
                .arg(columns, table),
            { jsonListOf(ids) });
        // The rows come sorted by position within each item, so appending them gives the same
        // order as loading an item on its own.
        while (rows.next())
            add(*byRow.value(rows.value(0).toLongLong()), rows);
        // Items for which no row came are marked too, since an empty list is their full content
        // and another query would find nothing.
        for (Item* item : byRow)
            item->*loaded = true;
    };
    readRows(withoutProperties, QStringLiteral("name, type, value"), QStringLiteral("user_properties"),
        &Item::m_userPropsLoaded, [](Item& item, const Store::Rows& row) {
            item.m_userProps.append({ row.value(1).toString(), row.value(2).toInt(), row.value(3) });
        });
    readRows(withoutAttachments, QStringLiteral("file_name, data"), QStringLiteral("attachments"),
        &Item::m_attachmentsLoaded, [](Item& item, const Store::Rows& row) {
            item.m_attachments.append({ row.value(1).toString(), row.value(2).toByteArray() });
        });
}

// Follows the same rule as loadUserProperties(): once the flag is set, a save deletes the stored
// attachments and writes m_attachments in their place, so the list must be complete by then.
void Item::loadAttachments()
{
    if (m_attachmentsLoaded)
        return;
    if (m_rowId != 0) {
        Store::Rows query = m_store->select(
            QStringLiteral("SELECT file_name, data FROM attachments WHERE item_id = ? ORDER BY position"), { m_rowId });
        while (query.next())
            m_attachments.append({ query.value(0).toString(), query.value(1).toByteArray() });
    }
    m_attachmentsLoaded = true;
}

QDateTime Item::nextModificationTime() const
{
    const QDateTime now = storedtime::wholeSeconds(LocalTime::currentDateTime());
    const QVariant previous = m_props.value(QStringLiteral("LastModificationTime"));
    // Each write of an item must leave a later time than the one before, or an update could not
    // tell a row changed within the same second from the one it read. With 10:00:05 held and the
    // clock at 10:00:05 the result is 10:00:06, and another save in that second gives 10:00:07. A
    // held time that lies ahead of the clock is counted on from in the same way.
    if (previous.isValid() && previous.toDateTime() >= now)
        return previous.toDateTime().addSecs(1);
    return now;
}

// Tells apart the two reasons why an update matched no row. If the row is still there under this
// entry identifier, its time was changed; if not, the item is gone or its row id now belongs to
// another item.
bool Item::rowStillHolds(Store& connection, const QString& schema, qint64 rowId) const
{
    Store::Rows row = connection.select(
        QStringLiteral("SELECT 1 FROM %1.items WHERE id = ? AND entry_id = ?").arg(schema), { rowId, m_entryId });
    return row.next();
}

// Guards the time held in m_props. writeRowAsRead() puts the new time into the map before it
// writes, and if that stayed after a failure, the next try would ask for a time the row never had
// and be refused as changed.
qint64 Item::writeRow(Store& connection, const QString& schema, qint64 rowId, qint64 folderId, const QString& entryId,
    const QDateTime& modification)
{
    // The time the row had when this item read it (or last wrote it), which an update requires.
    const QVariant read = m_props.value(s_modified);
    try {
        return writeRowAsRead(connection, schema, rowId, folderId, entryId, modification, read);
    } catch (...) {
        // Nothing was written: the item keeps the time it read, for another try.
        if (read.isValid())
            m_props.insert(s_modified, read);
        else
            m_props.remove(s_modified);
        throw;
    }
}

// Writes the row, and the user properties and attachments where they are loaded, and returns the
// row's id. A rowId of 0 inserts, any other updates. The work takes several statements, so the
// caller must have a transaction open on the connection and commit it afterwards. The schema is
// main or the alias of an attached store.
qint64 Item::writeRowAsRead(Store& connection, const QString& schema, qint64 rowId, qint64 folderId,
    const QString& entryId, const QDateTime& modification, const QVariant& read)
{
    m_props.insert(s_modified, modification);
    // Only a missing time is filled in, so a copy keeps the creation time it took over from its
    // original.
    if (!m_props.value(QStringLiteral("CreationTime")).isValid())
        m_props.insert(QStringLiteral("CreationTime"), modification);
    if (m_typeName == QLatin1String("PostItem") && !m_props.value(QStringLiteral("ReceivedTime")).isValid())
        m_props.insert(QStringLiteral("ReceivedTime"), modification);

    QVariantList values;
    values.reserve(columnProperties().size() + 4);
    for (qsizetype i = 0; i < columnProperties().size(); ++i) {
        const ColumnRule& rule = columnRules().at(i);
        const QVariant value = toColumn(rule.kind, m_props.value(columnProperties().at(i).first));
        values << (rule.utf8 ? utf8Bound(value) : value);
    }
    // Only the properties without a column of their own are taken: the item's map is not copied. A
    // date that holds no value is a JSON null, which reads back as the "none" date (a null number
    // would be written as 0, which reads back as a date of 1970).
    QVariantMap extra;
    for (auto it = m_props.cbegin(); it != m_props.cend(); ++it) {
        // Column properties were bound above. Writing them here as well would keep two copies, and
        // fromRow() reads the props text last, so a stale copy would win over the column.
        if (isColumnProperty(it.key()))
            continue;
        if (isDateProperty(it.key())) {
            const QVariant stored = toStored(it.value().toDateTime());
            extra.insert(it.key(), stored.isNull() ? QVariant::fromValue(nullptr) : stored);
        } else {
            extra.insert(it.key(), it.value());
        }
    }
    values << QJsonDocument(QJsonObject::fromVariantMap(extra)).toJson(QJsonDocument::Compact);

    qint64 id = rowId;
    if (rowId == 0) {
        // The insert's last three values, in the order of makeRowStatement(). The type name is
        // written only here, so updates leave an item's type as it was.
        values << entryId << folderId << m_typeName;
        id = connection.write(rowStatement(schema, true), values);
    } else {
        // The folder is the last value that is set; the other three form the condition. The time
        // among them is the one the item read, not the new modification time, which is already
        // bound with the columns.
        values << folderId << rowId << entryId << toColumn(PropertyKind::Date, read);
        int changed = 0;
        connection.write(rowStatement(schema, false), values, &changed);
        // The item was deleted meanwhile, by this session or another process, and its row is gone
        // or holds another item now: nothing of this item is written, nor of that one. Or it was
        // changed since it was read: that change stays.
        if (changed == 0)
            throw rowStillHolds(connection, schema, rowId) ? changedSinceRead(m_typeName) : gone(m_typeName);
    }

    // Details that were never loaded stay as they are in the store. Loaded ones are replaced as a
    // whole and numbered from 1, which covers removals and changes of order without tracking them.
    // A write into another file has no old rows to fall back on, so the callers that do this load
    // the lists first.
    if (m_userPropsLoaded) {
        connection.write(QStringLiteral("DELETE FROM %1.user_properties WHERE item_id = ?").arg(schema), { id });
        for (int i = 0; i < m_userProps.size(); ++i) {
            const auto& property = m_userProps.at(i);
            connection.write(QStringLiteral("INSERT INTO %1.user_properties(item_id, position, name, type, value)"
                                            " VALUES (?, ?, ?, ?, ?)")
                                 .arg(schema),
                { id, i + 1, property.name, property.type, property.value });
        }
    }
    if (m_attachmentsLoaded) {
        connection.write(QStringLiteral("DELETE FROM %1.attachments WHERE item_id = ?").arg(schema), { id });
        for (int i = 0; i < m_attachments.size(); ++i) {
            connection.write(
                QStringLiteral("INSERT INTO %1.attachments(item_id, position, file_name, data) VALUES (?, ?, ?, ?)")
                    .arg(schema),
                { id, i + 1, m_attachments.at(i).fileName, m_attachments.at(i).data });
        }
    }
    return id;
}

int Item::deleteRows(Store& connection, const QString& schema, const QList<const Item*>& items)
{
    // Two items give the row marks ?,? and the pairs (?, ?),(?, ?). The bound values are then both
    // row ids, followed by each item's row id and entry identifier in turn.
    QStringList marks;
    QStringList pairs;
    QVariantList rowIds;
    QVariantList identified;
    for (const Item* item : items) {
        marks << QStringLiteral("?");
        pairs << QStringLiteral("(?, ?)");
        rowIds << item->m_rowId;
        identified << item->m_rowId << item->m_entryId;
    }
    const QString in = marks.join(QLatin1Char(','));
    // The row ids find the rows; the pairs keep only those that are still the same items.
    int removed = 0;
    connection.write(QStringLiteral("DELETE FROM %1.items WHERE id IN (%2) AND (id, entry_id) IN (VALUES %3)")
                         .arg(schema, in, pairs.join(QLatin1Char(','))),
        rowIds + identified, &removed);
    // Callers roll back unless every item's row went, so that no other item's details go here.
    connection.write(QStringLiteral("DELETE FROM %1.user_properties WHERE item_id IN (%2)").arg(schema, in), rowIds);
    connection.write(QStringLiteral("DELETE FROM %1.attachments WHERE item_id IN (%2)").arg(schema, in), rowIds);
    // Counts the item rows only, not the details. The caller compares it with the number it asked
    // for and must not commit when it is lower. The list must hold at least one item, since the
    // marks are made from it.
    return removed;
}

// The names that are looked for are Save, Copy, Move and Delete, matched letter for letter. Any
// other name stays in the queue without effect until clearFailures().
void Item::queueFailure(const QString& operation)
{
    queuedFailures().append(operation);
}

void Item::clearFailures()
{
    queuedFailures().clear();
}

// Writes whether or not the item has changes, so each call moves the modification time on. It
// throws when the row was deleted, or changed by someone else, since this item read it.
void Item::save()
{
    requireStore();
    failIfQueued(QStringLiteral("Save"));
    saveRow();
}

// The save without the look at the queue, so that copy() answers to a queued Copy failure and
// leaves a queued Save for a real save.
void Item::saveRow()
{
    writeInto(m_store, m_folderId, nextModificationTime());
}

// Writes only the named user properties and the modification time; other pending changes stay in
// memory. The result tells whether the row was still as this item read it. If it was not, the
// named properties are written all the same, but neither the row's time nor the item's is touched,
// and a later full save is then still refused as changed since it was read.
bool Item::saveUserProperties(const QStringList& names)
{
    requireStore();
    failIfQueued(QStringLiteral("Save"));
    if (m_rowId == 0)
        throw Error(QStringLiteral("Save the %1 before saving some of its user properties").arg(m_typeName));
    // This must come before the names are looked up. In a list not yet loaded each name would seem
    // to have been removed, and its row would be deleted below.
    loadUserProperties();
    const QDateTime modification = nextModificationTime();
    Store::Transaction transaction(*m_store);
    int changed = 0;
    m_store->write(QStringLiteral("UPDATE items SET last_modification_time = ?"
                                  " WHERE id = ? AND entry_id = ? AND last_modification_time IS ?"),
        { toStored(modification), m_rowId, m_entryId, toColumn(PropertyKind::Date, m_props.value(s_modified)) },
        &changed);
    const bool asRead = changed != 0;
    if (!asRead && !rowStillHolds(*m_store, QStringLiteral("main"), m_rowId))
        throw gone(m_typeName);
    // The item's own rows are found by the item (its key's first column): "+name" keeps SQLite from
    // the index by name, which every item's mark of that name shares.
    for (const QString& name : names) {
        const auto held = std::find_if(m_userProps.cbegin(), m_userProps.cend(),
            [&](const UserPropertyData& property) { return property.name == name; });
        // A name the item does not hold is one that was removed from it, so its row goes as well.
        // Where there is no such row, the delete does nothing.
        if (held == m_userProps.cend()) {
            m_store->write(
                QStringLiteral("DELETE FROM user_properties WHERE item_id = ? AND +name = ?"), { m_rowId, name });
            continue;
        }
        m_store->write(QStringLiteral("UPDATE user_properties SET type = ?, value = ? WHERE item_id = ? AND +name = ?"),
            { held->type, held->value, m_rowId, name }, &changed);
        // A property the row lacks goes after the ones it has.
        if (changed == 0) {
            // With rows at positions 1 and 2 the new one gets 3. With no rows MAX gives null,
            // which COALESCE turns into 0, and the position is 1.
            m_store->write(QStringLiteral("INSERT INTO user_properties(item_id, position, name, type, value)"
                                          " SELECT ?, COALESCE(MAX(position), 0) + 1, ?, ?, ? FROM user_properties"
                                          " WHERE item_id = ?"),
                { m_rowId, name, held->type, held->value, m_rowId });
        }
    }
    transaction.commit();
    // Taken over only after the commit, so that a failed commit leaves the item with the time its
    // row still has. m_dirty is not cleared, because other changes may be waiting for a full save.
    if (asRead)
        m_props.insert(s_modified, modification);
    return asRead;
}

// The copy is made from what is in memory, so unsaved changes of this item go into the copy's row
// while its own row stays as it was.
std::shared_ptr<Item> Item::copy()
{
    requireStore();
    failIfQueued(QStringLiteral("Copy"));
    auto duplicate = duplicateInFolder();
    duplicate->saveRow();
    return duplicate;
}

// Nothing is written: the result has no row and no entry identifier, and it exists in the store
// only once the caller saves it.
std::shared_ptr<Item> Item::unsavedCopy()
{
    requireStore();
    failIfQueued(QStringLiteral("Copy"));
    return duplicateInFolder();
}

// Has the effect of a copy followed by a move, but writes once, straight into the destination.
// That is why it answers to a queued failure of either operation. The source item and its row are
// not changed, and adjust may be empty.
std::shared_ptr<Item> Item::copyInto(
    const std::shared_ptr<Folder>& destination, const std::function<void(Item&)>& adjust)
{
    requireStore();
    const std::shared_ptr<Store> target = destinationStore(destination, QStringLiteral("Copy"));
    const qint64 targetFolder = destination->folderId();
    // Until it is written the copy is what unsavedCopy() gives, so that adjust sees the same item.
    auto duplicate = duplicateInFolder();
    if (adjust)
        adjust(*duplicate);
    // adjust works on the copy freely and may have deleted it, so the copy is checked again before
    // it is written.
    duplicate->requireStore();
    failIfQueued(QStringLiteral("Move"));
    duplicate->writeInto(target, targetFolder, duplicate->nextModificationTime());
    return duplicate;
}

// Inserts the item under a new entry identifier when it has no row, and otherwise updates its row
// in place. An item that has a row may only be given a store on the same file, because its row id
// means nothing in another one; move() sees to that.
void Item::writeInto(const std::shared_ptr<Store>& target, qint64 folderId, const QDateTime& modification)
{
    Store::Transaction transaction(*target);
    const QString entryId = m_rowId == 0 ? Store::newEntryID() : m_entryId;
    const qint64 id = writeRow(*target, QStringLiteral("main"), m_rowId, folderId, entryId, modification);
    transaction.commit();
    if (target != m_store)
        WriteBatch::tookCopy(*target);
    // Comes after the commit, so a write that fails leaves the item pointing at its former row,
    // store and folder.
    becomeRow(target, id, entryId, folderId);
}

// Points the object at the row just written and marks it as unchanged. It must follow a successful
// commit, since the item would otherwise name a row that was rolled back.
void Item::becomeRow(const std::shared_ptr<Store>& store, qint64 rowId, const QString& entryId, qint64 folderId)
{
    m_store = store;
    m_rowId = rowId;
    m_entryId = entryId;
    m_folderId = folderId;
    m_dirty = false;
}

// Builds a second item in the same store and folder with a row id of 0 and no entry identifier, so
// that its first write inserts a new row. The details are loaded first and flagged as loaded in
// the duplicate; without the flags the write would leave them out.
std::shared_ptr<Item> Item::duplicateInFolder()
{
    loadUserProperties();
    loadAttachments();
    auto duplicate = create(m_typeName);
    duplicate->m_props = m_props;
    duplicate->m_userProps = m_userProps;
    duplicate->m_userPropsLoaded = true;
    duplicate->m_attachments = m_attachments;
    duplicate->m_attachmentsLoaded = true;
    duplicate->m_store = m_store;
    duplicate->m_folderId = m_folderId;
    // This time belongs to the original's row. Left in, it could make nextModificationTime() count
    // on from it, although the copy has no earlier write of its own.
    duplicate->m_props.remove(QStringLiteral("LastModificationTime"));
    if (!duplicate->m_props.value(QStringLiteral("CreationTime")).isValid())
        duplicate->m_props.insert(
            QStringLiteral("CreationTime"), storedtime::wholeSeconds(LocalTime::currentDateTime()));
    return duplicate;
}

// Within one file the row and the entry identifier stay and only the folder changes. Between two
// files the item is inserted into the destination and deleted from the source, which gives it a
// new row id and a new entry identifier. Either way pending changes are written too, and this same
// object goes on as the moved item and is returned.
std::shared_ptr<Item> Item::move(const std::shared_ptr<Folder>& destination)
{
    requireStore();
    const std::shared_ptr<Store> target = destinationStore(destination, QStringLiteral("Move"));
    const qint64 targetFolder = destination->folderId();
    // A move changes the item, as the mail client counts it: a filing run reads it again. What
    // it carries (its properties, an archived copy's stamp among them) stays as it is.
    const QDateTime modification = nextModificationTime();

    if (target->path() == m_store->path() || m_rowId == 0) {
        // Within one file, or nothing to take out of the source: one write into the destination's
        // own file.
        writeInto(target, targetFolder, modification);
    } else {
        // Both lists have to be in memory now: the write below stores only loaded details, and
        // deleteRows() then removes the rows they came from.
        loadUserProperties();
        loadAttachments();
        // One transaction over both files: the destination is attached to this store's connection.
        // It is never part of a batch (the other file's own connection may hold a batch of its
        // own), and what a batch holds commits before the attach, which needs no open transaction.
        WriteBatch::commitPending();
        const QString alias = m_store->attachAlias(*target);
        Store::Transaction transaction(*m_store, Store::Transaction::Joining::Alone);
        const QString entryId = Store::newEntryID();
        const qint64 id = writeRow(*m_store, alias, 0, targetFolder, entryId, modification);
        // No row removed means that the item was deleted meanwhile. Throwing before the commit
        // keeps the row just inserted from staying behind in the destination.
        if (deleteRows(*m_store, QStringLiteral("main"), { this }) == 0)
            throw gone(m_typeName);
        transaction.commit();
        becomeRow(target, id, entryId, targetFolder);
    }
    return shared_from_this();
}

// Splits at commas and keeps the order and any repeated names. Pieces with nothing but spaces are
// dropped: "Work, ,Home" gives Work and Home.
QStringList Item::categoryNames(const QString& categories)
{
    QStringList names;
    if (categories.isEmpty())
        return names;
    for (const QStringView piece : QStringView(categories).split(QLatin1Char(','))) {
        if (QString name = categoryName(piece); !name.isEmpty())
            names << name;
    }
    return names;
}

QString Item::categoryName(QStringView piece)
{
    // Only spaces are trimmed: a tab is part of the name.
    qsizetype first = 0;
    qsizetype last = piece.size();
    while (first < last && piece.at(first) == QLatin1Char(' '))
        ++first;
    // Spaces inside a name stay, so " Two words " becomes "Two words". For a piece of spaces only,
    // the first loop has already brought first up to last, and the result is empty.
    while (last > first && piece.at(last - 1) == QLatin1Char(' '))
        --last;
    return piece.sliced(first, last - first).toString();
}

// Hashes the type name, the properties that hold a value, the user properties and the attachments.
// The modification time is left out, so saving an unchanged item again does not change its digest.
// categoriesText, when given, stands in for the item's own categories. The order of the pieces and
// the marks between them are part of the result, and a change to either gives all items other
// digests.
QByteArray Item::contentDigest(const QStringList& leftOutUserProperties, const QStringList& leftOutProperties,
    DigestForm form, const std::optional<QString>& categoriesText)
{
    checkAlive();
    loadUserProperties();
    loadAttachments();
    // Qt containers share their data until one side changes, so this copy is cheap, and putting in
    // other categories leaves the item itself alone.
    QVariantMap props = m_props;
    if (categoriesText)
        props.insert(s_categories, *categoriesText);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    addText(hash, m_typeName);
    // The properties in name order.
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        if (it.key() == s_modified || leftOut(it.key(), leftOutProperties))
            continue;
        const QVariant value = contentValue(it.key(), it.value(), form);
        if (!holdsValue(it.key(), value, form))
            continue;
        addText(hash, it.key());
        addValue(hash, value);
    }
    // The marks u and a keep the sections apart. Unlike the properties above, which come sorted by
    // name, user properties count in their own order, so the same ones in another order give
    // another digest.
    hash.addData("u");
    // A user property reads as its type makes it (UserProperty::value).
    for (const UserPropertyData& property : std::as_const(m_userProps)) {
        if (leftOutUserProperties.contains(property.name))
            continue;
        addText(hash, property.name);
        // A Number property counts by its value as a double, so one that holds the text "5" and
        // one that holds the number 5 feed the same bytes. The other types count by their text.
        if (property.type == UserProperties::Number) {
            addNumber(hash, property.value.toDouble());
        } else {
            hash.addData("s");
            addText(hash, property.value.toString());
        }
    }
    hash.addData("a");
    for (const AttachmentData& attachment : std::as_const(m_attachments)) {
        addText(hash, attachment.fileName);
        addPiece(hash, attachment.data);
    }
    return hash.result();
}

// Answers what comparing two digests of the current form would, but without hashing, and stops at
// the first difference. The cheap comparisons come first, so the user properties and attachments
// are loaded only when everything before them matched.
bool Item::sameContent(Item& other, const QStringList& leftOutUserProperties, const QStringList& leftOutProperties)
{
    checkAlive();
    other.checkAlive();
    if (m_typeName != other.m_typeName)
        return false;
    // The properties in name order, as the digest takes them.
    const auto counted = [&](QVariantMap::const_iterator it) {
        return it.key() != s_modified && !leftOut(it.key(), leftOutProperties)
            && holdsValue(it.key(), contentValue(it.key(), it.value(), DigestForm::Current));
    };
    auto mine = m_props.cbegin();
    auto theirs = other.m_props.cbegin();
    // Walks both maps side by side in name order, stepping over entries that do not count. If one
    // item holds Body and Subject and the other only Subject, the first pair is Body against
    // Subject, and the differing names end the comparison.
    for (;;) {
        while (mine != m_props.cend() && !counted(mine))
            ++mine;
        while (theirs != other.m_props.cend() && !counted(theirs))
            ++theirs;
        if (mine == m_props.cend() || theirs == other.m_props.cend())
            break;
        if (mine.key() != theirs.key()
            || !sameValue(contentValue(mine.key(), mine.value(), DigestForm::Current),
                contentValue(theirs.key(), theirs.value(), DigestForm::Current)))
            return false;
        ++mine;
        ++theirs;
    }
    // The skipping loops have just run on both sides, so an entry left over here is one that
    // counts and that the other item lacks.
    if (mine != m_props.cend() || theirs != other.m_props.cend())
        return false;
    loadUserProperties();
    other.loadUserProperties();
    QList<const UserPropertyData*> myProperties;
    QList<const UserPropertyData*> theirProperties;
    for (const UserPropertyData& property : std::as_const(m_userProps)) {
        if (!leftOutUserProperties.contains(property.name))
            myProperties << &property;
    }
    for (const UserPropertyData& property : std::as_const(other.m_userProps)) {
        if (!leftOutUserProperties.contains(property.name))
            theirProperties << &property;
    }
    if (myProperties.size() != theirProperties.size())
        return false;
    for (qsizetype i = 0; i < myProperties.size(); ++i) {
        const UserPropertyData& one = *myProperties.at(i);
        const UserPropertyData& another = *theirProperties.at(i);
        // Only Number is set apart, as in contentDigest(): properties of two other types are the
        // same when their names and texts are.
        const bool number = one.type == UserProperties::Number;
        if (one.name != another.name || number != (another.type == UserProperties::Number))
            return false;
        if (number ? QByteArray::number(one.value.toDouble(), 'g', 17)
                    != QByteArray::number(another.value.toDouble(), 'g', 17)
                   : one.value.toString() != another.value.toString())
            return false;
    }
    loadAttachments();
    other.loadAttachments();
    if (m_attachments.size() != other.m_attachments.size())
        return false;
    for (qsizetype i = 0; i < m_attachments.size(); ++i) {
        if (m_attachments.at(i).fileName != other.m_attachments.at(i).fileName
            || m_attachments.at(i).data != other.m_attachments.at(i).data)
            return false;
    }
    return true;
}

// An item without a row needs no store and is only marked as deleted. The mark is set last, so a
// delete that fails leaves the object usable.
void Item::deleteItem()
{
    checkAlive();
    failIfQueued(QStringLiteral("Delete"));
    if (m_rowId != 0) {
        requireStore();
        Store::Transaction transaction(*m_store);
        if (deleteRows(*m_store, QStringLiteral("main"), { this }) == 0)
            throw gone(m_typeName);
        transaction.commit();
    }
    m_deleted = true;
}

// Deletes all of the items or none. Each one is checked before the transaction starts, and they
// are marked as deleted only after the commit. An empty list does nothing and leaves a queued
// Delete failure in place.
void Item::deleteItems(const QList<std::shared_ptr<Item>>& items)
{
    if (items.isEmpty())
        return;
    const std::shared_ptr<Store> store = items.constFirst()->m_store;
    QList<const Item*> rows;
    for (const std::shared_ptr<Item>& item : items) {
        item->checkAlive();
        item->requireStore();
        if (item->m_rowId == 0 || item->m_store != store)
            throw Error(QStringLiteral("Only saved items of one store are deleted together"));
        rows << item.get();
    }
    failIfQueued(QStringLiteral("Delete"));
    Store::Transaction transaction(*store);
    // Fewer rows removed than items given means that at least one was gone, and the throw leaves
    // the rest uncommitted. The same item listed twice ends here too, as one row goes for two
    // entries.
    if (deleteRows(*store, QStringLiteral("main"), rows) != items.size())
        throw Error(QStringLiteral("Some of the %1 items no longer exist in their store").arg(items.size()));
    transaction.commit();
    for (const std::shared_ptr<Item>& item : items)
        item->m_deleted = true;
}

void Item::display()
{
    checkAlive();
    // The application is held weakly by the store and may have ended. An item that was never
    // placed in a folder has no store and cannot be displayed either, whereas an unsaved one in a
    // folder can.
    const auto application = m_store ? m_store->application().lock() : nullptr;
    if (!application)
        throw Error(QStringLiteral("The %1 belongs to no running application").arg(m_typeName));
    application->inspectors()->open(shared_from_this());
}

// Sets both times directly, without the condition on the time last read, so it also goes through
// when the row was changed meanwhile. Other pending changes are neither written nor dropped.
void Item::overrideTimes(const QDateTime& creation, const QDateTime& modification)
{
    requireStore();
    if (m_rowId == 0)
        throw Error(QStringLiteral("Save the item before setting its times"));
    int changed = 0;
    m_store->write(
        QStringLiteral("UPDATE items SET creation_time = ?, last_modification_time = ? WHERE id = ? AND entry_id = ?"),
        { toStored(creation), toStored(modification), m_rowId, m_entryId }, &changed);
    if (changed == 0)
        throw gone(m_typeName);
    // The map has to follow the row: the next save() asks for the modification time held here and
    // would be refused if it differed from the one just written.
    m_props.insert(QStringLiteral("CreationTime"), storedtime::wholeSeconds(creation));
    m_props.insert(QStringLiteral("LastModificationTime"), storedtime::wholeSeconds(modification));
}

} // namespace qv::outlook
