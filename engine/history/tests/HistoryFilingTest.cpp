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
#include "engine/periods/tests/StandInAgentStore.h"
#include "interfaces/ConfigClient.h"
#include "platform/outlook/MailItem.h"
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
        HistoryPeriod::setFactory([] { return std::make_shared<Period>(); });
        PeriodAgentStore::setFactory([] { return std::make_shared<test::StandInAgentStore>(); });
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
        history = std::make_shared<History>();
        history->setMyRoot(s_historyKey);
        log->takeLines();
    }
    void TearDown() override
    {
        history->Delete();
        history.reset();
        test::StandInAgentStore::reset();
        PeriodAgentStore::setFactory(nullptr);
        HistoryPeriod::setFactory(nullptr);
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

} // namespace
