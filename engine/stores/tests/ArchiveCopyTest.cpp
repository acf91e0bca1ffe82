// Items filed and imported into a store: what the copy carries (identity, modification stamp,
// category, dates, reminder, flag, recurrence), what the source keeps, and that a road broken
// half-way leaves neither a stray copy nor a cleared flag behind.
#include "engine/stores/CopyContent.h"
#include "engine/stores/ItemMarks.h"
#include "engine/stores/tests/StoresFixture.h"
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/JournalItem.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/TaskItem.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"

using namespace qv;
using namespace qv::test;
using outlook::Item;
using outlook::NameSpace;

namespace {

const QString category = QStringLiteral("S:Test agent");

class ArchiveCopyTest : public StoresFixture
{
protected:
    void SetUp() override
    {
        StoresFixture::SetUp();
        period->agent = QStringLiteral("Test agent");
        owner = agentStore();
        store = yearStore(owner, 1, 2004);
    }

    // A saved source of the kind in the mailbox folder of that number, created and last modified
    // in 2004.
    std::shared_ptr<Item> source(const QString& typeName, int folder, const QString& subject = QStringLiteral("item"))
    {
        auto made = item(m_session->getDefaultFolder(folder), typeName, subject, local(2004, 5, 15, 10, 30, 5));
        made->overrideTimes(local(2004, 5, 15, 10, 30, 5), local(2004, 6, 1, 8, 0, 0));
        return made;
    }

    // The source as its store holds it now (unsaved changes of the reference left aside).
    std::shared_ptr<Item> stored(const std::shared_ptr<Item>& item)
    {
        return m_session->getItemFromID(item->entryID(), item->parent()->storeID());
    }

    // A source added to the store, then its file as a kill between the store's commit of its copy
    // and the mailbox's commit of its identity leaves it: without the identity, at the time it had
    // before the add. A body given is another program's edit since, which leaves that time.
    struct LostIdentity
    {
        std::shared_ptr<Item> item;
        // The store's items before the add, and the copy the add made with its identity.
        int archivedBefore = 0;
        std::shared_ptr<Item> copy;
        QVariant identity;
        // The source as its store holds it after the kill (and the edit).
        std::shared_ptr<Item> lost;
    };
    LostIdentity addedWithIdentityLost(const char* typeName, int folder, const QString& editedBody = {})
    {
        LostIdentity made;
        made.item = source(QLatin1String(typeName), folder);
        const QDateTime modified = stored(made.item)->lastModificationTime();
        made.archivedBefore = store->itemsCount();
        EXPECT_TRUE(store->AddGenericItem(made.item, category));
        made.copy = stored(archived().last());
        made.identity = mark(*made.copy, QStringLiteral("StowletID")).value_or(QVariant());
        const auto lost = stored(made.item);
        ItemMarks::removeIdentity(*lost);
        if (!editedBody.isEmpty())
            lost->setBody(editedBody);
        lost->save();
        lost->overrideTimes(lost->creationTime(), modified);
        made.lost = stored(made.item);
        return made;
    }

    QList<std::shared_ptr<Item>> archived()
    {
        QList<std::shared_ptr<Item>> copies;
        const auto items = store->folder()->items();
        for (const auto& copy : *items)
            copies << copy;
        return copies;
    }

    static std::optional<QVariant> mark(Item& item, const QString& name)
    {
        const auto property = ItemMarks::propertiesOf(item)->find(name);
        return property ? std::optional<QVariant>(property->value()) : std::nullopt;
    }
    static double stampOf(const QDateTime& modified)
    {
        return modified.toString(QStringLiteral("yyyyMMddhhmmss")).toDouble();
    }

    std::shared_ptr<AgentStore> owner;
    std::shared_ptr<Store> store;
};

struct Kind
{
    const char* typeName;
    int folder;
};

// Every kind the stamped add handles, from the folder it usually lives in.
const Kind stampedKinds[] = {
    { "ContactItem", NameSpace::FolderContacts },
    { "DistListItem", NameSpace::FolderContacts },
    { "PostItem", NameSpace::FolderInbox },
    { "AppointmentItem", NameSpace::FolderCalendar },
    { "TaskItem", NameSpace::FolderTasks },
    { "NoteItem", NameSpace::FolderNotes },
    { "JournalItem", NameSpace::FolderJournal },
    { "DocumentItem", NameSpace::FolderInbox },
};

TEST_F(ArchiveCopyTest, StampedAddsGiveTheSourceItsIdentityAndTheCopyStampAndCategory)
{
    for (const Kind& kind : stampedKinds) {
        SCOPED_TRACE(kind.typeName);
        const QString type = QLatin1String(kind.typeName);
        auto item = source(type, kind.folder, type + QStringLiteral(" subject"));
        if (auto appointment = std::dynamic_pointer_cast<outlook::AppointmentItem>(item)) {
            appointment->setStart(local(2004, 5, 20, 9));
            appointment->setEnd(local(2004, 5, 20, 10));
            appointment->setReminderSet(true);
            appointment->save();
        }
        const QString identity = *ItemMarks::identityOf(*item);
        const int before = item->parent()->items()->count();
        const int archivedBefore = store->itemsCount();

        EXPECT_TRUE(store->AddGenericItem(item, category));

        // The source got its identity and was saved (tasks too), nothing else of it changed.
        const auto source = stored(item);
        EXPECT_EQ(mark(*source, QStringLiteral("StowletID")), QVariant(identity));
        EXPECT_FALSE(mark(*source, QStringLiteral("StowletModStamp")));
        EXPECT_EQ(source->categories(), QString());
        EXPECT_EQ(source->subject(), type + QStringLiteral(" subject"));
        EXPECT_EQ(source->creationTime(), local(2004, 5, 15, 10, 30, 5));
        // No copy stayed beside the source, nor a leftover of the move.
        EXPECT_EQ(item->parent()->items()->count(), before);

        ASSERT_EQ(store->itemsCount(), archivedBefore + 1);
        const auto copy = stored(archived().last());
        EXPECT_EQ(copy->typeName(), type);
        EXPECT_EQ(mark(*copy, QStringLiteral("StowletID")), QVariant(identity));
        // The stamp is the source's last modification, taken after its save.
        EXPECT_EQ(mark(*copy, QStringLiteral("StowletModStamp")), QVariant(stampOf(source->lastModificationTime())));
        // Beside it the digest of what the copy holds of the source.
        EXPECT_EQ(mark(*copy, QStringLiteral("StowletModStampDigest")), QVariant(*CopyContent::digestOf(*source)));
        EXPECT_EQ(copy->categories(), category);
        EXPECT_EQ(copy->creationTime(), source->creationTime());
        if (type == QLatin1String("AppointmentItem")) {
            EXPECT_FALSE(std::static_pointer_cast<outlook::AppointmentItem>(copy)->reminderSet());
            EXPECT_TRUE(std::static_pointer_cast<outlook::AppointmentItem>(source)->reminderSet());
            EXPECT_EQ(std::static_pointer_cast<outlook::AppointmentItem>(copy)->start(), local(2004, 5, 20, 9));
        }
        // The next filing finds the copy through the identity the source now carries.
        EXPECT_EQ(store->FindGenericItem(source)->size(), 1);
    }
    EXPECT_TRUE(store->touched());
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(ArchiveCopyTest, AnExistingIdentityIsKeptAndTheSourceIsNotSaved)
{
    for (const QString& held : { QStringLiteral("kept-1"), QString() }) {
        auto item = source(QStringLiteral("ContactItem"), NameSpace::FolderContacts);
        ItemMarks::propertiesOf(*item)->add(QStringLiteral("StowletID"), outlook::UserProperties::Text)->setValue(held);
        item->save();
        const QDateTime modified = item->lastModificationTime();
        EXPECT_TRUE(store->AddContactItem(item, category));
        EXPECT_EQ(stored(item)->lastModificationTime(), modified);
        EXPECT_EQ(mark(*stored(item), QStringLiteral("StowletID")), QVariant(held));
        EXPECT_EQ(mark(*stored(archived().last()), QStringLiteral("StowletID")), QVariant(held));
    }
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(ArchiveCopyTest, ACarriedOverCopyGetsItsStampRecomputed)
{
    auto item = source(QStringLiteral("AppointmentItem"), NameSpace::FolderCalendar);
    ASSERT_TRUE(store->AddAppointmentItem(item, category));
    const auto first = stored(archived().last());
    first->overrideTimes(first->creationTime(), local(2005, 2, 3, 4, 5, 6));

    auto next = yearStore(owner, 2, 2005);
    EXPECT_TRUE(next->AddAppointmentItem(first, QString()));
    const auto carried = stored(next->folder()->items()->item(1));
    EXPECT_EQ(mark(*carried, QStringLiteral("StowletModStamp")), QVariant(stampOf(local(2005, 2, 3, 4, 5, 6))));
    EXPECT_EQ(mark(*carried, QStringLiteral("StowletID")), mark(*first, QStringLiteral("StowletID")));
    EXPECT_EQ(store->itemsCount(), 1);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(ArchiveCopyTest, PlainAddsCopyCategoriseAndMoveOnly)
{
    const char* plainKinds[] = { "MeetingItem", "ReportItem", "TaskRequestItem", "TaskRequestAcceptedItem",
        "TaskRequestDeclineItem", "TaskRequestUpdateItem" };
    for (const char* kind : plainKinds) {
        SCOPED_TRACE(kind);
        auto item = source(QLatin1String(kind), NameSpace::FolderInbox);
        const QDateTime modified = item->lastModificationTime();
        EXPECT_TRUE(store->AddGenericItem(item, category));
        EXPECT_EQ(stored(item)->lastModificationTime(), modified);
        EXPECT_FALSE(mark(*stored(item), QStringLiteral("StowletID")));
        const auto copy = stored(archived().last());
        EXPECT_EQ(copy->typeName(), QLatin1String(kind));
        EXPECT_EQ(copy->categories(), category);
        EXPECT_FALSE(mark(*copy, QStringLiteral("StowletID")));
        EXPECT_FALSE(mark(*copy, QStringLiteral("StowletModStamp")));
    }
    EXPECT_EQ(inbox()->items()->count(), 6);
    EXPECT_TRUE(store->touched());

    // A kind outside the table: nothing done, nothing logged.
    auto remote = source(QStringLiteral("RemoteItem"), NameSpace::FolderInbox);
    EXPECT_FALSE(store->AddGenericItem(remote, category));
    EXPECT_FALSE(store->ImportGenericItem(remote, category));
    EXPECT_EQ(store->itemsCount(), 6);
    EXPECT_TRUE(log->takeLines().isEmpty());

    // A typed add given another kind fails, logged.
    EXPECT_FALSE(store->AddContactItem(remote, category));
    EXPECT_EQ(log->takeLines().size(), 1);
}

TEST_F(ArchiveCopyTest, WithoutAFolderNothingIsDone)
{
    auto item = source(QStringLiteral("ContactItem"), NameSpace::FolderContacts);
    period->top = nullptr;
    EXPECT_FALSE(store->AddContactItem(item, category));
    EXPECT_FALSE(store->ImportContactItem(item, category));
    EXPECT_FALSE(mark(*stored(item), QStringLiteral("StowletID")));
    EXPECT_FALSE(store->touched());
    log->takeLines();
}

class MailCopyTest : public ArchiveCopyTest
{
protected:
    std::shared_ptr<outlook::MailItem> mail(int flag)
    {
        auto made
            = std::static_pointer_cast<outlook::MailItem>(source(QStringLiteral("MailItem"), NameSpace::FolderInbox));
        made->setReceivedTime(local(2004, 5, 15, 10, 30, 5));
        made->setFlagStatus(flag);
        if (flag != 0) {
            made->setFlagRequest(QStringLiteral("Follow up"));
            made->setFlagDueBy(local(2004, 7, 1, 12));
        }
        made->save();
        return made;
    }

    void expectFlagKept(const std::shared_ptr<outlook::MailItem>& item, int flag)
    {
        EXPECT_EQ(item->flagStatus(), flag);
        EXPECT_EQ(item->flagRequest(), QStringLiteral("Follow up"));
        EXPECT_EQ(item->flagDueBy(), local(2004, 7, 1, 12));
    }
};

TEST_F(MailCopyTest, AFlaggedMailIsCopiedUnflaggedAndKeepsItsFlag)
{
    for (const bool import : { true, false }) {
        SCOPED_TRACE(import ? "import" : "add");
        auto item = mail(2);
        const QDateTime modified = item->lastModificationTime();
        EXPECT_TRUE(import ? store->ImportMailItem(item, category) : store->AddMailItem(item, category));
        expectFlagKept(item, 2);
        // Neither the source nor the copy is stamped or saved by the add.
        EXPECT_EQ(stored(item)->lastModificationTime(), modified);
        expectFlagKept(std::static_pointer_cast<outlook::MailItem>(stored(item)), 2);
        const auto copy = std::static_pointer_cast<outlook::MailItem>(stored(archived().last()));
        EXPECT_EQ(copy->flagStatus(), 0);
        EXPECT_EQ(copy->categories(), category);
        EXPECT_FALSE(mark(*copy, QStringLiteral("StowletID")));
        EXPECT_FALSE(mark(*stored(item), QStringLiteral("StowletID")));
        EXPECT_EQ(store->touched(), !import);
    }
    EXPECT_EQ(inbox()->items()->count(), 2);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(MailCopyTest, TheCopyIsListedOnlyWhileTheSearchListIsThere)
{
    EXPECT_TRUE(store->AddMailItem(mail(0), category));
    EXPECT_FALSE(store->searchList());

    ASSERT_TRUE(store->BuildSearchList());
    EXPECT_TRUE(store->AddMailItem(mail(0), category));
    ASSERT_EQ(store->searchList()->size(), 2);
    EXPECT_EQ(store->searchList()->first().EntryID, archived().last()->entryID());
    // An import lists nothing.
    EXPECT_TRUE(store->ImportMailItem(mail(0), category));
    EXPECT_EQ(store->searchList()->size(), 2);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// An "Ink" message is not filed, in any letter case, and is reported as such (False); an import
// does not look at the message class.
TEST_F(MailCopyTest, AnInkMessageIsNotFiledAndSaysSo)
{
    for (const QString& messageClass :
        { QStringLiteral("IPM.Ink"), QStringLiteral("ipm.note.INK"), QStringLiteral("IPM.iNk.Sketch") }) {
        auto item = mail(0);
        item->setMessageClass(messageClass);
        item->save();
        EXPECT_FALSE(store->AddMailItem(item, category)) << messageClass.toStdString();
        EXPECT_FALSE(store->AddGenericItem(item, category));
    }
    EXPECT_EQ(store->itemsCount(), 0);
    EXPECT_FALSE(store->touched());
    EXPECT_TRUE(log->takeLines().isEmpty());

    auto ink = mail(0);
    ink->setMessageClass(QStringLiteral("IPM.Ink"));
    ink->save();
    EXPECT_TRUE(store->ImportMailItem(ink, category));
    EXPECT_EQ(store->itemsCount(), 1);
}

// A road broken between copy and move: the copy does not stay in the user's folder and the mail's
// flag is back on the source; the result is False and the failure logged.
TEST_F(MailCopyTest, AFailureBeforeTheMoveLeavesNoStrayCopyAndNoClearedFlag)
{
    struct Case
    {
        const char* name;
        std::function<bool(const std::shared_ptr<outlook::MailItem>&)> run;
    };
    const Case cases[] = {
        { "AddMailItem", [&](const auto& item) { return store->AddMailItem(item, category); } },
        { "ImportMailItem", [&](const auto& item) { return store->ImportMailItem(item, category); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = mail(2);
        Item::queueFailure(QStringLiteral("Move"));
        EXPECT_FALSE(c.run(item));
        expectFlagKept(item, 2);
        EXPECT_EQ(inbox()->items()->count(), 1);
        EXPECT_EQ(store->itemsCount(), 0);
        const QStringList lines = log->takeLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Stowlet Store.") + QLatin1String(c.name)));
        item->deleteItem();
    }
    EXPECT_FALSE(store->touched());
}

TEST_F(ArchiveCopyTest, AFailureBeforeTheMoveLeavesNoStrayCopy)
{
    for (const Kind& kind : stampedKinds) {
        SCOPED_TRACE(kind.typeName);
        auto item = source(QLatin1String(kind.typeName), kind.folder);
        const int before = item->parent()->items()->count();
        Item::queueFailure(QStringLiteral("Move"));
        EXPECT_FALSE(store->AddGenericItem(item, category));
        EXPECT_EQ(item->parent()->items()->count(), before);
        Item::queueFailure(QStringLiteral("Move"));
        EXPECT_FALSE(store->ImportGenericItem(item, category));
        EXPECT_EQ(item->parent()->items()->count(), before);
        const QStringList lines = log->takeLines();
        EXPECT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
        for (const QString& line : lines)
            EXPECT_TRUE(line.contains(QStringLiteral("Move failed"))) << line.toStdString();
    }
    EXPECT_EQ(store->itemsCount(), 0);
    EXPECT_FALSE(store->touched());

    // A failure after the move leaves the copy where it belongs, in the store.
    auto contact = source(QStringLiteral("ContactItem"), NameSpace::FolderContacts);
    ItemMarks::writeIdentity(*contact, QStringLiteral("held"));
    contact->save();
    const int before = contact->parent()->items()->count();
    Item::queueFailure(QStringLiteral("Save"));
    EXPECT_FALSE(store->AddContactItem(contact, category));
    EXPECT_EQ(store->itemsCount(), 1);
    EXPECT_EQ(contact->parent()->items()->count(), before);
    EXPECT_EQ(log->takeLines().size(), 1);
}

// A failed copy (the archive's disk full, its write refused) leaves the source as it was: no
// identity saved on it and its dates, which route it to its period, unchanged.
TEST_F(ArchiveCopyTest, AFailedCopyLeavesTheSourceAsItWas)
{
    for (const Kind& kind : stampedKinds) {
        SCOPED_TRACE(kind.typeName);
        auto item = source(QLatin1String(kind.typeName), kind.folder);
        const QDateTime modified = stored(item)->lastModificationTime();
        Item::queueFailure(QStringLiteral("Move"));
        EXPECT_FALSE(store->AddGenericItem(item, category));
        EXPECT_EQ(stored(item)->lastModificationTime(), modified);
        EXPECT_FALSE(mark(*stored(item), QStringLiteral("StowletID")));
        EXPECT_FALSE(mark(*item, QStringLiteral("StowletID")));
        EXPECT_EQ(log->takeLines().size(), 1);
    }
    EXPECT_EQ(store->itemsCount(), 0);
}

// The process ended after the store's commit of a copy and before the mailbox's commit of the
// source's identity: the source is as it was before the add, its copy in the store. The next add
// finds that copy by the source it records and gives the source its identity; no second copy.
TEST_F(ArchiveCopyTest, ACopyWhoseSourceNeverGotItsIdentityIsFoundAndNotMadeAgain)
{
    for (const Kind& kind : stampedKinds) {
        SCOPED_TRACE(kind.typeName);
        const LostIdentity added = addedWithIdentityLost(kind.typeName, kind.folder);
        ASSERT_FALSE(mark(*added.lost, QStringLiteral("StowletID")));

        EXPECT_TRUE(store->AddGenericItem(added.lost, category));
        EXPECT_EQ(store->itemsCount(), added.archivedBefore + 1);
        const auto source = stored(added.item);
        EXPECT_EQ(mark(*source, QStringLiteral("StowletID")), added.identity);
        // The copy stands for the source as it is now: a later filing takes it as a duplicate.
        const auto copy = stored(archived().last());
        EXPECT_EQ(mark(*copy, QStringLiteral("StowletModStamp")), QVariant(stampOf(source->lastModificationTime())));
        EXPECT_EQ(store->FindGenericItem(source)->size(), 1);
    }
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// The same lost commit, then another program's edit of the source that leaves it an earlier time
// than its copy's stamp (the time it had, as a clock behind this one's gives it): the copy holds
// what the source held before the edit, so it is not taken for the source's current copy whatever
// the times say. It stays, as the source's earlier version, and the source is copied anew under
// the same identity.
TEST_F(ArchiveCopyTest, ACopyMadeBeforeAnEditOfItsSourceIsNotTakenForItsCurrentCopy)
{
    const QString edited = QStringLiteral("edited after the lost commit");
    for (const Kind& kind : stampedKinds) {
        SCOPED_TRACE(kind.typeName);
        const LostIdentity added = addedWithIdentityLost(kind.typeName, kind.folder, edited);
        const QVariant earlierStamp = *mark(*added.copy, QStringLiteral("StowletModStamp"));

        EXPECT_TRUE(store->AddGenericItem(added.lost, category));
        ASSERT_EQ(store->itemsCount(), added.archivedBefore + 2);
        const auto source = stored(added.item);
        EXPECT_EQ(mark(*source, QStringLiteral("StowletID")), added.identity);
        const auto copy = stored(archived().last());
        EXPECT_EQ(copy->body(), edited);
        EXPECT_EQ(mark(*copy, QStringLiteral("StowletModStamp")), QVariant(stampOf(source->lastModificationTime())));
        // The earlier copy stays as it was.
        EXPECT_EQ(stored(added.copy)->body(), added.copy->body());
        EXPECT_EQ(mark(*stored(added.copy), QStringLiteral("StowletModStamp")), earlierStamp);
    }
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// An import under way (the engine's import run) copies an item into a store once, however often it
// is offered again after a stop; a later import of the same folder, and an automation client's own
// import call, copy it again.
TEST_F(ArchiveCopyTest, AnImportUnderWayCopiesEachItemOnce)
{
    auto item = source(QStringLiteral("ContactItem"), NameSpace::FolderContacts);
    auto note = source(QStringLiteral("NoteItem"), NameSpace::FolderNotes);
    const auto importUnderWay = [&](const QString& import) {
        FilingContext filing = store->model().filingContext();
        filing.setImport(import);
        return filing;
    };
    const FilingContext run = importUnderWay(QStringLiteral("46000.5"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_TRUE(store->model().importGeneric(item, category, run));
        EXPECT_TRUE(store->model().importGeneric(note, category, run));
        // A client's own call while the import runs is no part of it.
        if (attempt == 0) {
            EXPECT_TRUE(store->ImportGenericItem(note, category));
        }
    }
    EXPECT_EQ(store->itemsCount(), 3);

    const FilingContext later = importUnderWay(QStringLiteral("46001.5"));
    EXPECT_TRUE(store->model().importGeneric(item, category, later));
    EXPECT_TRUE(store->model().importGeneric(item, category, later));
    EXPECT_EQ(store->itemsCount(), 4);
    EXPECT_TRUE(store->ImportGenericItem(item, category));
    EXPECT_EQ(store->itemsCount(), 5);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(ArchiveCopyTest, ACompletedRecurringTaskIsCopiedWithoutItsSeries)
{
    struct Case
    {
        bool complete;
        bool recurring;
    };
    const Case cases[] = { { true, true }, { true, false }, { false, true }, { false, false } };
    for (const bool import : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                << (import ? "import" : "add") << " complete " << c.complete << " recurring " << c.recurring);
            auto task = std::static_pointer_cast<outlook::TaskItem>(
                source(QStringLiteral("TaskItem"), NameSpace::FolderTasks));
            task->setDueDate(local(2004, 5, 20));
            task->setComplete(c.complete);
            if (c.recurring)
                task->getRecurrencePattern()->setPatternEndDate(local(2004, 9, 1));
            task->save();
            EXPECT_TRUE(import ? store->ImportTaskItem(task, category) : store->AddTaskItem(task, category));
            const auto copy = std::static_pointer_cast<outlook::TaskItem>(stored(archived().last()));
            EXPECT_EQ(copy->isRecurring(), c.recurring && !c.complete);
            EXPECT_EQ(std::static_pointer_cast<outlook::TaskItem>(stored(task))->isRecurring(), c.recurring);
        }
    }
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// A move inside one store keeps the entry identifier: what the note's former identifiers name
// afterwards is the archived copy itself, which must not be taken for a leftover.
TEST_F(ArchiveCopyTest, ANoteMovedInsideItsOwnStoreIsNotDeletedAsALeftover)
{
    period->top
        = m_session->getDefaultFolder(NameSpace::FolderInbox)->parent()->folders()->add(QStringLiteral("Archive"), 6);
    auto sameStore = yearStore(agentStore(), 2, 2004);
    for (const bool import : { false, true }) {
        auto note = source(QStringLiteral("NoteItem"), NameSpace::FolderNotes);
        EXPECT_TRUE(import ? sameStore->ImportNoteItem(note, category) : sameStore->AddNoteItem(note, category));
        EXPECT_EQ(note->parent()->items()->count(), 1);
        note->deleteItem();
    }
    EXPECT_EQ(sameStore->itemsCount(), 2);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(ArchiveCopyTest, ImportsCarryNoStampsAndFollowTheirOwnOrder)
{
    const Kind kinds[] = {
        { "ContactItem", NameSpace::FolderContacts },
        { "DistListItem", NameSpace::FolderContacts },
        { "PostItem", NameSpace::FolderInbox },
        { "AppointmentItem", NameSpace::FolderCalendar },
        { "TaskItem", NameSpace::FolderTasks },
        { "NoteItem", NameSpace::FolderNotes },
        { "JournalItem", NameSpace::FolderJournal },
        { "DocumentItem", NameSpace::FolderInbox },
        { "ReportItem", NameSpace::FolderInbox },
        { "MeetingItem", NameSpace::FolderInbox },
        { "TaskRequestItem", NameSpace::FolderInbox },
        { "TaskRequestAcceptedItem", NameSpace::FolderInbox },
        { "TaskRequestDeclineItem", NameSpace::FolderInbox },
        { "TaskRequestUpdateItem", NameSpace::FolderInbox },
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.typeName);
        const QString type = QLatin1String(kind.typeName);
        auto item = source(type, kind.folder);
        if (auto appointment = std::dynamic_pointer_cast<outlook::AppointmentItem>(item)) {
            appointment->setReminderSet(true);
            appointment->save();
        }
        const QDateTime modified = item->lastModificationTime();
        const int before = item->parent()->items()->count();
        EXPECT_TRUE(store->ImportGenericItem(item, category));

        // The source is left as it was.
        EXPECT_EQ(stored(item)->lastModificationTime(), modified);
        EXPECT_FALSE(mark(*stored(item), QStringLiteral("StowletID")));
        EXPECT_EQ(item->parent()->items()->count(), before);

        const auto copy = stored(archived().last());
        EXPECT_EQ(copy->typeName(), type);
        EXPECT_FALSE(mark(*copy, QStringLiteral("StowletID")));
        EXPECT_FALSE(mark(*copy, QStringLiteral("StowletModStamp")));
        EXPECT_EQ(copy->creationTime(), item->creationTime());
        // Tasks, notes and reports get it after the move, and keep it.
        EXPECT_EQ(copy->categories(), category);
        if (type == QLatin1String("AppointmentItem")) {
            EXPECT_FALSE(std::static_pointer_cast<outlook::AppointmentItem>(copy)->reminderSet());
        }
    }
    EXPECT_EQ(store->itemsCount(), 14);
    // An import alone leaves the store untouched.
    EXPECT_FALSE(store->touched());
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// The dates a copy could lose on its way: whether added or imported, the copy carries the
// source's own.
TEST_F(ArchiveCopyTest, TheCopyKeepsTheSourcesDates)
{
    struct Case
    {
        const char* typeName;
        int folder;
        std::function<void(Item&)> date;
        std::function<QList<QDateTime>(Item&)> dates;
    };
    const QDateTime first = local(2004, 5, 20, 9, 15, 7);
    const QDateTime second = local(2004, 5, 27, 17, 45, 59);
    const Case cases[] = {
        { "MailItem", NameSpace::FolderInbox,
            [&](Item& item) { static_cast<outlook::MailItem&>(item).setReceivedTime(first); },
            [](Item& item) { return QList<QDateTime> { static_cast<outlook::MailItem&>(item).receivedTime() }; } },
        { "TaskItem", NameSpace::FolderTasks,
            [&](Item& item) {
                auto& task = static_cast<outlook::TaskItem&>(item);
                task.setStartDate(first);
                task.setDueDate(second);
            },
            [](Item& item) {
                auto& task = static_cast<outlook::TaskItem&>(item);
                return QList<QDateTime> { task.startDate(), task.dueDate() };
            } },
        { "JournalItem", NameSpace::FolderJournal,
            [&](Item& item) {
                auto& journal = static_cast<outlook::JournalItem&>(item);
                journal.setStart(first);
                journal.setEnd(second);
            },
            [](Item& item) {
                auto& journal = static_cast<outlook::JournalItem&>(item);
                return QList<QDateTime> { journal.start(), journal.end() };
            } },
        { "AppointmentItem", NameSpace::FolderCalendar,
            [&](Item& item) {
                auto& appointment = static_cast<outlook::AppointmentItem&>(item);
                appointment.setStart(first);
                appointment.setEnd(second);
            },
            [](Item& item) {
                auto& appointment = static_cast<outlook::AppointmentItem&>(item);
                return QList<QDateTime> { appointment.start(), appointment.end() };
            } },
    };
    for (const bool import : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (import ? "import " : "add ") << c.typeName);
            auto item = source(QLatin1String(c.typeName), c.folder);
            c.date(*item);
            item->save();
            const QList<QDateTime> expected = c.dates(*stored(item));
            ASSERT_EQ(expected.first(), first);
            EXPECT_TRUE(import ? store->ImportGenericItem(item, category) : store->AddGenericItem(item, category));
            const auto copy = stored(archived().last());
            EXPECT_EQ(c.dates(*copy), expected);
            EXPECT_EQ(copy->creationTime(), item->creationTime());
        }
    }
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// A source that already carries an identity keeps it, and so does its imported copy.
TEST_F(ArchiveCopyTest, AnImportLeavesAnIdentityAsItFindsIt)
{
    auto item = source(QStringLiteral("ContactItem"), NameSpace::FolderContacts);
    ItemMarks::writeIdentity(*item, QStringLiteral("held"));
    item->save();
    EXPECT_TRUE(store->ImportContactItem(item, category));
    EXPECT_EQ(mark(*stored(item), QStringLiteral("StowletID")), QVariant(QStringLiteral("held")));
    EXPECT_EQ(mark(*stored(archived().last()), QStringLiteral("StowletID")), QVariant(QStringLiteral("held")));
    EXPECT_FALSE(mark(*stored(archived().last()), QStringLiteral("StowletModStamp")));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

} // namespace
