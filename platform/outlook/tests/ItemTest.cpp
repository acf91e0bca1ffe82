/*
 * Exercises the whole life of stored items: adding, listing, saving, copying, moving and deleting
 * them, with their user properties, attachments, recurrence patterns and content digests. The
 * usual pattern is to change an item through one reference and then read it again by entry ID, so
 * that the check sees the row and not the object in memory. Further tests hold two references to
 * one item, to show which writes are refused once the row has changed or gone. Two helpers read
 * the tables directly where a comparison has to cover each stored column.
 */
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/Attachments.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NoteItem.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/outlook/Recipients.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/TaskItem.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PinnedTimeZone.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

using namespace qv::outlook;

class ItemTest : public OutlookFixture
{
};

TEST_F(ItemTest, addGivesTheFolderKindOrTheAskedOne)
{
    struct Case
    {
        int folder;
        int kind;
        const char* typeName;
    };
    // A kind of -1 stands for calling add without an argument, which gives the folder's own kind.
    // The other numbers are passed on and win over the folder: 6 gives a post even in the inbox.
    const Case cases[] = {
        { NameSpace::FolderInbox, -1, "MailItem" },
        { NameSpace::FolderInbox, 6, "PostItem" },
        { NameSpace::FolderCalendar, -1, "AppointmentItem" },
        { NameSpace::FolderContacts, -1, "ContactItem" },
        { NameSpace::FolderContacts, 7, "DistListItem" },
        { NameSpace::FolderTasks, -1, "TaskItem" },
        { NameSpace::FolderJournal, -1, "JournalItem" },
        { NameSpace::FolderNotes, -1, "NoteItem" },
    };
    for (const Case& c : cases) {
        const auto folder = m_session->getDefaultFolder(c.folder);
        const auto item = c.kind < 0 ? folder->items()->add() : folder->items()->add(c.kind);
        // None of these items is saved. The type is settled by add alone.
        EXPECT_EQ(item->typeName(), QLatin1String(c.typeName));
    }
    // An unknown kind throws, and does not fall back to the folder's kind.
    EXPECT_THROW(inbox()->items()->add(8), Error);
}

TEST_F(ItemTest, itemsEnumerateInTheOrderTheyWereStored)
{
    auto first = newItem(inbox(), QStringLiteral("first"));
    newItem(inbox(), QStringLiteral("second"));
    newItem(inbox(), QStringLiteral("third"));
    // The result is dropped on purpose: copy stores the new item by itself, at the end of the
    // list.
    first->copy();
    QStringList subjects;
    const auto items = inbox()->items();
    for (const auto& item : *items)
        subjects << item->subject();
    // The copy comes last although it has the subject of the first item, so the order follows
    // storing and not subject or source.
    EXPECT_EQ(subjects, QStringList({ "first", "second", "third", "first" }));
    EXPECT_EQ(items->count(), 4);
    EXPECT_EQ(items->item(2)->subject(), QStringLiteral("second"));
    // With four items the valid positions are 1 to 4. Both 5 and 0 throw.
    EXPECT_THROW(items->item(5), Error);
    EXPECT_THROW(items->item(0), Error);
    // The snapshot taken by the walk survives deleting while walking.
    for (const auto& item : *items)
        item->deleteItem();
    // Counted through a new collection, so the result comes from the folder and not from the list
    // already walked.
    EXPECT_EQ(inbox()->items()->count(), 0);
}

// A long walk looks at the items without reading them, then reads them a page at a time: an item
// moved, deleted or changed out of the collection between the two is left out.
TEST_F(ItemTest, aLightLookThenPagesReadTheItemsThatStillMatch)
{
    const auto drafts = m_session->getDefaultFolder(NameSpace::FolderDrafts);
    QList<std::shared_ptr<Item>> saved;
    for (const char* subject : { "a", "b", "c", "d", "skip" })
        saved << newItem(inbox(), QLatin1String(subject));
    // The restriction is remembered by the collection and applied again when a page is read, which
    // the changes below rely on.
    const auto matching = inbox()->items()->restrict(QStringLiteral("[Subject] <> 'skip'"));
    // A stamp holds the entry ID and modification time, enough to decide later which items to
    // read.
    const QList<Items::Stamp> stamps = matching->stamps();
    ASSERT_EQ(stamps.size(), 4);
    QStringList entryIDs;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stamps[i].entryID, saved[i]->entryID());
        EXPECT_EQ(stamps[i].lastModificationTime, saved[i]->lastModificationTime());
        // Prepending turns the list round, to d, c, b, a, so the IDs asked for are not in stored
        // order.
        entryIDs.prepend(stamps[i].entryID);
    }
    // Each of the next steps takes one item out of the match in another way: b is gone, c is in
    // another folder, and d now has the subject that the filter leaves out.
    saved[1]->deleteItem();
    saved[2]->move(drafts);
    saved[3]->setSubject(QStringLiteral("skip"));
    saved[3]->save();
    // Four IDs are asked for and one item comes back. The missing ones are passed over without an
    // error, so a caller must not expect as many items as IDs.
    const auto page = matching->withEntryIDs(entryIDs);
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page[0]->subject(), QStringLiteral("a"));
    // No IDs means no items. An empty list must not be taken for "no limit".
    EXPECT_TRUE(matching->withEntryIDs({}).isEmpty());
}

// A page is read whole: each item's user properties and attachments come with it, its own and
// in order, so that copying the page's items reads nothing more per item.
TEST_F(ItemTest, aPageReadsItsItemsWhole)
{
    QFile file(path(QStringLiteral("note.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("note");
    file.close();
    QStringList entryIDs;
    for (int i = 0; i < 3; ++i) {
        auto item = newItem(inbox(), QString::number(i));
        // The middle one has neither.
        if (i != 1) {
            // Item i gets i + 1 properties and as many attachments: one for item 0, three for item
            // 2.
            for (int n = 0; n <= i; ++n) {
                item->userProperties()
                    ->add(QStringLiteral("p%1").arg(n), UserProperties::Text)
                    ->setValue(QStringLiteral("%1-%2").arg(i).arg(n));
                // The same file is added again on each turn. Attachments are not merged by name,
                // so the count grows each time.
                item->attachments()->add(file.fileName());
            }
            item->save();
        }
        entryIDs << item->entryID();
    }
    // The page has to be read before the tables are emptied below. What is checked afterwards can
    // then come from memory alone.
    const auto page = inbox()->items()->withEntryIDs(entryIDs);
    ASSERT_EQ(page.size(), 3);
    // What the page holds no longer depends on the store.
    inbox()->store()->exec(QStringLiteral("DELETE FROM user_properties"));
    // Both tables are now empty, so reading either collection late would give 0 for items 0 and 2.
    inbox()->store()->exec(QStringLiteral("DELETE FROM attachments"));
    for (int i = 0; i < 3; ++i) {
        const auto properties = page[i]->userProperties();
        // Follows the filling loop: 1, 0 and 3 for the items 0, 1 and 2.
        const int expected = i == 1 ? 0 : i + 1;
        ASSERT_EQ(properties->count(), expected) << i;
        EXPECT_EQ(page[i]->attachments()->count(), expected) << i;
        for (int n = 0; n < expected; ++n)
            EXPECT_EQ(properties->item(n + 1)->value().toString(), QStringLiteral("%1-%2").arg(i).arg(n));
    }
}

// Bodies and the other properties travel to and from the store as UTF-8: any text, an empty one
// and none read back as they were written, and are stored as text.
TEST_F(ItemTest, textsReadBackAsWrittenAndAreStoredAsText)
{
    // The samples are chosen for what a conversion may lose: letters outside ASCII, a character
    // that takes two UTF-16 units, a line break, an empty text that is not null, and a leading NUL
    // at which a C string would end.
    const QString texts[] = { QStringLiteral("Grüße ✓ \U0001F600 line\nbreak"), QString(QLatin1String("")),
        QString(QChar(0)) + QStringLiteral("after a nul") };
    for (const QString& text : texts) {
        auto item = newItem(inbox(), text);
        item->setBody(text);
        item->save();
        const auto read = m_session->getItemFromID(item->entryID());
        EXPECT_EQ(read->body(), text);
        EXPECT_EQ(read->subject(), text);
        const auto copy = read->copy();
        // The copy is read from the store too, so the text has made the trip twice.
        EXPECT_EQ(m_session->getItemFromID(copy->entryID())->body(), text);
        // SQLite keeps a type with each value, and typeof gives it. Bytes bound as a blob could
        // read back correctly and still show up as blob here.
        QSqlQuery stored = inbox()->store()->exec(
            QStringLiteral("SELECT typeof(body), typeof(props) FROM items WHERE entry_id = ?"), { item->entryID() });
        ASSERT_TRUE(stored.next());
        EXPECT_EQ(stored.value(0).toString(), QStringLiteral("text"));
        EXPECT_EQ(stored.value(1).toString(), QStringLiteral("text"));
    }
    auto none = newItem(inbox(), QStringLiteral("no body"));
    EXPECT_TRUE(m_session->getItemFromID(none->entryID())->body().isEmpty());
}

TEST_F(ItemTest, sortOrdersByABuiltInPropertyAndGetFirstReadsTheFirst)
{
    // An empty folder gives a null pointer, not an error, so callers have to test the result.
    EXPECT_EQ(inbox()->items()->getFirst(), nullptr);
    auto x = newItem(inbox(), QStringLiteral("x"));
    newItem(inbox(), QStringLiteral("y"));
    newItem(inbox(), QStringLiteral("z"));
    x->setBody(QStringLiteral("later"));
    // Saving x again makes it the item modified last, while its place in the stored order stays
    // the first.
    x->save();
    const auto items = inbox()->items();
    EXPECT_EQ(items->getFirst()->subject(), QStringLiteral("x"));
    // The second argument asks for descending order, so the latest change comes first.
    items->sort(QStringLiteral("[LastModificationTime]"), true);
    EXPECT_EQ(items->getFirst()->subject(), QStringLiteral("x"));
    // A new sort replaces the one before it on the same collection.
    items->sort(QStringLiteral("[Subject]"), true);
    EXPECT_EQ(items->getFirst()->subject(), QStringLiteral("z"));
    QStringList subjects;
    for (const auto& item : *items)
        subjects << item->subject();
    EXPECT_EQ(subjects, QStringList({ "z", "y", "x" }));
    // The property has to be in brackets and built in: a bare name, a user property and an empty
    // name are refused.
    for (const char* refused : { "Subject", "[StowletID]", "[]" })
        EXPECT_THROW(items->sort(QLatin1String(refused)), Error) << refused;
}

// The engine compares modification times formatted with seconds: every save must move it on.
TEST_F(ItemTest, lastModificationTimeMovesOnEverySave)
{
    auto item = newItem(inbox(), QStringLiteral("x"));
    const QDateTime created = item->creationTime();
    QDateTime previous = item->lastModificationTime();
    for (int i = 0; i < 3; ++i) {
        item->setBody(QString::number(i));
        item->save();
        // The times are whole seconds, as the next check shows, and this comparison is strict.
        // Each save therefore has to land at least one second after the last, however fast the
        // loop runs. Storing the bare clock time would make two quick saves look equal.
        EXPECT_GT(item->lastModificationTime(), previous);
        EXPECT_EQ(item->lastModificationTime().time().msec(), 0);
        previous = item->lastModificationTime();
    }
    // The creation time is set once, and the three saves leave it alone.
    EXPECT_EQ(item->creationTime(), created);
}

TEST_F(ItemTest, propertiesByNameFollowTheKind)
{
    auto mail = std::static_pointer_cast<MailItem>(inbox()->items()->add());
    // The 700 milliseconds are cut off and not rounded: 10:00:05.700 reads back as 10:00:05, not
    // 10:00:06.
    mail->setReceivedTime(QDateTime(QDate(2021, 3, 1), QTime(10, 0, 5, 700)));
    EXPECT_EQ(
        mail->property(QStringLiteral("ReceivedTime")).toDateTime(), QDateTime(QDate(2021, 3, 1), QTime(10, 0, 5)));
    // A name that belongs to another kind throws, so a wrong name cannot pass for an empty value.
    EXPECT_THROW(mail->property(QStringLiteral("Start")), Error);
    // The modification time can be read by name but not set. Saving is what moves it.
    EXPECT_THROW(mail->setProperty(QStringLiteral("LastModificationTime"), QDateTime::currentDateTime()), Error);

    const auto contact = m_session->getDefaultFolder(NameSpace::FolderContacts)->items()->add();
    EXPECT_THROW(contact->property(QStringLiteral("ReceivedTime")), Error);

    auto task = std::static_pointer_cast<TaskItem>(m_session->getDefaultFolder(NameSpace::FolderTasks)->items()->add());
    // A due date never set reads as 1 January 4501, the "none" date, and not as a null QDateTime.
    EXPECT_EQ(task->dueDate(), QDateTime(QDate(4501, 1, 1), QTime(0, 0)));
}

// Dates read from the store are local wall-clock times with the offset of their own instant, on
// both sides of each daylight-saving change, and a date restriction splits them where it should.
TEST_F(ItemTest, datesReadBackInLocalTimeAcrossDaylightSavingChanges)
{
    // Has to come before the local times below are built, because those take the zone in force.
    // The expected offsets hold for Berlin alone.
    const qv::test::PinnedTimeZone zone("Europe/Berlin");
    struct Case
    {
        QDateTime utc;
        QDateTime local;
        int offset;
    };
    const auto utc = [](int month, int day, int hour, int minute, int second) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), Qt::UTC);
    };
    const auto local = [](int month, int day, int hour, int minute, int second) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second));
    };
    // In Berlin the clock jumps from 02:00 to 03:00 on 29 March 2026 at 01:00 UTC, and falls back
    // from 03:00 to 02:00 on 25 October at 01:00 UTC. Each pair of rows is one second apart around
    // such a change. In October the later instant has the earlier wall-clock time, so the offset
    // is needed to tell them apart.
    const Case cases[] = {
        { utc(3, 29, 0, 59, 59), local(3, 29, 1, 59, 59), 3600 },
        { utc(3, 29, 1, 0, 0), local(3, 29, 3, 0, 0), 7200 },
        { utc(10, 25, 0, 59, 59), local(10, 25, 2, 59, 59), 7200 },
        { utc(10, 25, 1, 0, 0), local(10, 25, 2, 0, 0), 3600 },
    };
    for (const Case& c : cases) {
        auto mail = std::static_pointer_cast<MailItem>(inbox()->items()->add());
        // The UTC time doubles as the subject, and lets the second loop find the mail without
        // relying on the date under test.
        mail->setSubject(c.utc.toString(Qt::ISODate));
        mail->setReceivedTime(c.utc);
        mail->save();
    }
    for (const Case& c : cases) {
        const auto found = inbox()->items()->find(QStringLiteral("[Subject] = '%1'").arg(c.utc.toString(Qt::ISODate)));
        ASSERT_TRUE(found);
        const QDateTime received = std::static_pointer_cast<MailItem>(found)->receivedTime();
        SCOPED_TRACE(qPrintable(c.utc.toString(Qt::ISODate)));
        // Equality of QDateTime compares instants, and would hold for a value still in UTC. The
        // three checks after it make sure that the local clock time and offset are right too.
        EXPECT_EQ(received, c.utc);
        EXPECT_EQ(received.date(), c.local.date());
        EXPECT_EQ(received.time(), c.local.time());
        EXPECT_EQ(received.offsetFromUtc(), c.offset);
        const auto date = qv::AutomationDateTime::fromDateTime(received);
        ASSERT_TRUE(date);
        // The automation date is expected to carry the wall-clock time, so it is compared with the
        // local date and time and not with UTC.
        EXPECT_EQ(qv::AutomationDateTime::toDate(*date), c.local.date());
        EXPECT_EQ(qv::AutomationDateTime::toTime(*date), c.local.time());
    }
    // 03:00 local on that day is 01:00 UTC. The mail of 00:59:59 UTC stays out, and the other
    // three match, the equal one included.
    EXPECT_EQ(inbox()->items()->restrict(QStringLiteral("[ReceivedTime] >= '29/03/2026 03:00'"))->count(), 3);
    // 01:30 local lies before the hour that occurs twice, so both October mails are later.
    EXPECT_EQ(inbox()->items()->restrict(QStringLiteral("[ReceivedTime] > '25/10/2026 01:30'"))->count(), 2);
}

// Copy must carry what was changed but not yet saved, and leave the source unsaved.
TEST_F(ItemTest, copyCarriesUnsavedChanges)
{
    auto source = newItem(inbox(), QStringLiteral("original"));
    // Sets both times to 2020, so that a copy given the current time as its creation time would
    // stand out below.
    source->overrideTimes(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    // From here on the source differs from its row: a new subject and a user property, neither of
    // them saved.
    source->setSubject(QStringLiteral("changed"));
    source->userProperties()->add(QStringLiteral("StowletID"), UserProperties::Text)->setValue(QStringLiteral("id-1"));

    const auto copy = source->copy();
    EXPECT_NE(copy->entryID(), source->entryID());
    EXPECT_EQ(copy->subject(), QStringLiteral("changed"));
    // The copy takes over the creation time of its source and is not dated from the moment of
    // copying.
    EXPECT_EQ(copy->creationTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(copy->userProperties()->find(QStringLiteral("StowletID"))->value().toString(), QStringLiteral("id-1"));
    // The copy was stored by copy itself. No save was called on it.
    EXPECT_EQ(inbox()->items()->count(), 2);
    // Copying reads the source without saving it, so its changes are still pending.
    EXPECT_TRUE(source->isDirty());

    // The stored source still has its old subject until it is saved.
    const auto stored = m_session->getItemFromID(source->entryID());
    EXPECT_EQ(stored->subject(), QStringLiteral("original"));
    // The row of the copy already holds the subject that the row of its source lacks.
    const auto storedCopy = m_session->getItemFromID(copy->entryID(), copy->parent()->storeID());
    EXPECT_EQ(storedCopy->subject(), QStringLiteral("changed"));
}

// A queued failure breaks exactly the next call of its operation, before it changes anything.
TEST_F(ItemTest, queuedFailuresBreakTheNextCallOfTheirOperation)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    auto source = newItem(inbox(), QStringLiteral("mail"));
    // Failures are queued on the class by operation name, not on one item, so whichever item makes
    // the next such call meets it.
    Item::queueFailure(QStringLiteral("Copy"));
    EXPECT_THROW(source->copy(), Error);
    // The copy failed before its row was written, hence still one item.
    EXPECT_EQ(inbox()->items()->count(), 1);

    auto copy = source->copy();
    copy->setSubject(QStringLiteral("copy"));
    Item::queueFailure(QStringLiteral("Move"));
    EXPECT_THROW(copy->move(archive), Error);
    // After the failed move the copy keeps its folder and its unsaved subject, so the same call
    // can simply be tried again, as it is further down.
    EXPECT_EQ(copy->parent()->entryID(), inbox()->entryID());
    EXPECT_EQ(archive->items()->count(), 0);
    EXPECT_TRUE(copy->isDirty());

    // Two failures of different operations can wait together. Each is met by the call of its own
    // name.
    Item::queueFailure(QStringLiteral("Save"));
    Item::queueFailure(QStringLiteral("Delete"));
    EXPECT_THROW(copy->save(), Error);
    EXPECT_THROW(copy->deleteItem(), Error);
    // Finding the item shows that the delete did nothing, and its old subject shows the same for
    // the save.
    EXPECT_EQ(m_session->getItemFromID(copy->entryID())->subject(), QStringLiteral("mail"));

    // Each failure was used once; the operations work again.
    copy->move(archive);
    // The subject set before all the failures arrives with the move, which writes pending changes
    // too.
    EXPECT_EQ(archive->items()->item(1)->subject(), QStringLiteral("copy"));
    copy->deleteItem();
    EXPECT_EQ(archive->items()->count(), 0);
}

// The archive's road: copy, stamp and categorise the copy, move it to another store, save
// through the moved reference.
TEST_F(ItemTest, moveAcrossStoresCarriesUnsavedChangesAndFollowsTheItem)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    const auto target = archive->folders()->add(QStringLiteral("Contacts"), 10);
    const auto contacts = m_session->getDefaultFolder(NameSpace::FolderContacts);
    auto source = newItem(contacts, QStringLiteral("Ann"));
    QFile file(path(QStringLiteral("card.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("card");
    file.close();
    source->attachments()->add(file.fileName());
    source->save();

    auto copy = source->copy();
    // The old IDs have to be taken now, because the move changes what the copy reports.
    const QString oldEntry = copy->entryID();
    const QString oldStore = copy->parent()->storeID();
    // The stamp has 14 digits, well below the 2^53 up to which a double holds whole numbers
    // exactly, so it can be compared for equality after the trip through the store.
    copy->userProperties()->add(QStringLiteral("Stamp"), UserProperties::Number)->setValue(20210514093015.0);
    copy->setCategories(QStringLiteral("S:Contacts agent"));
    const auto moved = copy->move(target);

    // The move hands back the same object, not a second one. References held before it therefore
    // stay usable.
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(copy->parent()->storeID(), archive->storeID());
    EXPECT_NE(copy->entryID(), oldEntry);
    // In another store the item gets a new entry ID, and the old pair of IDs must lead nowhere.
    EXPECT_THROW(m_session->getItemFromID(oldEntry, oldStore), Error);
    // The source is left. The copy is no longer in the folder it was made in.
    EXPECT_EQ(contacts->items()->count(), 1);

    const auto stored = m_session->getItemFromID(copy->entryID(), archive->storeID());
    EXPECT_EQ(stored->typeName(), QStringLiteral("ContactItem"));
    EXPECT_EQ(stored->categories(), QStringLiteral("S:Contacts agent"));
    EXPECT_EQ(stored->userProperties()->find(QStringLiteral("Stamp"))->value().toDouble(), 20210514093015.0);
    EXPECT_EQ(stored->attachments()->count(), 1);
    // The stamp also works in a filter on the archive folder, where the quoted digits are compared
    // with the number.
    EXPECT_EQ(target->items()->restrict(QStringLiteral("[Stamp] = '20210514093015'"))->count(), 1);

    copy->setBody(QStringLiteral("saved after the move"));
    copy->save();
    // The save went to the row in the archive, found under the new entry ID.
    EXPECT_EQ(m_session->getItemFromID(copy->entryID())->body(), QStringLiteral("saved after the move"));
}

namespace {

// The stored form of an item of store: its row but for its own identifiers, then its user
// properties and attachments in order.
QVariantList storedForm(Store& store, const QString& entryID)
{
    // Flattens the rows into one list of values, so two items compare with a single equality and a
    // difference in count, order or value shows.
    QVariantList form;
    const auto append = [&](const QString& sql, const QVariant& key) {
        QSqlQuery rows = store.exec(sql, { key });
        while (rows.next()) {
            for (int i = 0; i < rows.record().count(); ++i)
                form << rows.value(i);
        }
    };
    QSqlQuery row = store.exec(QStringLiteral("SELECT id FROM items WHERE entry_id = ?"), { entryID });
    // An unknown entry ID gives an empty list. Callers have to rule that out first, since two
    // missing items would compare equal.
    if (!row.next())
        return form;
    const qint64 id = row.value(0).toLongLong();
    // Besides the identifiers, the modification time is left out: two copies written one after the
    // other may differ in it by right. The folder is included, as both are meant to end in the
    // same one.
    append(
        QStringLiteral("SELECT folder_id, type_name, message_class, subject, body, categories, creation_time,"
                       " received_time, start_time, end_time, is_recurring, complete, props FROM items WHERE id = ?"),
        id);
    // Sorted by position, because SQL promises no order otherwise and the sequence is part of what
    // is compared.
    append(
        QStringLiteral("SELECT position, name, type, value FROM user_properties WHERE item_id = ? ORDER BY position"),
        id);
    append(QStringLiteral("SELECT position, file_name, data FROM attachments WHERE item_id = ? ORDER BY position"), id);
    return form;
}

// Gives the stored modification time in seconds since 1970, read past the item object, or 0 when
// there is no such row. The callers compare it with a range instead of an exact value.
qint64 storedModification(Store& store, const QString& entryID)
{
    QSqlQuery row
        = store.exec(QStringLiteral("SELECT last_modification_time FROM items WHERE entry_id = ?"), { entryID });
    return row.next() ? row.value(0).toLongLong() : 0;
}

} // namespace

// The one-step copy stores, field by field, what an unsaved copy moved into the folder stores:
// every column, the user properties, the attachments, recipients and dates, the source's unsaved
// changes and those made to the copy before its write included; the source's folder never holds it.
TEST_F(ItemTest, copyIntoStoresWhatAnUnsavedCopyAndItsMoveStore)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    QFile file(path(QStringLiteral("note.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("attached text");
    file.close();
    const QDateTime when(QDate(2021, 5, 14), QTime(9, 30, 15));

    struct Case
    {
        const char* name;
        int folder;
        int kind;
        std::function<void(Item&)> fill;
    };
    // Each row fills a kind with what is special to it, so that columns, dates, recipients,
    // attachments and patterns each occur somewhere. The second row fills in nothing, for a post
    // with its dates unset.
    const Case cases[] = {
        { "flagged mail", NameSpace::FolderInbox, -1,
            [&](Item& item) {
                // The cast holds because the row names the inbox and kind -1, for which add gives
                // a mail. The same goes for the casts in the other rows.
                auto& mail = static_cast<MailItem&>(item);
                mail.setReceivedTime(when);
                mail.setFlagStatus(2);
                mail.setFlagRequest(QStringLiteral("Follow up"));
                mail.setFlagDueBy(when.addDays(3));
                mail.setSenderName(QStringLiteral("Ann"));
                mail.recipients()->add(QStringLiteral("bob@example.org"));
                mail.recipients()->add(QStringLiteral("cy@example.org"));
                mail.setImportance(2);
                // The file is attached twice, so the comparison also covers two attachments of
                // equal name and their positions.
                mail.attachments()->add(file.fileName());
                mail.attachments()->add(file.fileName());
            } },
        { "post without a received time", NameSpace::FolderInbox, 6, [](Item&) {} },
        { "recurring appointment", NameSpace::FolderCalendar, -1,
            [&](Item& item) {
                auto& appointment = static_cast<AppointmentItem&>(item);
                appointment.setStart(when);
                appointment.setEnd(when.addSecs(3600));
                appointment.setLocation(QStringLiteral("Room 2"));
                appointment.setReminderSet(true);
                appointment.getRecurrencePattern()->setPatternEndDate(when.addDays(60));
            } },
        { "completed task", NameSpace::FolderTasks, -1,
            [&](Item& item) {
                auto& task = static_cast<TaskItem&>(item);
                task.setStartDate(when);
                task.setDueDate(when.addDays(2));
                task.setComplete(true);
            } },
        { "note", NameSpace::FolderNotes, -1,
            [](Item& item) {
                // Notes refuse userProperties, so the collection reached through itemProperties is
                // used.
                item.itemProperties()
                    ->add(QStringLiteral("Colour"), UserProperties::Text)
                    ->setValue(QStringLiteral("blue"));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = m_session->getDefaultFolder(c.folder);
        // A folder of its own for each case, named after it, keeps the copies of one round out of
        // the next.
        const auto target = archive->folders()->add(QString::fromLatin1(c.name));
        auto source = c.kind < 0 ? folder->items()->add() : folder->items()->add(c.kind);
        source->setSubject(QStringLiteral("saved"));
        source->setBody(QStringLiteral("body text"));
        source->setCategories(QStringLiteral("Blue"));
        c.fill(*source);
        // Uses itemProperties because the loop also handles the note.
        source->itemProperties()
            ->add(QStringLiteral("Mark"), UserProperties::Text, true)
            ->setValue(QStringLiteral("m"));
        source->save();
        // Comes after the save, which would otherwise move the modification time on again.
        source->overrideTimes(when.addDays(-1), when);
        // A change not saved yet, carried by both copies.
        source->setSubject(QStringLiteral("unsaved"));
        const int before = folder->items()->count();

        // Applied to both copies, so any difference between them comes from the way they were
        // stored. It appends to the categories read from the copy, and so also shows that those
        // are there before the write.
        const auto adjust = [](Item& copy) {
            copy.itemProperties()
                ->add(QStringLiteral("Stamp"), UserProperties::Number, true)
                ->setValue(20210514093015.0);
            copy.setCategories(copy.categories() + QStringLiteral(", S:Agent"));
        };
        // The two clock readings enclose both ways of storing, and the modification times have to
        // lie between them.
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        // The long way: a copy in memory, adjusted, and written by its move.
        auto moved = source->unsavedCopy();
        adjust(*moved);
        moved->move(target);
        // The short way: copyInto makes the copy, runs the adjustment on it and then writes it
        // straight into the target.
        const auto oneStep = source->copyInto(target, adjust);
        const qint64 end = QDateTime::currentSecsSinceEpoch();

        Store& store = *target->store();
        const QVariantList expected = storedForm(store, moved->entryID());
        // Without this check two failed lookups would pass as equal.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(storedForm(store, oneStep->entryID()), expected);
        EXPECT_EQ(oneStep->parent()->entryID(), target->entryID());
        EXPECT_NE(oneStep->entryID(), moved->entryID());
        // Both copies have to agree with their rows: the same modification time in memory as
        // stored, the creation time of the source, and nothing left to save.
        for (const auto& copy : { moved, oneStep }) {
            const qint64 modified = storedModification(store, copy->entryID());
            EXPECT_GE(modified, start);
            EXPECT_LE(modified, end);
            EXPECT_EQ(copy->lastModificationTime().toSecsSinceEpoch(), modified);
            EXPECT_EQ(copy->creationTime(), when.addDays(-1));
            EXPECT_FALSE(copy->isDirty());
        }
        // The subject set after the source's last save went into the copy.
        EXPECT_EQ(
            m_session->getItemFromID(oneStep->entryID(), archive->storeID())->subject(), QStringLiteral("unsaved"));
        // Neither way leaves an item behind in the source folder.
        EXPECT_EQ(folder->items()->count(), before);
        EXPECT_TRUE(source->isDirty());
    }
}

// A copy broken before its write leaves nothing anywhere: a queued "Copy" or "Move" failure, or a
// failing adjustment.
TEST_F(ItemTest, copyIntoThatFailsWritesNothing)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    auto source = newItem(inbox(), QStringLiteral("mail"));
    // Counts the runs of the adjustment, which tells how far each attempt got.
    int adjusted = 0;
    const auto adjust = [&](Item&) { ++adjusted; };
    Item::queueFailure(QStringLiteral("Copy"));
    EXPECT_THROW(source->copyInto(archive, adjust), Error);
    // A "Copy" failure strikes before the copy exists, so the adjustment has not run.
    EXPECT_EQ(adjusted, 0);
    Item::queueFailure(QStringLiteral("Move"));
    EXPECT_THROW(source->copyInto(archive, adjust), Error);
    // A "Move" failure strikes later, after the adjustment and before the write. The count goes
    // from 0 to 1.
    EXPECT_EQ(adjusted, 1);
    // A mail has no Start, so setting it throws inside the adjustment, and the error comes out
    // through copyInto.
    EXPECT_THROW(
        source->copyInto(archive, [](Item& copy) { copy.setProperty(QStringLiteral("Start"), QDateTime()); }), Error);
    EXPECT_EQ(archive->items()->count(), 0);
    EXPECT_EQ(inbox()->items()->count(), 1);

    // The queued failures are used up, and the adjustment may be left out: the copy is then stored
    // as it is.
    source->copyInto(archive);
    EXPECT_EQ(archive->items()->count(), 1);
    EXPECT_EQ(inbox()->items()->count(), 1);
}

TEST_F(ItemTest, moveWithinAStoreKeepsTheEntryID)
{
    const auto sub = inbox()->folders()->add(QStringLiteral("Sub"));
    auto item = newItem(inbox(), QStringLiteral("x"));
    const QString entry = item->entryID();
    item->setSubject(QStringLiteral("y"));
    // Nothing was saved after the subject changed. The move itself writes it, as the check in the
    // new folder shows.
    item->move(sub);
    // Unlike a move to another store, this one leaves the ID as it was, so IDs noted earlier still
    // find the item.
    EXPECT_EQ(item->entryID(), entry);
    EXPECT_EQ(sub->items()->item(1)->subject(), QStringLiteral("y"));
    EXPECT_EQ(inbox()->items()->count(), 0);
}

TEST_F(ItemTest, aMoveSetsTheModificationTimeAndKeepsWhatTheItemCarries)
{
    // Fault guarded: a move kept the modification time, so an item moved into a watched folder
    // was older than the folder's watermark and never filed.
    const auto sub = inbox()->folders()->add(QStringLiteral("Sub"));
    auto item = newItem(inbox(), QStringLiteral("x"));
    item->userProperties()->add(QStringLiteral("Stamp"), UserProperties::Number)->setValue(20200102030405.0);
    item->save();
    const QDateTime old(QDate(2020, 1, 2), QTime(3, 4, 5));
    // Both times go back to 2020, so even a coarse clock gives the move a later time.
    item->overrideTimes(old, old);

    item->move(sub);
    const auto moved = sub->items()->item(1);
    // The item read from the target folder has a new modification time, while its creation time
    // and stamp are as before.
    EXPECT_GT(moved->lastModificationTime(), old);
    EXPECT_EQ(moved->creationTime(), old);
    EXPECT_EQ(moved->userProperties()->find(QStringLiteral("Stamp"))->value().toDouble(), 20200102030405.0);
}

TEST_F(ItemTest, deleteRemovesForGood)
{
    auto item = newItem(inbox(), QStringLiteral("x"));
    // A user property gives the item something beyond its own row to delete.
    item->userProperties()->add(QStringLiteral("p"), UserProperties::Text);
    item->save();
    const QString entry = item->entryID();
    item->deleteItem();
    EXPECT_EQ(inbox()->items()->count(), 0);
    EXPECT_THROW(m_session->getItemFromID(entry), Error);
    // The reference itself is spent: even reading the subject throws, so it has to be read before
    // deleting if it is needed later.
    EXPECT_THROW(item->subject(), Error);
    EXPECT_THROW(item->save(), Error);
}

// A reference to an item that was deleted elsewhere must not bring it back on save or move.
TEST_F(ItemTest, anItemDeletedElsewhereStaysDeleted)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    auto item = newItem(inbox(), QStringLiteral("x"));
    // Deletes the item through a second reference. The first one knows nothing of it.
    m_session->getItemFromID(item->entryID())->deleteItem();
    // Changing the item in memory still works. The missing row is noticed when it comes to
    // writing.
    item->setSubject(QStringLiteral("y"));
    EXPECT_THROW(item->save(), Error);
    EXPECT_THROW(item->move(archive), Error);
    // The target folder is created without trouble. The throw expected here is that of the move.
    EXPECT_THROW(item->move(inbox()->folders()->add(QStringLiteral("Sub"))), Error);
    EXPECT_EQ(archive->items()->count(), 0);
    EXPECT_EQ(inbox()->items()->count(), 0);
    // Deleting twice is an error too, and does not pass silently.
    EXPECT_THROW(item->deleteItem(), Error);
}

// SQLite gives the row id of a deleted newest item to the next item inserted. A reference read
// before that deletion names the item it read: each of its writes fails, and the new item in its
// row keeps everything it had.
TEST_F(ItemTest, aWriteOfAnItemWhoseRowPassedToANewItemFailsAndLeavesTheNewItem)
{
    const auto contacts = m_session->getDefaultFolder(NameSpace::FolderContacts);
    const auto archive = attach(QStringLiteral("archive.pst"));
    const auto sub = contacts->folders()->add(QStringLiteral("Sub"), 10);
    QFile file(path(QStringLiteral("card.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("card");
    file.close();
    // Looks up the internal row number, which the items do not show, and gives 0 when the entry ID
    // is unknown.
    const auto rowOf = [&](const QString& entryID) {
        Store::Rows row
            = contacts->store()->select(QStringLiteral("SELECT id FROM items WHERE entry_id = ?"), { entryID });
        return row.next() ? row.value(0).toLongLong() : 0;
    };
    // Each row is a different way of writing through the stale reference, covering the item's row,
    // its properties, its attachments, its place and its times.
    const struct
    {
        const char* name;
        std::function<void(Item&)> write;
    } cases[] = {
        { "a save",
            [](Item& item) {
                item.setSubject(QStringLiteral("written"));
                item.save();
            } },
        { "a save of its stamp",
            [](Item& item) {
                item.userProperties()
                    ->add(QStringLiteral("Stamp"), UserProperties::Text)
                    ->setValue(QStringLiteral("x"));
                item.save();
            } },
        { "a save of its attachments",
            [&](Item& item) {
                item.attachments()->add(file.fileName());
                item.save();
            } },
        { "a move within its store", [&](Item& item) { item.move(sub); } },
        { "a move to another store", [&](Item& item) { item.move(archive); } },
        { "a deletion", [](Item& item) { item.deleteItem(); } },
        { "a deletion with others", [](Item& item) { Item::deleteItems({ item.shared_from_this() }); } },
        { "its times set",
            [](Item& item) {
                const QDateTime old(QDate(2020, 1, 2), QTime(3, 4, 5));
                item.overrideTimes(old, old);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Just added, this is the newest row of the store, and so the one whose number is given
        // out again.
        const QString readEntryID = newItem(contacts, QStringLiteral("read"))->entryID();
        const qint64 row = rowOf(readEntryID);
        // Read whole (user properties and attachments too), as a walk reads its page.
        const auto read = m_session->getItemFromID(readEntryID);
        // Deleted through another reference, so that the one read above still believes in its
        // item.
        m_session->getItemFromID(readEntryID)->deleteItem();
        auto newcomer = contacts->items()->add();
        newcomer->setSubject(QStringLiteral("new"));
        newcomer->userProperties()->add(QStringLiteral("Own"), UserProperties::Text)->setValue(QStringLiteral("kept"));
        newcomer->attachments()->add(file.fileName());
        newcomer->save();
        // The test rests on this: if the new item had got another row number, the writes below
        // would fail merely because there is no such row.
        ASSERT_EQ(rowOf(newcomer->entryID()), row);
        const QDateTime modified = newcomer->lastModificationTime();

        EXPECT_THROW(c.write(*read), Error);

        const auto stored = m_session->getItemFromID(newcomer->entryID());
        EXPECT_EQ(stored->subject(), QStringLiteral("new"));
        EXPECT_EQ(stored->lastModificationTime(), modified);
        EXPECT_EQ(stored->creationTime(), newcomer->creationTime());
        EXPECT_EQ(stored->parent()->entryID(), contacts->entryID());
        const auto properties = stored->userProperties();
        QStringList values;
        for (int i = 1; i <= properties->count(); ++i)
            values << properties->item(i)->value().toString();
        // One value and not two: the newcomer has neither lost its property nor gained the stamp
        // or an old one.
        EXPECT_EQ(values, QStringList { QStringLiteral("kept") });
        EXPECT_EQ(stored->attachments()->count(), 1);
        // Both targets of the moves have to be empty, so that the newcomer was not moved in place
        // of the old item.
        EXPECT_EQ(sub->items()->count(), 0);
        EXPECT_EQ(archive->items()->count(), 0);
        EXPECT_THROW(m_session->getItemFromID(readEntryID), Error);
        // Frees the row again, so that the next round begins with the same state.
        newcomer->deleteItem();
    }
}

// Another program (here another reference, read before) changed the item since it was read: a
// save or a move within the store of the stale item throws and leaves the change as it is.
TEST_F(ItemTest, aWriteOfAnItemChangedSinceItWasReadFailsAndKeepsTheChange)
{
    const auto contacts = m_session->getDefaultFolder(NameSpace::FolderContacts);
    const auto sub = contacts->folders()->add(QStringLiteral("Sub"), 10);
    const struct
    {
        const char* name;
        std::function<void(Item&)> write;
    } cases[] = {
        { "a save",
            [](Item& item) {
                item.setBody(QStringLiteral("stale"));
                item.save();
            } },
        { "a move within its store", [&](Item& item) { item.move(sub); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString entryID = newItem(contacts, QStringLiteral("read"))->entryID();
        // Two references read the same state. The save through the second one makes the first one
        // stale.
        const auto stale = m_session->getItemFromID(entryID);
        const auto other = m_session->getItemFromID(entryID);
        other->setSubject(QStringLiteral("changed"));
        other->save();

        // The refusal comes from the modification time: the row now has a later one than the item
        // remembers.
        EXPECT_THROW(c.write(*stale), Error);

        const auto stored = m_session->getItemFromID(entryID);
        EXPECT_EQ(stored->subject(), QStringLiteral("changed"));
        // The time is still that of the other save, so the refused write has not touched the row
        // at all.
        EXPECT_EQ(stored->lastModificationTime(), other->lastModificationTime());
        EXPECT_EQ(stored->parent()->entryID(), contacts->entryID());
        // The stale item still knows the time it read: read again, it saves.
        const auto again = m_session->getItemFromID(entryID);
        again->setBody(QStringLiteral("fresh"));
        EXPECT_NO_THROW(again->save());
        stored->deleteItem();
    }
}

// The marks the engine writes on an item it read: those user properties alone reach the row, and
// nothing read with them is written back over what another program changed since.
TEST_F(ItemTest, savingSomeUserPropertiesWritesThemAloneOverTheRowAsItIsNow)
{
    const auto contacts = m_session->getDefaultFolder(NameSpace::FolderContacts);
    const auto sub = contacts->folders()->add(QStringLiteral("Sub"), 10);
    QFile file(path(QStringLiteral("card.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("card");
    file.close();
    // Lists the properties as name=value in their order, so a single comparison covers names,
    // values and sequence.
    const auto propertiesOf = [](Item& item) {
        QStringList held;
        const auto properties = item.userProperties();
        for (int i = 1; i <= properties->count(); ++i)
            held << properties->item(i)->name() + QLatin1Char('=') + properties->item(i)->value().toString();
        return held;
    };
    // The first round has the row as it was read, the second has it changed and moved by another
    // reference in between.
    for (const bool changedMeanwhile : { false, true }) {
        SCOPED_TRACE(changedMeanwhile ? "changed since the read" : "unchanged since the read");
        const auto made = newItem(contacts, QStringLiteral("made"));
        made->userProperties()->add(QStringLiteral("Old"), UserProperties::Text)->setValue(QStringLiteral("old"));
        made->userProperties()->add(QStringLiteral("Own"), UserProperties::Text)->setValue(QStringLiteral("own"));
        made->attachments()->add(file.fileName());
        made->save();
        const auto read = m_session->getItemFromID(made->entryID());
        const QDateTime readTime = read->lastModificationTime();
        // Both collections are asked for now, so what this reference holds of them dates from
        // before the other one's change.
        read->userProperties()->count();
        read->attachments()->count();
        QDateTime otherTime = readTime;
        if (changedMeanwhile) {
            const auto other = m_session->getItemFromID(made->entryID());
            // The other reference changes the subject, adds a property, alters one that is about
            // to be removed, and moves the item. The move also writes the first three.
            other->setSubject(QStringLiteral("changed"));
            other->userProperties()->add(QStringLiteral("Theirs"), UserProperties::Text)->setValue(QStringLiteral("t"));
            other->userProperties()->find(QStringLiteral("Own"))->setValue(QStringLiteral("theirs"));
            other->move(sub);
            otherTime = other->lastModificationTime();
        }
        // The marks: one changed, one added, one taken off; another change stays unsaved.
        read->setBody(QStringLiteral("not to be saved"));
        read->userProperties()->find(QStringLiteral("Old"))->setValue(QStringLiteral("new"));
        read->userProperties()->add(QStringLiteral("Mark"), UserProperties::Number)->setValue(7);
        // Removal goes by position, starting at 1: Old is first and Own second, so this takes off
        // Own.
        read->userProperties()->remove(2);

        // Names listed but no longer on the item, like Own, are deleted from the row. The result
        // is true when the row had not changed since the read, and false when the marks were
        // written over a changed one.
        EXPECT_EQ(read->saveUserProperties({ QStringLiteral("Old"), QStringLiteral("Mark"), QStringLiteral("Own") }),
            !changedMeanwhile);

        const auto stored = m_session->getItemFromID(made->entryID());
        EXPECT_EQ(stored->subject(), QLatin1String(changedMeanwhile ? "changed" : "made"));
        // The body set above was not named, so it stays out of the row.
        EXPECT_EQ(stored->body(), made->body());
        EXPECT_EQ(stored->parent()->entryID(), (changedMeanwhile ? sub : contacts)->entryID());
        EXPECT_EQ(stored->attachments()->count(), 1);
        // Old keeps its place with the new value and Mark comes last. In the second round Theirs
        // survives because it was not named, while Own goes although the other reference had given
        // it a new value.
        EXPECT_EQ(propertiesOf(*stored),
            changedMeanwhile
                ? QStringList({ QStringLiteral("Old=new"), QStringLiteral("Theirs=t"), QStringLiteral("Mark=7") })
                : QStringList({ QStringLiteral("Old=new"), QStringLiteral("Mark=7") }));
        if (changedMeanwhile) {
            // The row keeps the other program's time; the item the time it read.
            EXPECT_EQ(stored->lastModificationTime(), otherTime);
            // Keeping the older time leaves this reference stale on purpose: a full save through
            // it would still be refused.
            EXPECT_EQ(read->lastModificationTime(), readTime);
        } else {
            // With nothing changed in between, the write counts as a normal one: the row gets a
            // later time and the item takes it over.
            EXPECT_GT(stored->lastModificationTime(), readTime);
            EXPECT_EQ(read->lastModificationTime(), stored->lastModificationTime());
        }
        stored->deleteItem();
        // Once the item is deleted there is no row to mark, and that throws instead of returning
        // false.
        EXPECT_THROW(read->saveUserProperties({ QStringLiteral("Old") }), Error);
    }
}

TEST_F(ItemTest, userPropertiesAddFindRemove)
{
    auto item = newItem(m_session->getDefaultFolder(NameSpace::FolderContacts), QStringLiteral("x"));
    auto properties = item->userProperties();
    properties->add(QStringLiteral("Text"), UserProperties::Text)->setValue(QStringLiteral("abc"));
    // Set from a text, the number property converts it and reads back as 12.5.
    properties->add(QStringLiteral("Number"), UserProperties::Number)->setValue(QStringLiteral("12.5"));
    // Adding a name that exists with the same type returns the existing property with its value.
    // It does not reset it.
    EXPECT_EQ(properties->add(QStringLiteral("Text"), UserProperties::Text)->value().toString(), QStringLiteral("abc"));
    // The same name with another type is refused, since an item cannot hold both.
    EXPECT_THROW(properties->add(QStringLiteral("Text"), UserProperties::Number), Error);
    EXPECT_THROW(properties->add(QStringLiteral("Date"), 5), Error);
    // A text that is not a number throws, and the value stays 12.5, as the stored one shows.
    EXPECT_THROW(properties->find(QStringLiteral("Number"))->setValue(QStringLiteral("twelve")), Error);
    item->save();

    const auto stored = m_session->getItemFromID(item->entryID())->userProperties();
    ASSERT_EQ(stored->count(), 2);
    EXPECT_EQ(stored->item(1)->name(), QStringLiteral("Text"));
    EXPECT_EQ(stored->find(QStringLiteral("Number"))->value().toDouble(), 12.5);
    // Names are matched with their letter case, so text does not find Text.
    EXPECT_FALSE(stored->find(QStringLiteral("text")));
    stored->remove(1);
    EXPECT_EQ(stored->count(), 1);
    // After the first one is removed, the next moves up to position 1.
    EXPECT_EQ(stored->item(1)->name(), QStringLiteral("Number"));
}

TEST_F(ItemTest, notesKeepTheirPropertiesInTheirOwnCollection)
{
    auto note = newItem(m_session->getDefaultFolder(NameSpace::FolderNotes), QStringLiteral("note"));
    // This collection is closed to notes, and says so by throwing. Code handling any kind has to
    // go through itemProperties.
    EXPECT_THROW(note->userProperties(), Error);
    note->itemProperties()->add(QStringLiteral("StowletID"), UserProperties::Text)->setValue(QStringLiteral("n1"));
    note->save();
    const auto stored = m_session->getItemFromID(note->entryID());
    EXPECT_EQ(stored->itemProperties()->find(QStringLiteral("StowletID"))->value().toString(), QStringLiteral("n1"));
    // Filters by name see these properties just as they see user properties.
    EXPECT_EQ(m_session->getDefaultFolder(NameSpace::FolderNotes)
                  ->items()
                  ->restrict(QStringLiteral("[StowletID] = 'n1'"))
                  ->count(),
        1);
}

TEST_F(ItemTest, appointmentRecurrencePattern)
{
    const auto calendar = m_session->getDefaultFolder(NameSpace::FolderCalendar);
    auto series = std::static_pointer_cast<AppointmentItem>(calendar->items()->add());
    series->setStart(QDateTime(QDate(2021, 3, 10), QTime(9, 0)));
    series->setEnd(QDateTime(QDate(2021, 3, 10), QTime(10, 0)));
    EXPECT_FALSE(series->isRecurring());
    EXPECT_EQ(series->recurrenceState(), 0);
    // Asking for the pattern is what turns the appointment into a series, so it must not be called
    // merely to look. The checks before and after show the change.
    auto pattern = series->getRecurrencePattern();
    EXPECT_TRUE(series->isRecurring());
    EXPECT_EQ(series->recurrenceState(), 1);
    EXPECT_TRUE(pattern->noEndDate());
    // The pattern starts at midnight of the appointment's day, while the times of day are taken
    // separately from its start and end.
    EXPECT_EQ(pattern->patternStartDate(), QDateTime(QDate(2021, 3, 10), QTime(0, 0)));
    EXPECT_EQ(pattern->startTime().time(), QTime(9, 0));
    EXPECT_EQ(pattern->endTime().time(), QTime(10, 0));
    pattern->setPatternEndDate(QDateTime(QDate(2021, 6, 30), QTime(0, 0)));
    // Setting an end date switches the open end off by itself.
    EXPECT_FALSE(pattern->noEndDate());
    series->save();
    // An ordinary appointment, so that both values of IsRecurring have one item to find.
    newItem(calendar, QStringLiteral("single"));

    const auto recurring = calendar->items()->restrict(QStringLiteral("[IsRecurring] = 'True'"));
    ASSERT_EQ(recurring->count(), 1);
    auto stored = std::static_pointer_cast<AppointmentItem>(recurring->item(1));
    const auto storedPattern = stored->getRecurrencePattern();
    // Read through a new object, so the pattern's end and times come from the store.
    EXPECT_EQ(storedPattern->patternEndDate(), QDateTime(QDate(2021, 6, 30), QTime(0, 0)));
    EXPECT_EQ(storedPattern->startTime().time(), QTime(9, 0));
    EXPECT_EQ(calendar->items()->restrict(QStringLiteral("[IsRecurring] = 'False'"))->count(), 1);
}

// A series without an end reads back without one, and holds what it held in memory: its pattern's
// end, the "none" date, was stored as 0 and read back as a date of 1970, so that the item's
// content digest changed between the item saved and the same item read again.
TEST_F(ItemTest, aSeriesWithoutAnEndReadsBackAsItWasSaved)
{
    const auto calendar = m_session->getDefaultFolder(NameSpace::FolderCalendar);
    const auto tasks = m_session->getDefaultFolder(NameSpace::FolderTasks);
    auto appointment = std::static_pointer_cast<AppointmentItem>(calendar->items()->add());
    appointment->setStart(QDateTime(QDate(2021, 3, 10), QTime(9, 0)));
    appointment->setEnd(QDateTime(QDate(2021, 3, 10), QTime(10, 0)));
    // The returned pattern is not needed. The call alone makes the appointment a series, without
    // an end.
    appointment->getRecurrencePattern();
    auto task = std::static_pointer_cast<TaskItem>(tasks->items()->add());
    task->setStartDate(QDateTime(QDate(2021, 1, 4), QTime(0, 0)));
    // Ended, then open again.
    task->getRecurrencePattern()->setPatternEndDate(QDateTime(QDate(2021, 6, 30), QTime(0, 0)));
    // Asking again gives the pattern already there, so this undoes the end date set just before.
    task->getRecurrencePattern()->setNoEndDate(true);
    // The two have different types, and a braced list needs a single one, hence the conversion to
    // the base pointer.
    for (const std::shared_ptr<Item>& item : { std::shared_ptr<Item>(appointment), std::shared_ptr<Item>(task) }) {
        SCOPED_TRACE(item->typeName().toStdString());
        item->save();
        const auto stored = m_session->getItemFromID(item->entryID());
        // The pattern is not reachable from Item, so the type name picks the cast.
        const auto pattern = item->typeName() == QLatin1String("TaskItem")
            ? std::static_pointer_cast<TaskItem>(stored)->getRecurrencePattern()
            : std::static_pointer_cast<AppointmentItem>(stored)->getRecurrencePattern();
        EXPECT_TRUE(pattern->noEndDate());
        // An open end has to read as the "none" date of 4501.
        EXPECT_EQ(pattern->patternEndDate(), QDateTime(QDate(4501, 1, 1), QTime(0, 0)));
        EXPECT_EQ(stored->contentDigest({}), item->contentDigest({}));
        // And so again once the item read back is saved.
        stored->setBody(QStringLiteral("saved again"));
        stored->save();
        // Compares a second round trip, as a value could also change on its way from the row back
        // into it.
        EXPECT_EQ(m_session->getItemFromID(item->entryID())->contentDigest({}), stored->contentDigest({}));
    }
}

// A copy of a complete recurring task loses its pattern; the source keeps it.
TEST_F(ItemTest, clearingATaskRecurrenceOnACopy)
{
    const auto tasks = m_session->getDefaultFolder(NameSpace::FolderTasks);
    auto task = std::static_pointer_cast<TaskItem>(tasks->items()->add());
    task->setStartDate(QDateTime(QDate(2021, 1, 4), QTime(0, 0)));
    task->setComplete(true);
    task->getRecurrencePattern()->setNoEndDate(true);
    task->save();

    auto copy = std::static_pointer_cast<TaskItem>(task->copy());
    copy->clearRecurrencePattern();
    // The pattern is gone from the copy at once, before the save.
    EXPECT_FALSE(copy->isRecurring());
    copy->save();
    EXPECT_TRUE(task->isRecurring());
    // Just the source is left as a series.
    EXPECT_EQ(tasks->items()->restrict(QStringLiteral("[IsRecurring] = 'True'"))->count(), 1);
    // Being complete is kept apart from the pattern, so clearing the one leaves the other on both
    // tasks.
    EXPECT_EQ(tasks->items()->restrict(QStringLiteral("[Complete] = 'True'"))->count(), 2);
    const auto pattern = task->getRecurrencePattern();
    // Clearing a second time does no harm, and does not reach the pattern held by the source.
    copy->clearRecurrencePattern();
    EXPECT_NO_THROW(pattern->noEndDate());
    task->clearRecurrencePattern();
    // The pattern object depends on its task: once that task drops the pattern, using the object
    // throws.
    EXPECT_THROW(pattern->noEndDate(), Error);
}

// The digest of what an item holds: the same for the item in memory after its save, as read back
// from its row and for its copy, whatever types its values were set with (numbers read back from
// the row as doubles, say); any change of what it holds changes it, a save alone does not. The
// comparison of two items' content value by value says what their digests say.
TEST_F(ItemTest, theContentDigestFollowsWhatTheItemHoldsAndNothingElse)
{
    QFile file(path(QStringLiteral("note.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("attached");
    file.close();
    const QDateTime at(QDate(2021, 3, 10), QTime(9, 0));
    struct Kind
    {
        int folder;
        std::function<void(Item&)> fill;
    };
    const Kind kinds[] = {
        { NameSpace::FolderCalendar,
            [&](Item& item) {
                auto& appointment = static_cast<AppointmentItem&>(item);
                appointment.setStart(at);
                appointment.setEnd(at.addSecs(3600));
                appointment.setReminderSet(true);
                appointment.setLocation(QStringLiteral("room"));
                appointment.getRecurrencePattern()->setPatternEndDate(at.addDays(30));
            } },
        { NameSpace::FolderTasks,
            [&](Item& item) {
                auto& task = static_cast<TaskItem&>(item);
                task.setDueDate(at);
                task.setComplete(true);
            } },
        { NameSpace::FolderContacts,
            [](Item& item) { item.setProperty(QStringLiteral("FullName"), QStringLiteral("A")); } },
        { NameSpace::FolderNotes, [](Item&) {} },
    };
    for (const Kind& kind : kinds) {
        const auto folder = m_session->getDefaultFolder(kind.folder);
        const auto item = folder->items()->add();
        SCOPED_TRACE(item->typeName().toStdString());
        item->setSubject(QStringLiteral("subject"));
        item->setBody(QStringLiteral("body"));
        item->setImportance(2);
        kind.fill(*item);
        item->itemProperties()->add(QStringLiteral("Text"), UserProperties::Text)->setValue(QStringLiteral("t"));
        // Set as an integer on purpose. The row gives back a double, and the digest has to treat 3
        // and 3.0 alike.
        item->itemProperties()->add(QStringLiteral("Number"), UserProperties::Number)->setValue(3);
        item->attachments()->add(file.fileName());
        item->save();
        const QByteArray digest = item->contentDigest({});
        EXPECT_EQ(digest.size(), 20);
        EXPECT_EQ(m_session->getItemFromID(item->entryID())->contentDigest({}), digest);
        EXPECT_EQ(item->copy()->contentDigest({}), digest);
        // The comparison is tried with an item read from the store on either side, and must agree
        // with the digests just checked.
        EXPECT_TRUE(m_session->getItemFromID(item->entryID())->sameContent(*item, {}));
        EXPECT_TRUE(item->copy()->sameContent(*m_session->getItemFromID(item->entryID()), {}));
        // A save with no change moves the modification time on, which must therefore play no part
        // in the digest.
        item->save();
        EXPECT_EQ(m_session->getItemFromID(item->entryID())->contentDigest({}), digest);

        // The changes are kept small to show how fine the comparison is: one trailing blank, one
        // letter in upper case, an added property that has no value yet, and a second attachment
        // of the same file.
        const struct
        {
            const char* change;
            std::function<void(Item&)> make;
        } changes[] = {
            { "body", [](Item& changed) { changed.setBody(QStringLiteral("body ")); } },
            { "subject", [](Item& changed) { changed.setSubject(QStringLiteral("Subject")); } },
            { "categories", [](Item& changed) { changed.setCategories(QStringLiteral("A")); } },
            { "importance", [](Item& changed) { changed.setImportance(1); } },
            { "user property",
                [](Item& changed) { changed.itemProperties()->find(QStringLiteral("Number"))->setValue(4); } },
            { "new user property",
                [](Item& changed) { changed.itemProperties()->add(QStringLiteral("More"), UserProperties::Text); } },
            { "attachment", [&](Item& changed) { changed.attachments()->add(file.fileName()); } },
        };
        for (const auto& change : changes) {
            SCOPED_TRACE(change.change);
            // Each change starts from a new copy, read back from the store, so they do not add up.
            const auto changed = m_session->getItemFromID(item->copy()->entryID());
            change.make(*changed);
            EXPECT_NE(changed->contentDigest({}), digest);
            EXPECT_FALSE(changed->sameContent(*item, {}));
            changed->save();
            // The difference has to outlast the save, so the check is repeated on the item read
            // again.
            EXPECT_NE(m_session->getItemFromID(changed->entryID())->contentDigest({}), digest);
            EXPECT_FALSE(m_session->getItemFromID(changed->entryID())->sameContent(*item, {}));
        }

        // What is left out plays no part: user properties and properties by name, and properties
        // by the start of their names.
        const auto other = item->copy();
        other->setBody(QStringLiteral("other"));
        other->itemProperties()->find(QStringLiteral("Text"))->setValue(QStringLiteral("other"));
        if (const auto appointment = std::dynamic_pointer_cast<AppointmentItem>(other))
            appointment->getRecurrencePattern()->setInterval(2);
        const QStringList text { QStringLiteral("Text") };
        // Body is a full name. The entry ending in a dot covers each property whose name begins
        // that way, here those of the pattern.
        const QStringList leftOut { QStringLiteral("Body"), QStringLiteral("Recurrence.") };
        // With all the differences left out, the two digests are equal.
        EXPECT_EQ(other->contentDigest(text, leftOut), item->contentDigest(text, leftOut));
        // Taking the user property back in is enough to tell them apart, and in the next check the
        // body is.
        EXPECT_NE(other->contentDigest({}, leftOut), item->contentDigest({}, leftOut));
        EXPECT_NE(other->contentDigest(text, { QStringLiteral("Recurrence.") }),
            item->contentDigest(text, { QStringLiteral("Recurrence.") }));
        EXPECT_TRUE(other->sameContent(*item, text, leftOut));
        EXPECT_FALSE(other->sameContent(*item, {}, leftOut));
        EXPECT_FALSE(other->sameContent(*item, text, { QStringLiteral("Recurrence.") }));
    }
}

// The categories are content by their names: the digest and the comparison value by value read them
// alike, spacing, order and empty pieces aside, letter case counting; a digest of a former form takes
// them as their text (the item's own, or the one given).
TEST_F(ItemTest, theDigestAndTheComparisonReadTheCategoriesByName)
{
    // The last column says whether the two texts name the same categories. Blanks around a name do
    // not count but a tab does, and a name given twice is not the same as once.
    const struct
    {
        QString one;
        QString other;
        bool same;
    } cases[] = {
        { QStringLiteral("Red, Green"), QStringLiteral("Green,Red"), true },
        { QStringLiteral("Red, Green"), QStringLiteral("  Red  ,  Green  "), true },
        { QStringLiteral("Red"), QStringLiteral("Red, "), true },
        { QString(), QStringLiteral(" , "), true },
        { QStringLiteral("Red, Green"), QStringLiteral("Red, green"), false },
        { QStringLiteral("Red, Green"), QStringLiteral("Red, Green, Green"), false },
        { QStringLiteral("Red"), QStringLiteral("\tRed"), false },
        { QStringLiteral("Red"), QString(), false },
    };
    const auto folder = m_session->getDefaultFolder(NameSpace::FolderContacts);
    const QStringList leftOut { QStringLiteral("CreationTime") };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.one.toStdString() + " | " + c.other.toStdString());
        const auto one = folder->items()->add();
        one->setCategories(c.one);
        one->save();
        const auto other = one->copy();
        other->setCategories(c.other);
        other->save();
        // Sameness and equal digests are checked against the same column, so the two ways of
        // comparing cannot drift apart.
        EXPECT_EQ(other->sameContent(*one, {}, leftOut), c.same);
        EXPECT_EQ(other->contentDigest({}, leftOut) == one->contentDigest({}, leftOut), c.same);
        for (const auto form : { Item::DigestForm::CategoriesAsText, Item::DigestForm::EmptyTextHeld }) {
            // Former digests take the text as written. The two texts differ in each row of the
            // table, so these digests differ even where the names agree.
            EXPECT_EQ(other->contentDigest({}, leftOut, form) == one->contentDigest({}, leftOut, form),
                c.one == c.other);
            // Given the text of the first item in place of its own, the second one yields the
            // first one's digest. A change of spelling alone can thus be recognised in a digest of
            // a former form.
            EXPECT_EQ(other->contentDigest({}, leftOut, form, c.one), one->contentDigest({}, leftOut, form));
        }
    }
    // Splits at commas, strips blanks but not the tab, drops the two empty pieces and keeps the
    // order.
    EXPECT_EQ(Item::categoryNames(QStringLiteral(" Red ,,\tGreen , S:Proj,")),
        (QStringList { QStringLiteral("Red"), QStringLiteral("\tGreen"), QStringLiteral("S:Proj") }));
}
