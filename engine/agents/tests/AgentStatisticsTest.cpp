// The agent's statistics on a small archive: watched folders in a real store file of a mail client
// profile of the test's own, and periods that stand in for the period stores with the item counts
// and file watermarks of their agent stores. Covers the periods that hold the agent's store (two of
// one folder name included), the archived count, the unfiled count to the second around the
// watermark, the purgeable count, sub-folders, and watched paths that resolve to nothing or twice.
#include "engine/agents/Agent.h"

#include "config/ConfigEntry.h"
#include "engine/core/EngineRoot.h"
#include "engine/history/History.h"
#include "engine/history/tests/PartialPeriod.h"
#include "engine/periods/tests/SessionRoot.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PinnedLocale.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestDates.h"

#include <QMap>

using namespace qv;

namespace {

// Watches the folder as one that a run has filed through already: it follows the agent's watermark.
void watchFiled(Agent& agent, const QString& path)
{
    agent.AddFolder(path);
    ConfigClient::root().Remove(agent.myRoot() + QStringLiteral(".FolderStarts"));
}

using test::at;

const QString historyKey = QStringLiteral("Componants.Stowlet.History");

// One agent's share of a stand-in period: the item count and file watermark of its agent store.
struct AgentShare
{
    qint32 items = 0;
    AutomationDate watermark {};
};

struct PeriodFigures
{
    QString folderName;
    QMap<QString, AgentShare> agents; // by agent store folder name
};

// The stand-in periods' figures, by period number; the test fills them before the history loads.
QMap<qint16, PeriodFigures>& archive()
{
    static QMap<qint16, PeriodFigures> s_archive;
    return s_archive;
}

// A period as the history holds it, answering from the figures of its number. Agent store names
// are compared exactly, as the period's lookup by name does.
class StandInPeriod : public AutomationObject, public test::PartialPeriod
{
public:
    void setParent(const std::weak_ptr<PeriodOwner>&) override { }
    void setMyRoot(const QString& key) override { m_number = qint16(key.section(QLatin1Char('.'), -1).toInt()); }
    qint16 index() override { return m_number; }
    void setIndex(qint16) override { }
    QString folderName() override { return figures().folderName; }
    qint64 fileSize() override { return 0; }
    // The span, the store and its record play no part in the statistics.
    AutomationDate firstEntry() override { return {}; }
    void setFirstEntry(AutomationDate) override { }
    AutomationDate lastEntry() override { return {}; }
    void setLastEntry(AutomationDate) override { }
    void setFolderFormat(const QString&) override { }
    QString fileName() override { return QString(); }
    QString storedFileName() override { return QString(); }
    QString fullFileName() override { return QString(); }
    std::shared_ptr<outlook::Folder> rootFolder(bool) override { return nullptr; }
    void detachStore() override { }
    bool updateStructure() override { return true; }
    PeriodCheck check(QString&) override { return PeriodCheck::Valid; }
    bool adoptFile(const QString&) override { return false; }
    bool hasAgentStore(const QString& agentName) override { return figures().agents.contains(agentName); }
    qint64 agentItemsCount(const QString& agentName) override { return figures().agents.value(agentName).items; }
    AutomationDate fileWatermark(const QString& agentName) override
    {
        if (!agentName.isEmpty())
            return figures().agents.value(agentName).watermark;
        AutomationDate newest {};
        for (const AgentShare& share : figures().agents)
            newest = std::max(newest, share.watermark);
        return newest;
    }
    void deletePeriod() override { }
    ObjectHandle automationHandle() override { return handle(); }

private:
    PeriodFigures figures() const { return archive().value(m_number); }
    qint16 m_number = 0;
};

class AgentStatisticsTest : public OutlookFixture
{
protected:
    void SetUp() override
    {
        OutlookFixture::SetUp();
        tree->SetName(QStringLiteral("Root"), false);
        ConfigClient::attachTo(tree->handle());
        root = std::make_shared<test::SessionRoot>(m_session);
        tree->SetContent(QStringLiteral("Mail"), historyKey + QStringLiteral(".Agents.1.Name"));
        watched = attach(QStringLiteral("watched.pst"))->folders()->add(QStringLiteral("Watched"), 6);
    }
    void TearDown() override
    {
        if (history)
            history->Delete();
        archive().clear();
        ConfigClient::detach();
        OutlookFixture::TearDown();
    }

    // A period of the archive: its configuration entry (so that the history loads it) and figures.
    void addPeriod(qint16 number, const QString& folderName, const QMap<QString, AgentShare>& agents)
    {
        tree->SetContent(folderName, historyKey + QStringLiteral(".Periods.%1.Note").arg(number));
        archive()[number] = PeriodFigures { folderName, agents };
    }

    // The history loaded from the tree under the stand-in root; its first agent.
    std::shared_ptr<Agent> load()
    {
        history = std::make_shared<History>();
        history->setPeriodMaker([] { return std::make_shared<StandInPeriod>(); });
        history->setParent(root);
        history->setMyRoot(historyKey);
        const auto agent = history->agentCollection()->objectsAs<Agent>().value(0);
        EXPECT_TRUE(agent);
        return agent;
    }

    // A saved item of the folder, last modified at the moment given.
    void itemModifiedAt(const std::shared_ptr<outlook::Folder>& folder, AutomationDate modified)
    {
        const auto item = newItem(folder, QStringLiteral("item"));
        const QDateTime moment = AutomationDateTime::toDateTime(modified);
        item->overrideTimes(moment.addDays(-1), moment);
    }
    void items(const std::shared_ptr<outlook::Folder>& folder, int count, AutomationDate modified)
    {
        for (int i = 0; i < count; ++i)
            itemModifiedAt(folder, modified);
    }

    static std::shared_ptr<AutomationCollection> collectionOf(const ObjectHandle& handle)
    {
        return handle.localAs<AutomationCollection>();
    }

    test::ScopedErrorLog log;
    std::shared_ptr<ConfigEntry> tree = ConfigEntry::make();
    std::shared_ptr<test::SessionRoot> root;
    std::shared_ptr<History> history;
    std::shared_ptr<outlook::Folder> watched;
};

// ---- Periods and archived items ----

TEST_F(AgentStatisticsTest, PeriodsAreThoseHoldingTheAgentsStoreAndTheirItemsAddUp)
{
    addPeriod(1, QStringLiteral("2022"), { { "Mail", { 5 } }, { "Notes", { 7 } } });
    addPeriod(2, QStringLiteral("2023"), { { "Notes", { 11 } } });
    addPeriod(3, QStringLiteral("2024"), { { "Mail", { 3 } } });
    // Letter case counts in an agent store's name: this one belongs to another agent.
    addPeriod(4, QStringLiteral("2025"), { { "mail", { 100 } } });
    const auto agent = load();

    const auto periods = collectionOf(agent->property("Periods").value<ObjectHandle>());
    ASSERT_TRUE(periods);
    ASSERT_EQ(periods->Count(), 2);
    const auto first = history->periodList().value(0);
    const auto third = history->periodList().value(2);
    EXPECT_EQ(toHandle(periods->Item(1)), first->automationHandle());
    EXPECT_EQ(toHandle(periods->Item(2)), third->automationHandle());
    // Looked up by a period's folder name.
    EXPECT_EQ(toHandle(periods->Item(QStringLiteral("2024"))), third->automationHandle());

    EXPECT_EQ(agent->itemsCount(), 8);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(AgentStatisticsTest, TwoPeriodsOfOneFolderNameBothCount)
{
    // Fault guarded: the second period's duplicate key made the periods list fail, and the
    // archived count, which walked that list, came out as 0.
    addPeriod(1, QStringLiteral("2023"), { { "Mail", { 4 } } });
    addPeriod(2, QStringLiteral("2023"), { { "Mail", { 6 } } });
    addPeriod(3, QStringLiteral("2024"), { { "Mail", { 1 } } });
    const auto agent = load();

    EXPECT_EQ(agent->itemsCount(), 11);
    const auto periods = collectionOf(agent->property("Periods").value<ObjectHandle>());
    ASSERT_TRUE(periods);
    ASSERT_EQ(periods->Count(), 3);
    const auto all = history->periodList();
    EXPECT_EQ(toHandle(periods->Item(QStringLiteral("2023"))), all.value(0)->automationHandle());
    EXPECT_EQ(toHandle(periods->Item(2)), all.value(1)->automationHandle());
    EXPECT_EQ(toHandle(periods->Item(QStringLiteral("2024"))), all.value(2)->automationHandle());
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(AgentStatisticsTest, AnAgentWithoutStoresHasNoPeriodsAndEveryWatchedItemIsUnfiled)
{
    addPeriod(1, QStringLiteral("2024"), { { "Notes", { 9, at(2024, 6, 1) } } });
    items(watched, 3, at(2001, 1, 1));
    const auto agent = load();
    agent->AddFolder(watched->folderPath());

    const auto periods = collectionOf(agent->property("Periods").value<ObjectHandle>());
    ASSERT_TRUE(periods);
    EXPECT_EQ(periods->Count(), 0);
    EXPECT_EQ(agent->itemsCount(), 0);
    // Its watermark is the zero date, whatever other agents have filed.
    EXPECT_EQ(agent->unfiledItems(), 3);
    EXPECT_EQ(agent->itemsToPurge(), 3);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(AgentStatisticsTest, AnArchivedCountBeyondThe32BitRangeIsLoggedWithTheTotalReached)
{
    addPeriod(1, QStringLiteral("2022"), { { "Mail", { 2'000'000'000 } } });
    addPeriod(2, QStringLiteral("2023"), { { "Mail", { 2'000'000'000 } } });
    const auto agent = load();

    EXPECT_EQ(agent->itemsCount(), 2'000'000'000);
    EXPECT_EQ(log->takeLines().size(), 1);
}

// ---- Unfiled and purgeable items ----

TEST_F(AgentStatisticsTest, UnfiledItemsAreThoseNewerThanTheWatermarkToTheSecond)
{
    // The agent's watermark is the newest of its agent stores over the periods; another agent's
    // newer watermark does not count.
    const AutomationDate watermark = at(2024, 5, 14, 10, 15, 30);
    addPeriod(1, QStringLiteral("2023"), { { "Mail", { 1, at(2023, 12, 1) } } });
    addPeriod(2, QStringLiteral("2024"), { { "Mail", { 1, watermark } }, { "Notes", { 1, at(2024, 9, 1) } } });

    struct Case
    {
        const char* what;
        AutomationDate modified;
        bool unfiled;
    };
    const QList<Case> cases {
        { "a day before", at(2024, 5, 13, 10, 15, 30), false },
        { "earlier within the watermark's minute", at(2024, 5, 14, 10, 15, 0), false },
        { "in the watermark's second", watermark, false },
        { "one second after", at(2024, 5, 14, 10, 15, 31), true },
        { "in the next minute", at(2024, 5, 14, 10, 16, 0), true },
        { "a month after", at(2024, 6, 14, 10, 15, 30), true },
    };
    int expected = 0;
    for (const Case& c : cases) {
        itemModifiedAt(watched, c.modified);
        expected += c.unfiled ? 1 : 0;
    }
    const auto agent = load();
    watchFiled(*agent, watched->folderPath());

    EXPECT_EQ(agent->unfiledItems(), expected);
    EXPECT_EQ(agent->itemsToPurge(), cases.size());
    EXPECT_TRUE(log->takeLines().isEmpty());

    // Each case alone, in a folder of its own, under regional settings that write the filter's
    // date in different orders.
    for (const char* region : { "en_GB", "en_US", "de_DE" }) {
        // The engine's regional settings and the mail client's, as one user's settings are.
        const test::PinnedLocale pinned(region);
        QLocale::setDefault(QLocale(QString::fromLatin1(region)));
        for (const Case& c : cases) {
            const auto folder = watched->folders()->add(QString::fromLatin1(region) + QLatin1Char(' ') + c.what);
            itemModifiedAt(folder, c.modified);
            ASSERT_TRUE(agent->RemoveFolder(agent->folders().value(0)));
            watchFiled(*agent, folder->folderPath());
            EXPECT_EQ(agent->unfiledItems(), c.unfiled ? 1 : 0) << region << ": " << c.what;
        }
    }
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(AgentStatisticsTest, SubFoldersCountAtEveryDepthOnlyWhenAsked)
{
    const AutomationDate watermark = at(2024, 1, 1);
    addPeriod(1, QStringLiteral("2024"), { { "Mail", { 0, watermark } } });
    const auto child = watched->folders()->add(QStringLiteral("Child"));
    const auto grandchild = child->folders()->add(QStringLiteral("Grandchild"), 13); // of another type
    items(watched, 2, at(2024, 2, 1));
    items(watched, 1, at(2023, 2, 1));
    items(child, 3, at(2024, 2, 1));
    items(grandchild, 4, at(2024, 2, 1));
    items(grandchild, 5, at(2023, 2, 1));
    const auto agent = load();
    watchFiled(*agent, watched->folderPath());

    struct Case
    {
        bool subFolders;
        int unfiled;
        int toPurge;
    };
    for (const Case& c : { Case { false, 2, 3 }, Case { true, 2 + 3 + 4, 3 + 3 + 9 } }) {
        agent->setSubFolders(c.subFolders);
        EXPECT_EQ(agent->unfiledItems(), c.unfiled) << c.subFolders;
        EXPECT_EQ(agent->itemsToPurge(), c.toPurge) << c.subFolders;
    }
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(AgentStatisticsTest, WatchedPathsCountEachTimeTheyAreReachedAndUnresolvedOnesAddNothing)
{
    addPeriod(1, QStringLiteral("2024"), { { "Mail", { 0, at(2024, 1, 1) } } });
    const auto child = watched->folders()->add(QStringLiteral("Child"));
    items(watched, 2, at(2024, 2, 1));
    items(child, 3, at(2024, 2, 1));
    const auto agent = load();

    // Without watched folders there is nothing to count.
    EXPECT_EQ(agent->unfiledItems(), 0);
    EXPECT_EQ(agent->itemsToPurge(), 0);

    // The child is watched itself and lies below the watched folder; the same path in another
    // letter case is a second entry of the list.
    agent->setSubFolders(true);
    agent->AddFolder(watched->folderPath());
    agent->AddFolder(child->folderPath());
    agent->AddFolder(child->folderPath().toUpper());
    agent->AddFolder(QStringLiteral("\\\\No such store\\Inbox"));
    agent->AddFolder(watched->folderPath() + QStringLiteral("\\Missing"));
    EXPECT_EQ(agent->unfiledItems(), 5 + 3 + 3);
    EXPECT_EQ(agent->itemsToPurge(), 5 + 3 + 3);
    // A missing top-level folder passes without a line; a missing sub-folder is named, on each
    // count.
    EXPECT_EQ(log->takeLines(),
        QStringList(
            { "Stowlet Utils.GetFolder: Missing not found (0)", "Stowlet Utils.GetFolder: Missing not found (0)" }));
}

TEST_F(AgentStatisticsTest, WithoutASessionTheCountsAreLoggedAsFailures)
{
    addPeriod(1, QStringLiteral("2024"), { { "Mail", { 2 } } });
    items(watched, 2, at(2024, 2, 1));
    root = std::make_shared<test::SessionRoot>(nullptr);
    const auto agent = load();
    agent->AddFolder(watched->folderPath());

    EXPECT_EQ(agent->unfiledItems(), 0);
    EXPECT_EQ(agent->itemsToPurge(), 0);
    const QStringList lines = log->takeLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("Stowlet Agent.UnfiledItems: ")))
        << lines.value(0).toStdString();
    EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("Stowlet Agent.ItemsToPurge: ")))
        << lines.value(1).toStdString();
    // The archived count needs no session.
    EXPECT_EQ(agent->itemsCount(), 2);
}

} // namespace
