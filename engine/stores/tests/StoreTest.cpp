// One dated store below an agent store: its keys and what reading them creates, its folder found,
// made and renamed, its watermark, the identity and stamp fields of its folder, the marks on
// archived copies, and finding the archived copies of items by identity, by type, creation time and
// subject, and of mail through the search list.
#include "engine/core/OutlookItemVariant.h"
#include "engine/stores/ItemMarks.h"
#include "engine/stores/tests/StoresFixture.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/Attachments.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/TaskItem.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"

#include <QFile>

#include <optional>

using namespace qv;
using namespace qv::test;
using outlook::Item;

namespace {

QStringList entryIDs(const Store::Found& found)
{
    QStringList ids;
    if (found) {
        for (const auto& item : *found)
            ids << item->entryID();
    }
    return ids;
}

class StoreTest : public StoresFixture
{
protected:
    void SetUp() override
    {
        StoresFixture::SetUp();
        owner = agentStore();
        store = yearStore(owner, 1, 2004);
    }

    std::shared_ptr<outlook::Item> withIdentity(
        const QString& subject, const QString& identity, const QString& typeName = QStringLiteral("ContactItem"))
    {
        auto made = item(m_session->getDefaultFolder(outlook::NameSpace::FolderContacts), typeName, subject,
            local(2004, 5, 15, 10, 30, 5));
        ItemMarks::writeIdentity(*made, identity);
        made->save();
        return made;
    }

    std::shared_ptr<AgentStore> owner;
    std::shared_ptr<Store> store;
};

TEST_F(StoreTest, KeysAreMadeOrLeftAsEachIsRead)
{
    auto fresh = std::make_shared<Store>();
    fresh->setParent(owner);
    fresh->setMyRoot(agentStoreKey + QStringLiteral(".Stores.12"));
    EXPECT_EQ(fresh->index(), 12);
    EXPECT_TRUE(entry(QStringLiteral("Stores.12")));

    // The span is only read: a missing end reads as the zero date and stays missing.
    EXPECT_EQ(fresh->firstEntry(), AutomationDate {});
    EXPECT_EQ(fresh->lastEntry(), AutomationDate {});
    EXPECT_FALSE(entry(QStringLiteral("Stores.12.FirstEntry")));
    EXPECT_FALSE(entry(QStringLiteral("Stores.12.LastEntry")));
    // The template is made empty, the watermark holding 0.
    EXPECT_EQ(fresh->folderFormat(), QString());
    EXPECT_EQ(entry(QStringLiteral("Stores.12.FolderFormat")).ContentType(), QStringLiteral("Empty"));
    EXPECT_EQ(fresh->fileWatermark(), AutomationDate {});
    EXPECT_EQ(entry(QStringLiteral("Stores.12.FileWatermark")).ContentType(), QStringLiteral("Integer"));

    fresh->setFirstEntry(at(2004, 1, 1));
    EXPECT_EQ(entry(QStringLiteral("Stores.12.FirstEntry")).ContentType(), QStringLiteral("Date"));
    EXPECT_EQ(fresh->firstEntry(), at(2004, 1, 1));
    // A template stored while there is none leaves the folder alone, even one that names nothing.
    fresh->setFolderFormat(QStringLiteral("no date"));
    EXPECT_EQ(fresh->folderFormat(), QStringLiteral("no date"));
    EXPECT_EQ(owner->folder()->folders()->count(), 0);
    EXPECT_TRUE(log->takeLines().isEmpty());

    // Without a number there is none, logged.
    Store unnumbered;
    EXPECT_EQ(unnumbered.index(), 0);
    EXPECT_FALSE(log->takeLines().isEmpty());
}

TEST_F(StoreTest, TheFolderIsFoundByItsExactNameOrMadeOfTheAgentsKind)
{
    const auto made = store->folder();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), QStringLiteral("2004"));
    EXPECT_EQ(made->parent()->name(), QStringLiteral("Contacts agent"));
    EXPECT_EQ(made->defaultItemType(), outlook::Folder::ContactItems);
    EXPECT_EQ(store->folder()->entryID(), made->entryID());
    EXPECT_EQ(owner->folder()->folders()->count(), 1);
    EXPECT_EQ(store->itemsCount(), 0);

    // A folder whose name differs in letter case only is not the store's; the add is refused.
    owner->folder()->folders()->add(QStringLiteral("y2005"), 10);
    auto other = std::make_shared<Store>();
    other->setParent(owner);
    other->setMyRoot(agentStoreKey + QStringLiteral(".Stores.2"));
    other->setFirstEntry(at(2005, 1, 1));
    other->setLastEntry(at(2005, 12, 31, 23, 59, 59));
    other->setFolderFormat(QStringLiteral("Y'@yyyy'"));
    EXPECT_FALSE(other->folder());
    EXPECT_EQ(log->takeLines().size(), 1);

    // Without the period store's folder there is none below it either.
    period->top = nullptr;
    EXPECT_FALSE(store->folder());
    EXPECT_EQ(log->takeLines(),
        QStringList({ QStringLiteral("Stowlet AgentStore.Folder: Unable to get parent Folder (0)"),
            QStringLiteral("Stowlet Store.Folder: Unable to get parent Folder (0)") }));
}

TEST_F(StoreTest, ANewTemplateRenamesTheFolderFirst)
{
    const QString id = store->folder()->entryID();
    store->setFolderFormat(QStringLiteral("Archive '@yyyy'-'$yy'"));
    EXPECT_EQ(store->folderName(), QStringLiteral("Archive 2004-04"));
    EXPECT_EQ(store->folder()->entryID(), id);
    EXPECT_EQ(store->folder()->name(), QStringLiteral("Archive 2004-04"));

    // A template that names nothing changes neither the folder nor the template.
    store->setFolderFormat(QStringLiteral("Archive"));
    EXPECT_EQ(log->takeLines(),
        QStringList(
            { QStringLiteral("Stowlet Store.FolderFormat: Unable to create valid new Period Folder Name (0)") }));
    EXPECT_EQ(store->folderFormat(), QStringLiteral("Archive '@yyyy'-'$yy'"));
    EXPECT_EQ(store->folder()->entryID(), id);

    // A store whose folder is not there yet makes it under the old name, then renames it.
    auto later = yearStore(owner, 2, 2006);
    later->setFolderFormat(QStringLiteral("Y'@yyyy'"));
    EXPECT_EQ(later->folder()->name(), QStringLiteral("Y2006"));
    EXPECT_EQ(owner->folder()->folders()->count(), 2);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(StoreTest, TheWatermarkIsRecomputedOnlyOnceItemsWereAdded)
{
    const auto folder = store->folder();
    item(folder, QStringLiteral("ContactItem"), QStringLiteral("a"), local(2004, 3, 1, 8));
    item(folder, QStringLiteral("ContactItem"), QStringLiteral("b"), local(2004, 6, 1, 9));
    item(folder, QStringLiteral("ContactItem"), QStringLiteral("c"), local(2004, 2, 1, 7));

    EXPECT_TRUE(store->ResetWatermark());
    EXPECT_FALSE(entry(QStringLiteral("Stores.1.FileWatermark")));
    store->markTouched();
    EXPECT_TRUE(store->ResetWatermark());
    EXPECT_EQ(store->fileWatermark(), at(2004, 6, 1, 9, 1, 0));
    EXPECT_EQ(entry(QStringLiteral("Stores.1.FileWatermark")).ContentType(), QStringLiteral("Date"));

    // The item cache is taken once; a refresh replaces it and records the count.
    const auto cached = store->items();
    EXPECT_EQ(store->items(), cached);
    store->RefreshItemsCache();
    EXPECT_NE(store->items(), cached);
    EXPECT_EQ(entry(QStringLiteral("Stores.1.ItemsCount")).GetContent().toInt(), 3);
    EXPECT_EQ(store->itemsCount(), 3);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(StoreTest, FolderFieldsAreDefinedThroughAThrowAwayItem)
{
    const QMap<QString, int> fields = { { QStringLiteral("StowletID"), outlook::UserProperties::Text },
        { QStringLiteral("StowletModStamp"), outlook::UserProperties::Number } };
    EXPECT_TRUE(store->CreateUserProperties());
    EXPECT_EQ(store->folder()->userFields(), fields);
    EXPECT_EQ(store->itemsCount(), 0);

    // In a mail folder the fields are defined through a post.
    period->agentType = QStringLiteral("Mail and Post");
    auto mail = yearStore(owner, 2, 2005);
    ASSERT_EQ(mail->folder()->defaultItemType(), outlook::Folder::MailItems);
    EXPECT_TRUE(mail->CreateUserProperties());
    EXPECT_EQ(mail->folder()->userFields(), fields);
    EXPECT_EQ(mail->itemsCount(), 0);
    EXPECT_TRUE(log->takeLines().isEmpty());

    // The throw-away item is never written: nothing is left in the folder even when the engine
    // stops half-way (here, a delete that would fail).
    period->agentType = QStringLiteral("Contacts");
    outlook::Item::queueFailure(QStringLiteral("Delete"));
    auto stopped = yearStore(owner, 4, 2007);
    EXPECT_TRUE(stopped->CreateUserProperties());
    EXPECT_EQ(stopped->folder()->userFields(), fields);
    EXPECT_EQ(stopped->itemsCount(), 0);
    outlook::Item::clearFailures();
    EXPECT_TRUE(log->takeLines().isEmpty());

    // When defining them fails, the throw-away item still goes.
    EngineProcessValues::setIdentityPropertyName(QString());
    auto failing = yearStore(owner, 3, 2006);
    EXPECT_FALSE(failing->CreateUserProperties());
    EXPECT_EQ(failing->itemsCount(), 0);
    EXPECT_TRUE(failing->folder()->userFields().isEmpty());
    EXPECT_EQ(log->takeLines().size(), 1);
}

TEST_F(StoreTest, CopiesCarryTheIdentityTheStampAndTheCategory)
{
    const auto contacts = m_session->getDefaultFolder(outlook::NameSpace::FolderContacts);
    auto source = item(contacts, QStringLiteral("ContactItem"), QStringLiteral("abc"), local(2004, 5, 15, 10, 30, 5));
    const QString identity = store->GetStowletID(source);
    EXPECT_EQ(identity, QStringLiteral("20040515103005294"));
    ItemMarks::writeIdentity(*source, identity);
    source->save();

    auto copy = source->copy();
    const AutomationDate modified = *AutomationDateTime::fromDateTime(source->lastModificationTime());
    ItemMarks::writeModStamp(*copy, *ItemMarks::modStamp(modified, EngineProcessValues::modStampFormat()));
    EXPECT_TRUE(store->AddCategory(copy, QStringLiteral("S:Contacts agent")));
    EXPECT_TRUE(copy->isDirty());
    copy->move(store->folder());

    const auto archived = store->folder()->items()->item(1);
    EXPECT_EQ(archived->userProperties()->find(QStringLiteral("StowletID"))->value().toString(), identity);
    const auto stamp = archived->userProperties()->find(QStringLiteral("StowletModStamp"));
    EXPECT_EQ(stamp->type(), outlook::UserProperties::Number);
    EXPECT_EQ(stamp->value().toDouble(),
        source->lastModificationTime().toString(QStringLiteral("yyyyMMddhhmmss")).toDouble());
    EXPECT_EQ(archived->categories(), QStringLiteral("S:Contacts agent"));

    // A category already there stays once; another is appended.
    EXPECT_TRUE(store->AddCategory(archived, QStringLiteral("S:Contacts agent")));
    EXPECT_EQ(archived->categories(), QStringLiteral("S:Contacts agent"));
    EXPECT_TRUE(store->CategoryPresent(archived, QStringLiteral("S:Contacts agent")));
    EXPECT_TRUE(store->AddCategory(archived, QStringLiteral("S:contacts agent")));
    EXPECT_EQ(archived->categories(), QStringLiteral("S:Contacts agent, S:contacts agent"));
    EXPECT_TRUE(log->takeLines().isEmpty());

    // No identity for an over-long subject: empty text, logged, and never stored.
    auto longSubject
        = item(contacts, QStringLiteral("ContactItem"), QString(32767, QLatin1Char('x')), local(2004, 1, 1));
    EXPECT_EQ(store->GetStowletID(longSubject), QString());
    EXPECT_EQ(log->takeLines().size(), 1);
    EXPECT_THROW(ItemMarks::writeIdentity(*longSubject, QString()), outlook::Error);
    EXPECT_FALSE(longSubject->userProperties()->find(QStringLiteral("StowletID")));
}

TEST_F(StoreTest, IdentityFindsReturnExactlyTheItemsOwnCopies)
{
    const QStringList identities = {
        QStringLiteral("20040515103005294"),
        QStringLiteral("2004' OR '1'='1"),
        QStringLiteral("[StowletID] = '20040515103005294'"),
        QStringLiteral("a] <> 'b"),
        QStringLiteral("''"),
        QStringLiteral("%1 And [Subject] = 'x'"),
    };
    QList<std::shared_ptr<Item>> sources;
    QList<QStringList> copies;
    for (const QString& identity : identities) {
        auto source = withIdentity(identity, identity);
        sources << source;
        copies << QStringList({ archive(source, *store)->entryID() });
    }
    // Two copies of one item are both found, in the folder's order.
    copies[2] << archive(sources[2], *store)->entryID();
    // A post that carries a contact's identity is not a copy of the contact.
    archive(withIdentity(QStringLiteral("post"), identities[0], QStringLiteral("PostItem")), *store);
    // A copy stamped with an empty identity, which an empty identity must not find.
    auto blank = item(m_session->getDefaultFolder(outlook::NameSpace::FolderContacts), QStringLiteral("ContactItem"),
        QStringLiteral("blank"), local(2004, 5, 15));
    blank->userProperties()->add(QStringLiteral("StowletID"), outlook::UserProperties::Text)->setValue(QString());
    blank->save();
    archive(blank, *store);
    log->takeLines();

    for (int i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(entryIDs(store->FindContactItem(sources[i])), copies[i]) << identities[i].toStdString();
        EXPECT_EQ(entryIDs(store->FindGenericItem(sources[i])), copies[i]) << identities[i].toStdString();
    }
    // Nor is it found for the contact: its identity was stamped on another item.
    EXPECT_EQ(store->FindPostItem(sources[0])->size(), 0);
    EXPECT_TRUE(log->takeLines().isEmpty());

    // Without an identity, or with an empty one (logged), nothing is archived here.
    auto unfiled = item(m_session->getDefaultFolder(outlook::NameSpace::FolderContacts), QStringLiteral("ContactItem"),
        QStringLiteral("unfiled"), local(2004, 5, 15));
    const Store::Found none = store->FindContactItem(unfiled);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    EXPECT_TRUE(log->takeLines().isEmpty());
    const Store::Found forBlank = store->FindContactItem(blank);
    ASSERT_TRUE(forBlank);
    EXPECT_TRUE(forBlank->isEmpty());
    EXPECT_EQ(log->takeLines(),
        QStringList({ QStringLiteral(
            "Stowlet Store.FindContactItem: Empty item identity, no archived copy looked up: blank (0)") }));

    // A type outside the table gives no list, unlogged.
    EXPECT_FALSE(store->FindGenericItem(Item::create(QStringLiteral("RemoteItem"))));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(StoreTest, NotesKeepTheirIdentityAmongTheirOwnProperties)
{
    auto note = item(m_session->getDefaultFolder(outlook::NameSpace::FolderNotes), QStringLiteral("NoteItem"),
        QStringLiteral("note"), local(2004, 5, 15));
    ItemMarks::writeIdentity(*note, QStringLiteral("N'1"));
    note->save();
    const QString copy = archive(note, *store)->entryID();
    EXPECT_EQ(entryIDs(store->FindGenericItem(note)), QStringList({ copy }));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(StoreTest, FindObjectMatchesTypeCreationTimeAndSubject)
{
    const QDateTime created = local(2004, 5, 15, 10, 30, 5);
    const auto looked = item(m_session->getDefaultFolder(outlook::NameSpace::FolderInbox),
        QStringLiteral("TaskRequestItem"), QStringLiteral("Plan"), created);
    const Store::Found empty = store->FindObject(looked);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());

    const auto folder = store->folder();
    const auto same = item(folder, QStringLiteral("TaskRequestItem"), QStringLiteral("Plan"), created);
    item(folder, QStringLiteral("TaskRequestItem"), QStringLiteral("plan"), created);
    item(folder, QStringLiteral("TaskRequestItem"), QStringLiteral("Plan"), created.addSecs(1));
    item(folder, QStringLiteral("TaskItem"), QStringLiteral("Plan"), created);
    EXPECT_EQ(entryIDs(store->FindGenericItem(looked)), QStringList({ same->entryID() }));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// The copies are looked up in the folder's creation-time index: a folder of many other items is
// not read to find them, and an item without a creation time finds the copies without one.
TEST_F(StoreTest, FindObjectReadsOnlyTheItemsOfTheSameCreationTimeAndSubject)
{
    const QDateTime created = local(2004, 5, 15, 10, 30, 5);
    const auto folder = store->folder();
    QStringList copies;
    for (int i = 1; i <= 200; ++i) {
        const auto made
            = item(folder, QStringLiteral("MeetingItem"), QStringLiteral("Meeting %1").arg(i), created.addSecs(i));
        if (i == 7)
            copies << made->entryID();
    }
    copies << item(folder, QStringLiteral("MeetingItem"), QStringLiteral("Meeting 7"), created.addSecs(7))->entryID();
    item(folder, QStringLiteral("ReportItem"), QStringLiteral("Meeting 7"), created.addSecs(7));
    const auto looked = item(m_session->getDefaultFolder(outlook::NameSpace::FolderInbox),
        QStringLiteral("MeetingItem"), QStringLiteral("Meeting 7"), created.addSecs(7));

    const qint64 before = outlook::Items::itemsRead();
    EXPECT_EQ(entryIDs(store->FindObject(looked)), copies);
    // The two copies and the report of the same second and subject.
    EXPECT_EQ(outlook::Items::itemsRead() - before, 3);

    const auto undated = outlook::Item::create(QStringLiteral("ReportItem"));
    undated->attachToFolder(folder->store(), folder->folderId());
    undated->setSubject(QStringLiteral("Undated"));
    undated->save();
    undated->overrideTimes(QDateTime(), QDateTime());
    EXPECT_EQ(entryIDs(store->FindObject(undated)), QStringList({ undated->entryID() }));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// A subject never set and an empty one are the same subject for the look-up, with or without a
// creation time; any other subject is not.
TEST_F(StoreTest, FindObjectTakesASubjectNeverSetAsTheEmptyOne)
{
    const std::optional<QString> neverSet;
    const std::optional<QString> empty = QString(QLatin1String(""));
    const std::optional<QString> text = QStringLiteral("Plan");
    struct Case
    {
        const char* name;
        std::optional<QString> looked;
        std::optional<QString> copy;
        bool found;
    };
    const Case cases[] = {
        { "never set, copy never set", neverSet, neverSet, true },
        { "never set, copy empty", neverSet, empty, true },
        { "empty, copy never set", empty, neverSet, true },
        { "empty, copy empty", empty, empty, true },
        { "text, copy of the same text", text, text, true },
        { "never set, copy with a text", neverSet, text, false },
        { "text, copy never set", text, neverSet, false },
    };
    const auto folder = store->folder();
    const auto inbox = m_session->getDefaultFolder(outlook::NameSpace::FolderInbox);
    const auto made = [](const std::shared_ptr<outlook::Folder>& in, const std::optional<QString>& subject,
                          const QDateTime& created) {
        auto request = outlook::Item::create(QStringLiteral("MeetingItem"));
        request->attachToFolder(in->store(), in->folderId());
        if (subject)
            request->setSubject(*subject);
        request->save();
        request->overrideTimes(created, created.isValid() ? created.addSecs(60) : QDateTime());
        return request;
    };
    int second = 0;
    for (const bool dated : { true, false }) {
        for (const Case& c : cases) {
            const QDateTime created = dated ? local(2004, 5, 15, 10, 0, ++second) : QDateTime();
            const auto copy = made(folder, c.copy, created);
            const auto looked = made(inbox, c.looked, created);
            const QStringList found = entryIDs(store->FindObject(looked));
            EXPECT_EQ(found.contains(copy->entryID()), c.found) << c.name << (dated ? ", dated" : ", undated");
            // The copy is taken out again, so that the undated cases do not see each other's.
            copy->deleteItem();
        }
    }
    EXPECT_TRUE(log->takeLines().isEmpty());
}

class MailLookupTest : public StoresFixture
{
protected:
    void SetUp() override
    {
        StoresFixture::SetUp();
        period->agent = QStringLiteral("Mail agent");
        period->agentType = QStringLiteral("Mail and Post");
        store = yearStore(agentStore(), 1, 2004);
    }

    std::shared_ptr<outlook::MailItem> mail(const QString& subject, const QString& body, const QDateTime& received)
    {
        auto made = std::dynamic_pointer_cast<outlook::MailItem>(Item::create(QStringLiteral("MailItem")));
        made->attachToFolder(inbox()->store(), inbox()->folderId());
        made->setSubject(subject);
        made->setBody(body);
        made->setReceivedTime(received);
        made->save();
        return made;
    }
    QString attachment()
    {
        QFile file(path(QStringLiteral("note.txt")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("attached");
        return file.fileName();
    }

    std::shared_ptr<Store> store;
};

TEST_F(MailLookupTest, TheArchivedCopyIsFoundByTimeSubjectAndText)
{
    const QDateTime received = local(2004, 5, 15, 10, 30, 5);
    auto source = mail(QStringLiteral("Report"), QStringLiteral("Hello\r\nworld"), received);
    const QString copy = archive(source, *store)->entryID();
    // Another mail of the same time and subject with other text, archived too.
    archive(mail(QStringLiteral("Report"), QStringLiteral("Goodbye"), received), *store);

    EXPECT_EQ(entryIDs(store->FindMailItem(source)), QStringList({ copy }));
    EXPECT_EQ(entryIDs(store->FindGenericItem(source)), QStringList({ copy }));

    // White space and control characters aside, the text is the same.
    source->setBody(QStringLiteral(" Hello \t world\f"));
    EXPECT_EQ(entryIDs(store->FindMailItem(source)), QStringList({ copy }));
    // Other text, another attachment, another second or letter case: no copy.
    source->setBody(QStringLiteral("Hello world!"));
    EXPECT_EQ(store->FindMailItem(source)->size(), 0);
    source->setBody(QStringLiteral("Hello\r\nworld"));
    source->attachments()->add(attachment());
    EXPECT_EQ(store->FindMailItem(source)->size(), 0);
    auto later = mail(QStringLiteral("Report"), QStringLiteral("Hello\r\nworld"), received.addSecs(1));
    EXPECT_EQ(store->FindMailItem(later)->size(), 0);
    auto lower = mail(QStringLiteral("report"), QStringLiteral("Hello\r\nworld"), received);
    EXPECT_EQ(store->FindMailItem(lower)->size(), 0);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(MailLookupTest, AnAttachmentMoreOnTheCopyIsNoCopy)
{
    auto source = mail(QStringLiteral("Report"), QStringLiteral("text"), local(2004, 5, 15));
    auto copy = archive(source, *store);
    EXPECT_EQ(store->FindMailItem(source)->size(), 1);
    copy->attachments()->add(attachment());
    copy->save();
    store->ResetSearchItems();
    EXPECT_EQ(store->FindMailItem(source)->size(), 0);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(MailLookupTest, TheSearchListIsOrderedByReceivedTime)
{
    const QDateTime noon = local(2004, 5, 15, 12);
    const QString first = archive(mail(QStringLiteral("a"), QString(), noon), *store)->entryID();
    const QString second = archive(mail(QStringLiteral("b"), QString(), noon), *store)->entryID();
    const QString early = archive(mail(QStringLiteral("c"), QString(), noon.addSecs(-60)), *store)->entryID();
    archive(item(inbox(), QStringLiteral("PostItem"), QStringLiteral("post"), noon), *store);
    EXPECT_TRUE(store->BuildSearchList());
    QStringList order;
    for (const SearchItem& entry : *store->searchList())
        order << entry.EntryID;
    // Among equal times the one met later stands first; posts are not listed.
    EXPECT_EQ(order, QStringList({ early, second, first }));

    // Adding and removing keep the order; other kinds change nothing.
    auto late = archive(mail(QStringLiteral("d"), QString(), noon.addSecs(60)), *store);
    EXPECT_TRUE(store->AddItemToSearchList(late));
    EXPECT_EQ(store->searchList()->last().EntryID, late->entryID());
    EXPECT_TRUE(store->RemoveItemFromSearchList(late));
    EXPECT_TRUE(store->RemoveItemFromSearchList(late));
    EXPECT_EQ(store->searchList()->size(), 3);
    EXPECT_FALSE(store->AddItemToSearchList(store->folder()->items()->item(4)));
    EXPECT_EQ(store->searchList()->size(), 3);
    // The same members served, called by name with the item in a variant.
    const ObjectHandle served = store->handle();
    EXPECT_TRUE(served.call(QStringLiteral("AddItemToSearchList"), { OutlookItemVariant::wrap(late) }).toBool());
    EXPECT_EQ(store->searchList()->last().EntryID, late->entryID());
    EXPECT_TRUE(served.call(QStringLiteral("RemoveItemFromSearchList"), { OutlookItemVariant::wrap(late) }).toBool());
    EXPECT_EQ(store->searchList()->size(), 3);
    EXPECT_TRUE(store->ResetSearchItems());
    EXPECT_FALSE(store->searchList());
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(MailLookupTest, ACopyDeletedBehindTheListFailsTheLookup)
{
    auto source = mail(QStringLiteral("Report"), QStringLiteral("text"), local(2004, 5, 15));
    auto copy = archive(source, *store);
    EXPECT_TRUE(store->BuildSearchList());
    copy->deleteItem();
    EXPECT_FALSE(store->FindMailItem(source));
    EXPECT_EQ(log->takeLines().size(), 1);
}

} // namespace

namespace {

TEST_F(MailLookupTest, DeletingACopyTakesItOffAPresentSearchList)
{
    const QDateTime received = local(2004, 5, 15, 10, 30, 5);
    auto source = mail(QStringLiteral("Report"), QStringLiteral("text"), received);
    for (const bool generic : { false, true }) {
        auto copy = archive(source, *store);
        ASSERT_TRUE(store->BuildSearchList());
        EXPECT_EQ(store->FindMailItem(source)->size(), 1);
        EXPECT_TRUE(generic ? store->DeleteGenericItem(copy) : store->DeleteMailItem(copy));
        EXPECT_TRUE(store->searchList()->isEmpty());
        EXPECT_EQ(store->FindMailItem(source)->size(), 0);
        EXPECT_EQ(store->itemsCount(), 0);
    }

    // While the list is absent the copy is only deleted.
    auto copy = archive(source, *store);
    store->ResetSearchItems();
    EXPECT_TRUE(store->DeleteMailItem(copy));
    EXPECT_FALSE(store->searchList());
    EXPECT_EQ(store->itemsCount(), 0);
    EXPECT_TRUE(log->takeLines().isEmpty());

    // Only mail comes this way; a failing delete is False, logged.
    auto post = archive(item(inbox(), QStringLiteral("PostItem"), QStringLiteral("post"), received), *store);
    EXPECT_FALSE(store->DeleteMailItem(post));
    copy = archive(source, *store);
    Item::queueFailure(QStringLiteral("Delete"));
    EXPECT_FALSE(store->DeleteGenericItem(copy));
    EXPECT_EQ(store->itemsCount(), 2);
    EXPECT_EQ(log->takeLines().size(), 2);
}

class RecurencesTest : public StoresFixture
{
protected:
    void SetUp() override
    {
        StoresFixture::SetUp();
        period->agentType = QStringLiteral("Calendar");
        store = yearStore(agentStore(), 1, 2004);
    }

    // A recurring appointment of the store's folder whose series runs from first to last (no end
    // when last is not valid).
    std::shared_ptr<Item> series(const QString& subject, const QDateTime& first, const QDateTime& last = {})
    {
        auto made = std::static_pointer_cast<outlook::AppointmentItem>(
            item(store->folder(), QStringLiteral("AppointmentItem"), subject, local(2003, 1, 1)));
        made->setStart(first);
        made->setEnd(first.addSecs(60));
        const auto pattern = made->getRecurrencePattern();
        pattern->setPatternStartDate(QDateTime(first.date(), QTime(0, 0)));
        pattern->setStartTime(first);
        if (last.isValid()) {
            pattern->setPatternEndDate(QDateTime(last.date(), QTime(0, 0)));
            pattern->setEndTime(last);
        }
        made->save();
        return made;
    }

    static QStringList subjects(const QList<std::shared_ptr<Item>>& items)
    {
        QStringList names;
        for (const auto& item : items)
            names << item->subject();
        return names;
    }
    // The recurring items as the member served by that name hands them out: a collection.
    QList<std::shared_ptr<Item>> served(const char* member)
    {
        QList<std::shared_ptr<Item>> items;
        if (const ObjectHandle found = toHandle(store->handle().call(QLatin1String(member)))) {
            for (const QVariant& item : found.localAs<AutomationCollection>()->values())
                items.append(OutlookItemVariant::unwrap(item));
        }
        return items;
    }

    std::shared_ptr<Store> store;
};

TEST_F(RecurencesTest, SeriesReachingOutsideTheSpanAreReported)
{
    const QDateTime first = local(2004, 1, 1);
    const QDateTime last = local(2004, 12, 31, 23, 59, 59);
    series(QStringLiteral("exactly the span"), first, last);
    series(QStringLiteral("a second earlier"), first.addSecs(-1), last);
    series(QStringLiteral("a second later"), first, last.addSecs(1));
    series(QStringLiteral("inside"), local(2004, 3, 1, 9), local(2004, 4, 1, 10));
    // A series without an end reaches every later store, also one that starts inside the span.
    series(QStringLiteral("open from inside"), local(2004, 6, 1, 9));
    series(QStringLiteral("open from before"), local(2003, 6, 1, 9));
    // Dates the engine cannot file by are passed over.
    series(QStringLiteral("past the year bound"), local(3001, 1, 1), local(3002, 1, 1));
    // A single appointment outside the span is not recurring.
    auto single = std::static_pointer_cast<outlook::AppointmentItem>(
        item(store->folder(), QStringLiteral("AppointmentItem"), QStringLiteral("single"), local(2003, 1, 1)));
    single->setStart(local(2003, 5, 1));
    single->setEnd(local(2005, 5, 1));
    single->save();
    // A recurring task of the same folder is not an appointment.
    auto task = std::static_pointer_cast<outlook::TaskItem>(
        item(store->folder(), QStringLiteral("TaskItem"), QStringLiteral("task"), local(2003, 1, 1)));
    task->setDueDate(local(2003, 5, 1));
    task->getRecurrencePattern();
    task->save();

    EXPECT_EQ(subjects(served("GetExtendedAppointmentRecurences")),
        QStringList({ QStringLiteral("a second earlier"), QStringLiteral("a second later"),
            QStringLiteral("open from inside"), QStringLiteral("open from before") }));
    EXPECT_EQ(subjects(served("GetExtendedTaskRecurences")), QStringList({ QStringLiteral("task") }));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(RecurencesTest, TasksInsideTheSpanOrNoFolderGiveAnEmptyList)
{
    auto task = std::static_pointer_cast<outlook::TaskItem>(
        item(store->folder(), QStringLiteral("TaskItem"), QStringLiteral("task"), local(2004, 1, 1)));
    task->setDueDate(local(2004, 5, 1));
    task->getRecurrencePattern()->setPatternEndDate(local(2004, 8, 1));
    task->save();
    EXPECT_TRUE(served("GetExtendedTaskRecurences").isEmpty());
    EXPECT_TRUE(served("GetExtendedAppointmentRecurences").isEmpty());
    EXPECT_TRUE(log->takeLines().isEmpty());

    period->top = nullptr;
    EXPECT_TRUE(served("GetExtendedTaskRecurences").isEmpty());
    log->takeLines();
}

} // namespace
