// Filing end to end on a profile of its own: the history makes the period for the item's date, the
// period its agent store, the agent store its dated store, and the store archives the copy, which
// later filings find and compare.
#include "config/ConfigEntry.h"
#include "engine/core/EngineProcessValues.h"
#include "engine/core/EngineRoot.h"
#include "engine/core/Monitor.h"
#include "engine/core/OutlookItemVariant.h"
#include "engine/core/StowletServer.h"
#include "engine/core/tests/StowletStampNames.h"
#include "engine/history/History.h"
#include "engine/agents/HistoryAgent.h"
#include "engine/periods/Period.h"
#include "engine/periods/tests/RuleAgent.h"
#include "engine/periods/tests/SessionRoot.h"
#include "tests/support/YearlyArchiveSettings.h"
#include "engine/stores/AgentStore.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/MeetingItem.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"

#include <QDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace qv;

namespace {

const QString s_historyKey = QStringLiteral("Componants.Stowlet.History");
const QString s_agent = QStringLiteral("Mail");

using test::SessionRoot;

// A full disk for the length of the scope: no file of this process may grow (RLIMIT_FSIZE 0), and
// a write past the limit fails (EFBIG) instead of ending the process.
class FullDisk
{
public:
    FullDisk()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = m_saved;
        full.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
};

class FilingChainTest : public OutlookFixture
{
protected:
    void SetUp() override
    {
        OutlookFixture::SetUp();
        AutomationBus::instance().registerClass(
            QStringLiteral("QVConfig"), QStringLiteral("ConfigEntry"), [] { return std::make_shared<ConfigEntry>(); });
        tree->SetName(QStringLiteral("Root"), false);
        ConfigClient::attachTo(tree->handle());
        test::useStowletStampNames();
        monitor = StowletServer::ensureMonitor();
        monitor->ProgressCountersReset();

        test::writeYearlyArchiveSettings(
            *tree, s_historyKey, path(QStringLiteral("stores")), path(QStringLiteral("backup")));
        root->session = m_session;
        root->processMonitor = monitor;
        history = std::make_shared<History>();
        history->setParent(root);
        history->setMyRoot(s_historyKey);
        // A mail agent with yearly stores.
        agent->agentName = s_agent;
        agent->agentMonitorType = QStringLiteral("Mail and Post");
        agent->units = QStringLiteral("Year");
        agent->count = 1;
        agent->format = QStringLiteral("'@yyyy'");
        history->agentCollection()->add(agent->handle(), QStringLiteral("1"));
    }
    void TearDown() override
    {
        history->Delete();
        history.reset();
        EngineProcessValues::reset();
        ConfigClient::detach();
        OutlookFixture::TearDown();
    }

    std::shared_ptr<outlook::Item> mail(const QString& body)
    {
        auto made = std::dynamic_pointer_cast<outlook::MailItem>(outlook::Item::create(QStringLiteral("MailItem")));
        made->attachToFolder(inbox()->store(), inbox()->folderId());
        made->setSubject(QStringLiteral("Report"));
        made->setBody(body);
        made->setReceivedTime(QDateTime(QDate(2026, 5, 1), QTime(9, 30)));
        made->save();
        return made;
    }
    bool file(const std::shared_ptr<outlook::Item>& item)
    {
        QVariant wrapped = OutlookItemVariant::wrap(item);
        return history->File(s_agent, wrapped, QStringLiteral("S:Mail"));
    }
    QStringList copies(const std::shared_ptr<outlook::Item>& item)
    {
        QStringList bodies;
        const FoundItems found = history->routing().find("FindMailItem", ItemFamily::Mail, s_agent, item);
        if (found) {
            for (const auto& copy : *found)
                bodies.append(copy->body());
        }
        return bodies;
    }
    QStringList categories(const std::shared_ptr<outlook::Item>& item)
    {
        QStringList found;
        const FoundItems copies = history->routing().find("FindMailItem", ItemFamily::Mail, s_agent, item);
        if (copies) {
            for (const auto& copy : *copies)
                found.append(copy->categories());
        }
        return found;
    }
    int counter(const char* name) { return monitor->ProgressCounterRead(QString::fromLatin1(name)); }

    test::ScopedErrorLog log;
    std::shared_ptr<ConfigEntry> tree = ConfigEntry::make();
    std::shared_ptr<SessionRoot> root = std::make_shared<SessionRoot>();
    std::shared_ptr<test::RuleAgent> agent = std::make_shared<test::RuleAgent>();
    std::shared_ptr<History> history;
    std::shared_ptr<Monitor> monitor;
};

TEST_F(FilingChainTest, AMailIsArchivedOnceAndReplacedWhenItChanges)
{
    const auto item = mail(QStringLiteral("first"));
    ASSERT_TRUE(file(item)) << log->takeLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(counter("NewItems"), 1);
    EXPECT_EQ(history->periodList().size(), 1);
    EXPECT_EQ(copies(item), QStringList { QStringLiteral("first") });

    EXPECT_TRUE(file(item));
    EXPECT_EQ(counter("Duplicates"), 1);
    EXPECT_EQ(copies(item), QStringList { QStringLiteral("first") });

    // The store finds a mail's copies by its text, so the change that makes a copy out of date is
    // a category the copy lacks.
    item->setCategories(QStringLiteral("Red"));
    item->save();
    EXPECT_TRUE(file(item));
    EXPECT_EQ(counter("Updates"), 1);
    EXPECT_EQ(counter("NewItems"), 2);
    EXPECT_EQ(copies(item), QStringList { QStringLiteral("first") });
    EXPECT_EQ(categories(item), QStringList { QStringLiteral("Red, S:Mail") });
    EXPECT_EQ(history->periodList().size(), 1);
    EXPECT_EQ(log->takeLines(), QStringList());
}

// A meeting request whose subject was never set is found again by its creation time and (empty)
// subject: changed and filed again, its one copy is replaced by one that holds the change, not
// joined by a new item.
TEST_F(FilingChainTest, AMeetingRequestWithoutSubjectKeepsOneCopyWhenFiledAgain)
{
    auto request
        = std::dynamic_pointer_cast<outlook::MeetingItem>(outlook::Item::create(QStringLiteral("MeetingItem")));
    ASSERT_TRUE(request);
    request->attachToFolder(inbox()->store(), inbox()->folderId());
    request->setBody(QStringLiteral("first"));
    request->setReceivedTime(QDateTime(QDate(2026, 5, 1), QTime(9, 30)));
    request->save();
    ASSERT_TRUE(request->subject().isNull());
    ASSERT_TRUE(file(request)) << log->takeLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(counter("NewItems"), 1);

    request->setBody(QStringLiteral("second"));
    request->save();
    ASSERT_TRUE(file(request));
    EXPECT_EQ(counter("NewItems"), 1);
    EXPECT_EQ(counter("Updates"), 1);
    EXPECT_EQ(history->ItemsCount(s_agent), 1);
    const FoundItems found = history->routing().find("FindGenMessageItem", ItemFamily::GenMessage, s_agent, request);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(found->first()->body(), QStringLiteral("second"));

    // Filed again unchanged, it is the duplicate of that copy.
    ASSERT_TRUE(file(request));
    EXPECT_EQ(counter("Duplicates"), 1);
    EXPECT_EQ(history->ItemsCount(s_agent), 1);
    EXPECT_EQ(log->takeLines(), QStringList());
}

// The archive's disk is full when a new period's store is made: the file is left empty. Once there
// is space again, the next filing makes the store again and files into it, while the same engine
// goes on (no restart).
TEST_F(FilingChainTest, AStoreLeftEmptyByAFullDiskIsMadeAgainAtItsNextUse)
{
    const auto item = mail(QStringLiteral("first"));
    const QDir stores(path(QStringLiteral("stores")));
    const qint64 failedAt = QDateTime::currentSecsSinceEpoch();
    {
        const FullDisk full;
        EXPECT_FALSE(file(item));
    }
    log->takeLines();
    // A store file's name holds the second it was made in: the next filing comes in a later one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > failedAt; }, 5000));
    const QStringList left = stores.entryList({ QStringLiteral("*.pst") }, QDir::Files);
    ASSERT_EQ(left.size(), 1);
    ASSERT_EQ(QFileInfo(stores.filePath(left.first())).size(), 0);

    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(file(item)) << log->takeLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(copies(item), QStringList { QStringLiteral("first") });
    }
    EXPECT_EQ(history->periodList().size(), 1);
    const QStringList files = stores.entryList({ QStringLiteral("*.pst") }, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_GT(QFileInfo(stores.filePath(files.first())).size(), 0);
}

} // namespace
