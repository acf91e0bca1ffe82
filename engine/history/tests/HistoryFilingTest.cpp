// Filing through the history: dispatch by type, the filing handlers on real items, and the copies
// they leave in a period's agent store (a stand-in that archives into a folder of its own).
#include "engine/history/History.h"

#include "config/ConfigEntry.h"
#include "engine/core/EngineProcessValues.h"
#include "engine/core/Monitor.h"
#include "engine/core/OutlookItemVariant.h"
#include "engine/core/StowletServer.h"
#include "engine/core/tests/StowletStampNames.h"
#include "engine/periods/Period.h"
#include "engine/periods/tests/SessionRoot.h"
#include "engine/periods/tests/StandInAgentStore.h"
#include "interfaces/ConfigClient.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"

using namespace qv;

namespace {

const QString s_historyKey = QStringLiteral("Componants.Stowlet.History");
const QString s_agent = QStringLiteral("Mail");
const QString s_category = QStringLiteral("S:Mail");

// A history with one period over 2026 and the stand-in agent stores archiving into "archive.pst".
class HistoryFilingTest : public OutlookFixture
{
protected:
    void SetUp() override
    {
        OutlookFixture::SetUp();
        tree->SetName(QStringLiteral("Root"), false);
        ConfigClient::attachTo(tree->handle());
        test::useStowletStampNames();
        test::StandInAgentStore::reset();
        test::StandInAgentStore::archive = attach(QStringLiteral("archive.pst"));
        monitor = StowletServer::ensureMonitor();
        monitor->ProgressCountersReset();

        tree->SetContent(QStringLiteral("History"), s_historyKey + QStringLiteral(".Name"));
        const QString period = s_historyKey + QStringLiteral(".Periods.1");
        tree->SetContent(
            QVariant::fromValue(*AutomationDateTime::make(2026, 1, 1)), period + QStringLiteral(".FirstEntry"));
        tree->SetContent(QVariant::fromValue(*AutomationDateTime::make(2026, 12, 31, 23, 59, 59)),
            period + QStringLiteral(".LastEntry"));
        // The root the history counts on: its monitor is the process's.
        root->processMonitor = monitor;
        history = std::make_shared<History>();
        history->setParent(root);
        history->setPeriodMaker([] {
            auto period = std::make_shared<Period>();
            period->setAgentStoreMaker([] { return std::make_shared<test::StandInAgentStore>(); });
            return period;
        });
        history->setMyRoot(s_historyKey);
        log->takeLines();
    }
    void TearDown() override
    {
        history->Delete();
        history.reset();
        test::StandInAgentStore::reset();
        EngineProcessValues::reset();
        ConfigClient::detach();
        OutlookFixture::TearDown();
    }

    std::shared_ptr<outlook::Item> mail(const QString& subject, const QString& body)
    {
        auto made = std::dynamic_pointer_cast<outlook::MailItem>(outlook::Item::create(QStringLiteral("MailItem")));
        made->attachToFolder(inbox()->store(), inbox()->folderId());
        made->setSubject(subject);
        made->setBody(body);
        made->setReceivedTime(QDateTime(QDate(2026, 5, 1), QTime(9, 30)));
        made->save();
        return made;
    }
    std::shared_ptr<outlook::Item> dated(const QString& typeName, const QString& subject)
    {
        auto made = outlook::Item::create(typeName);
        made->attachToFolder(inbox()->store(), inbox()->folderId());
        made->setSubject(subject);
        // Each kind is dated by its own field; all lie in March 2026.
        const QDateTime date(QDate(2026, 3, 1), QTime(8, 0));
        for (const char* name : { "ReceivedTime", "Start", "End" }) {
            if (made->hasProperty(QString::fromLatin1(name)))
                made->setProperty(QString::fromLatin1(name), date);
        }
        made->save();
        made->overrideTimes(date, date.addDays(1));
        return made;
    }
    bool file(const std::shared_ptr<outlook::Item>& item)
    {
        QVariant wrapped = OutlookItemVariant::wrap(item);
        return history->File(s_agent, wrapped, s_category);
    }
    int counter(const char* name) { return monitor->ProgressCounterRead(QString::fromLatin1(name)); }
    // The names of the item's properties, in order: a note's own, any other item's user properties.
    static QStringList propertyNames(const std::shared_ptr<outlook::Item>& item)
    {
        const auto properties
            = item->typeName() == QLatin1String("NoteItem") ? item->itemProperties() : item->userProperties();
        QStringList names;
        for (int i = 1; i <= properties->count(); ++i)
            names.append(properties->item(i)->name());
        return names;
    }
    int copiesOf(const QString& subject)
    {
        int count = 0;
        const auto items = test::StandInAgentStore::archive->items();
        for (int i = 1; i <= items->count(); ++i)
            count += items->item(i)->subject() == subject ? 1 : 0;
        return count;
    }
    // The archived copies, by body.
    QStringList archived()
    {
        QStringList bodies;
        const auto items = test::StandInAgentStore::archive->items();
        for (int i = 1; i <= items->count(); ++i)
            bodies.append(items->item(i)->body());
        return bodies;
    }

    test::ScopedErrorLog log;
    std::shared_ptr<ConfigEntry> tree = ConfigEntry::make();
    std::shared_ptr<History> history;
    std::shared_ptr<Monitor> monitor;
    std::shared_ptr<test::SessionRoot> root = std::make_shared<test::SessionRoot>();
};

TEST_F(HistoryFilingTest, AMailFiledTwiceHasOneCopyAndCountsOneDuplicate)
{
    const auto item = mail(QStringLiteral("Report"), QStringLiteral("first"));
    EXPECT_TRUE(file(item));
    EXPECT_EQ(counter("NewItems"), 1);
    EXPECT_EQ(archived(), QStringList { QStringLiteral("first") });

    EXPECT_TRUE(file(item));
    EXPECT_EQ(counter("Duplicates"), 1);
    EXPECT_EQ(counter("NewItems"), 1);
    EXPECT_EQ(archived(), QStringList { QStringLiteral("first") });
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(HistoryFilingTest, AChangedMailReplacesItsCopyAndCountsOneUpdate)
{
    const auto item = mail(QStringLiteral("Report"), QStringLiteral("first"));
    ASSERT_TRUE(file(item));
    item->setBody(QStringLiteral("second"));
    item->save();
    EXPECT_TRUE(file(item));
    EXPECT_EQ(counter("Updates"), 1);
    EXPECT_EQ(counter("NewItems"), 2);
    EXPECT_EQ(archived(), QStringList { QStringLiteral("second") });
    EXPECT_EQ(log->takeLines(), QStringList());
}

// The old copy goes only once its replacement is safely added.
TEST_F(HistoryFilingTest, AFailedAddWhileRefilingLeavesTheOldCopy)
{
    const auto item = mail(QStringLiteral("Report"), QStringLiteral("first"));
    ASSERT_TRUE(file(item));
    item->setBody(QStringLiteral("second"));
    item->save();
    test::StandInAgentStore::failAdds = true;
    EXPECT_FALSE(file(item));
    EXPECT_EQ(counter("Updates"), 0);
    EXPECT_EQ(archived(), QStringList { QStringLiteral("first") });

    // The same holds where every copy is replaced, and where a stamp shows the copy out of date.
    for (const char* typeName : { "AppointmentItem", "TaskItem", "PostItem", "NoteItem" }) {
        SCOPED_TRACE(typeName);
        test::StandInAgentStore::failAdds = false;
        const auto other = dated(QString::fromLatin1(typeName), QString::fromLatin1(typeName));
        ASSERT_TRUE(file(other)) << log->takeLines().join(QLatin1Char('\n')).toStdString();
        other->setBody(QStringLiteral("changed"));
        other->save();
        test::StandInAgentStore::failAdds = true;
        const int before = int(archived().size());
        EXPECT_FALSE(file(other));
        EXPECT_EQ(archived().size(), before);
    }
    // The task's failure is its own message.
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Failed to file update for Task: TaskItem")));
}

// Stamped kinds: an unchanged item is a duplicate, a changed one replaces its copy.
TEST_F(HistoryFilingTest, AStampedItemIsADuplicateUntilItChanges)
{
    const auto post = dated(QStringLiteral("PostItem"), QStringLiteral("Post"));
    ASSERT_TRUE(file(post));
    EXPECT_TRUE(file(post));
    EXPECT_EQ(counter("Duplicates"), 1);
    post->setBody(QStringLiteral("changed"));
    post->save();
    EXPECT_TRUE(file(post));
    EXPECT_EQ(counter("Updates"), 1);
    EXPECT_EQ(archived(), QStringList { QStringLiteral("changed") });
    EXPECT_EQ(log->takeLines(), QStringList());
}

// Only the types of the table are filed; letter case counts.
TEST_F(HistoryFilingTest, ATypeOutsideTheTableIsNotFiled)
{
    const auto remote = outlook::Item::create(QStringLiteral("RemoteItem"));
    EXPECT_FALSE(file(remote));
    QVariant wrapped = OutlookItemVariant::wrap(remote);
    EXPECT_FALSE(history->Import(s_agent, wrapped, s_category));
    EXPECT_EQ(log->takeLines(), QStringList());
    EXPECT_TRUE(test::StandInAgentStore::calls.isEmpty());

    // A meeting item goes to the generic handlers.
    const auto meeting = dated(QStringLiteral("MeetingItem"), QStringLiteral("Meeting"));
    wrapped = OutlookItemVariant::wrap(meeting);
    EXPECT_TRUE(history->Import(s_agent, wrapped, s_category))
        << log->takeLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(test::StandInAgentStore::calls, QStringList { QStringLiteral("ImportGenericItem Mail Meeting") });
}

// The identity goes from the item in memory only: the first property of exactly that name, among a
// note's own properties or another item's user properties; the stored item keeps it until saved.
TEST_F(HistoryFilingTest, DeleteStowletIDTakesOnlyTheIdentityAndDoesNotSaveTheItem)
{
    const QString identity = EngineProcessValues::identityPropertyName();
    for (const char* typeName : { "PostItem", "NoteItem" }) {
        SCOPED_TRACE(typeName);
        const auto item = dated(QString::fromLatin1(typeName), QString::fromLatin1(typeName));
        const auto properties
            = QLatin1String(typeName) == QLatin1String("NoteItem") ? item->itemProperties() : item->userProperties();
        for (const QString& name : { QStringLiteral("Before"), identity.toLower(), identity, QStringLiteral("After") })
            properties->add(name, outlook::UserProperties::Text, false)->setValue(name);
        item->save();

        QVariant wrapped = OutlookItemVariant::wrap(item);
        history->DeleteStowletID(wrapped);
        const QStringList others { QStringLiteral("Before"), identity.toLower(), QStringLiteral("After") };
        EXPECT_EQ(propertyNames(item), others);
        EXPECT_TRUE(item->isDirty());
        EXPECT_TRUE(propertyNames(m_session->getItemFromID(item->entryID())).contains(identity));

        // Without the identity nothing changes.
        history->DeleteStowletID(wrapped);
        EXPECT_EQ(propertyNames(item), others);
    }
    EXPECT_EQ(log->takeLines(), QStringList());
}

// An archived copy newer than the item that does not hold it: the copy stays, the item loses its
// identity and is filed as a new item beside it. When that add fails, the item is left without its
// identity, unsaved, and the next filing takes it as never filed: added, nothing compared.
TEST_F(HistoryFilingTest, AMoreRecentCopyStaysAndTheItemIsFiledAnewWithoutItsIdentity)
{
    const QString identity = EngineProcessValues::identityPropertyName();
    // The copies carry the stamp of the item as filed; the item is then changed and made to seem
    // older.
    const QDateTime older(QDate(2026, 3, 1), QTime(7, 0));
    const auto changedAndOlder = [&](const std::shared_ptr<outlook::Item>& item, const QString& body) {
        item->setBody(body);
        item->save();
        item->overrideTimes(older, older);
    };
    for (const char* typeName : { "PostItem", "NoteItem" }) {
        SCOPED_TRACE(typeName);
        monitor->ProgressCountersReset();
        const QString subject = QString::fromLatin1(typeName);
        const auto item = dated(subject, subject);
        ASSERT_TRUE(file(item));
        changedAndOlder(item, QStringLiteral("changed"));

        EXPECT_TRUE(file(item));
        EXPECT_EQ(counter("FileCopiesMoreRecent"), 1);
        EXPECT_EQ(counter("NewItems"), 2);
        EXPECT_EQ(counter("Updates"), 0);
        EXPECT_EQ(copiesOf(subject), 2);
        EXPECT_TRUE(propertyNames(item).contains(identity));

        changedAndOlder(item, QStringLiteral("changed again"));
        test::StandInAgentStore::failAdds = true;
        EXPECT_FALSE(file(item));
        const int moreRecent = counter("FileCopiesMoreRecent");
        EXPECT_GT(moreRecent, 1);
        EXPECT_EQ(counter("NewItems"), 2);
        EXPECT_EQ(copiesOf(subject), 2);
        EXPECT_FALSE(propertyNames(item).contains(identity));
        EXPECT_TRUE(propertyNames(m_session->getItemFromID(item->entryID())).contains(identity));

        test::StandInAgentStore::failAdds = false;
        EXPECT_TRUE(file(item));
        EXPECT_EQ(counter("FileCopiesMoreRecent"), moreRecent);
        EXPECT_EQ(counter("NewItems"), 3);
        EXPECT_EQ(copiesOf(subject), 3);
        EXPECT_TRUE(propertyNames(item).contains(identity));
    }
    EXPECT_EQ(log->takeLines(), QStringList());
}

// Contacts and distribution lists: an unchanged item is one duplicate, a changed one is added beside
// its copies, which stay; a contact counts it as new, a distribution list as an update.
TEST_F(HistoryFilingTest, AChangedContactOrListIsAddedBesideItsCopies)
{
    struct Row
    {
        const char* typeName;
        const char* changedCounter;
        int changedCount; // after the change
    };
    for (const Row& row : { Row { "ContactItem", "NewItems", 2 }, Row { "DistListItem", "Updates", 1 } }) {
        SCOPED_TRACE(row.typeName);
        monitor->ProgressCountersReset();
        const QString subject = QString::fromLatin1(row.typeName);
        const auto item = dated(subject, subject);
        ASSERT_TRUE(file(item)) << log->takeLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(counter("NewItems"), 1);
        EXPECT_TRUE(file(item));
        EXPECT_TRUE(file(item));
        EXPECT_EQ(counter("Duplicates"), 2);
        EXPECT_EQ(copiesOf(subject), 1);

        item->setBody(QStringLiteral("changed"));
        item->save();
        EXPECT_TRUE(file(item));
        EXPECT_EQ(counter(row.changedCounter), row.changedCount);
        EXPECT_EQ(copiesOf(subject), 2);
    }
    EXPECT_EQ(log->takeLines(), QStringList());
}

} // namespace
