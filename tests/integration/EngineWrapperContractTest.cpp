// The typed wrappers of interfaces/ against the real engine, the way the control panel will use
// them: a demo profile is filed once by six agents, then every member of every wrapper is called
// once and its answer checked against the archive. The same test runs twice: with the engine's
// classes served in this process (QV_ENGINE_IN_PROCESS), and with QVStowlet on the private bus.
// QVErrorLog and QVConfig run on the bus in both.
#include "interfaces/AgentRef.h"
#include "interfaces/AgentStoreRef.h"
#include "interfaces/BackupServerEvents.h"
#include "interfaces/BackupServerRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConnectorRef.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorEvents.h"
#include "interfaces/MonitorRef.h"
#include "interfaces/PeriodRef.h"
#include "interfaces/StoreRef.h"
#include "interfaces/StowletEvents.h"
#include "interfaces/StowletRef.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/BusServices.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#ifdef QV_ENGINE_IN_PROCESS
#include "engine/agents/AgentClasses.h"
#include "engine/core/EngineCoreClasses.h"
#include "engine/core/StowletServer.h"
#include "engine/history/History.h"
#include "engine/history/HistoryClasses.h"
#include "engine/periods/PeriodClasses.h"
#include "engine/stores/StoreClasses.h"
#include "platform/automation/AutomationServer.h"
#endif

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// Upper bound for every wait below. QTest::qWaitFor returns as soon as its condition holds and
// handles events in the meantime, so the full minute is spent only when something fails.
constexpr int waitMsecs = 60000;
// Configuration key of the archive, the root of the keys that MyRoot() returns. An agent with
// index 1 must answer "Componants.Stowlet.History.Agents.1". The spelling is part of the key and
// has to stay as it is.
const QString historyKey = QStringLiteral("Componants.Stowlet.History");

// The engine is configured with this path and the tests compare its answers with it, so set-up and
// checks cannot drift apart. The same holds for backupPath().
QString storePath()
{
    return QDir(testHome()).filePath(QStringLiteral("stores"));
}

QString backupPath()
{
    return QDir(testHome()).filePath(QStringLiteral("backup"));
}

// Takes only dates that exist in the calendar: what make() returns is dereferenced without a
// check. The callers all pass literal dates.
AutomationDate dateOf(int year, int month, int day)
{
    return *AutomationDateTime::make(year, month, day);
}

// Calls each wrapper against one engine that the whole suite shares. SetUpTestSuite files the
// profile and stops the engine, SetUp hands each test the root reference, and TearDownTestSuite
// shuts everything down. Since the archive and its settings carry over from test to test, a test
// either puts back what it changed or leaves a value the later ones can live with. GoogleTest runs
// the tests in the order they are defined unless told to shuffle; a test that needs agents or
// periods must therefore stand before HistoryRef, which clears them.
class EngineWrapperContractTest : public ::testing::Test
{
protected:
    // Files the demo profile once for the whole suite, then stops the engine, so that the tests
    // call into an archive that stands still.
    static void SetUpTestSuite()
    {
        // An ASSERT in here only returns from this function. Whatever was set up before it stays
        // as it is, and s_engine is still null if the failure came before its creation.
        ASSERT_TRUE(ErrorLogClient::attach());
        ScenarioProfile::build(2);
        ASSERT_TRUE(ConfigClient::attach());
        ScenarioEngine::configure(storePath(), backupPath());
#ifdef QV_ENGINE_IN_PROCESS
        // The classes are registered and the server started before attach() below, so that the
        // engine is found in this process; SetUp checks that it was. start() is given a function
        // that makes a History rather than a History itself, and the StowletRef test expects a
        // different object after FreeHistory().
        s_server = std::make_unique<AutomationServer>(QString::fromLatin1(EngineClient::serverProgram));
        EngineCoreClasses::registerClasses(*s_server);
        HistoryClasses::registerClasses(*s_server);
        PeriodClasses::registerClasses(*s_server);
        StoreClasses::registerClasses(*s_server);
        AgentClasses::registerClasses(*s_server);
        StowletServer::start([] { return std::make_shared<History>(); });
#endif
        s_engine = std::make_unique<ScenarioEngine>();
        ASSERT_TRUE(s_engine->attach());
        // One folder type for each agent plan, in the order of the plans.
        QList<int> folders;
        for (const ScenarioEngine::AgentPlan& plan : ScenarioEngine::agentPlans())
            folders << plan.folderType;
        s_engine->createAgents(ScenarioProfile::defaultFolderPaths(folders));
        s_engine->start();
        ASSERT_TRUE(s_engine->waitForRun(waitMsecs));
        // The filing run has ended, but the engine would still start further runs by itself.
        // Stopping it keeps counts, watermarks and stores steady while the tests compare them with
        // one another.
        stop(s_engine->root());
    }

    // Stops the engine. A tick under way is aborted first, so the stop may come after the call.
    static void stop(const StowletRef& engine)
    {
        engine.SetRun(false);
        // Run() is asked again until it answers False, with events handled between the calls. A
        // timeout is a fatal failure that returns from stop() only, so a caller that must not go
        // on wraps the call in ASSERT_NO_FATAL_FAILURE, as RunThroughTypedEvents does.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.Run(); }, waitMsecs));
    }

    // Takes things down in the reverse order of the set-up: the engine's references first, then
    // the server in this process if there is one, then the configuration and error log clients.
    // Only after these are let go can the wait for the three services to end succeed. The check
    // for a null engine covers a set-up that broke off early.
    static void TearDownTestSuite()
    {
        if (s_engine) {
            // Shutdown is the last member of the root: it raises Activity("Shutdown") at once
            // when the engine is idle.
            StowletEvents events;
            bool shutDown = false;
            // The flag is or-ed so that an activity raised after Shutdown cannot clear it again.
            // No wait stands between Shutdown() and the check: the event has to arrive within the
            // call.
            events.onActivity = [&](EngineActivity activity) { shutDown |= activity == EngineActivity::Shutdown; };
            events.connect(s_engine->root());
            s_engine->root().Shutdown();
            EXPECT_TRUE(shutDown);
            events.disconnect();
            s_engine->release();
            s_engine.reset();
        }
#ifdef QV_ENGINE_IN_PROCESS
        s_server.reset();
#endif
        ConfigClient::detach();
        ErrorLogClient::detach();
        expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" }, waitMsecs);
    }

    void SetUp() override
    {
        // Null when the set-up failed before the engine was made. The test then fails here instead
        // of dereferencing a null pointer on the next line.
        ASSERT_TRUE(s_engine);
        root = s_engine->root();
        ASSERT_FALSE(root.isNull());
#ifdef QV_ENGINE_IN_PROCESS
        // Proves that this build tests what it is meant to. Without the check, a run that reached
        // an engine on the bus would pass just as well and the local path would go untested; the
        // other branch guards the opposite case.
        ASSERT_TRUE(root.handle().isLocal());
#else
        ASSERT_FALSE(root.handle().isLocal());
#endif
    }

    // Asks the root each time instead of keeping a reference, because FreeHistory() in the
    // StowletRef test replaces the object. A reference kept from before would go on meaning the
    // old one.
    HistoryRef history() const { return root.History(); }

    // A period that holds archived items.
    PeriodRef filledPeriod() const
    {
        // Takes the first period with items in it, in the collection's order. When there is none
        // the result is a null reference, so each caller asserts on isNull() before using it.
        for (const PeriodRef& period : history().Periods().Items()) {
            if (period.ItemsCount() > 0)
                return period;
        }
        return {};
    }

    StowletRef root;

    // Static, so that it outlives the fixture object GoogleTest makes anew for each test. s_server
    // below has to outlast it, which is why TearDownTestSuite resets this one first.
    static inline std::unique_ptr<ScenarioEngine> s_engine;
#ifdef QV_ENGINE_IN_PROCESS
    static inline std::unique_ptr<AutomationServer> s_server;
#endif
};

TEST_F(EngineWrapperContractTest, StowletRef)
{
    EXPECT_TRUE(root.Configured());
    root.SetConfigured(true); // already configured: the engine logs the event it does not take
    EXPECT_TRUE(root.Configured());
    EXPECT_FALSE(root.Run());
    root.SetRun(true);
    EXPECT_TRUE(root.Run());
    // Unlike stop(), this expects the stop to be done when the call returns, which can hold only
    // while no tick is under way. Do not put a wait or other event handling between the two SetRun
    // calls.
    root.SetRun(false);
    EXPECT_FALSE(root.Run());

    // The level is remembered and set again below because later tests use the same engine. In
    // between, the monitor must report the same level as the root, as both show one setting.
    const QString level = root.Logging();
    root.SetLogging(QStringLiteral("Verbose"));
    EXPECT_EQ(root.Logging(), QStringLiteral("Verbose"));
    EXPECT_EQ(root.Monitor().Logging(), QStringLiteral("Verbose"));
    root.SetLogging(level);

    root.SetMaxBackupConfigFiles(3);
    EXPECT_EQ(root.MaxBackupConfigFiles(), 3);
    root.SetFreeze(true);
    EXPECT_TRUE(root.Freeze());
    root.SetFreeze(false);
    EXPECT_FALSE(root.Freeze());
    EXPECT_FALSE(root.FileDisabled());
    EXPECT_FALSE(root.ImportDisabled());
    EXPECT_FALSE(root.PurgeDisabled());
    EXPECT_FALSE(root.Monitor().isNull());

    // This reference is held across FreeHistory() so that the new object can be compared with the
    // old one. The new history must count the same six agents, which shows that they do not live
    // in the freed object alone.
    const HistoryRef before = root.History();
    EXPECT_TRUE(before.isSameObject(root.History()));
    root.FreeHistory();
    const HistoryRef after = root.History();
    EXPECT_FALSE(after.isSameObject(before));
    EXPECT_EQ(after.Agents().Count(), 6);

    root.ReleaseOutlook(); // its answer means nothing
    EXPECT_GT(root.CountActiveManagedItems(), 0);
    // A backup file that does not load changes nothing.
    EXPECT_FALSE(root.Recover(backupPath(), storePath(), QStringLiteral("no such backup.xml")));
    EXPECT_EQ(root.History().StorePath(), storePath());
    EXPECT_TRUE(root.BackupTasks());
    EXPECT_FALSE(QDir(backupPath()).entryList({ QStringLiteral("*Config.xml") }, QDir::Files).isEmpty());
    // The answer is a set of flags. Only the bit for a missing backup folder is tested here; other
    // bits may be set without failing the test.
    EXPECT_EQ(root.QueryBackupPossible() & SLBackupStatus::BSNoBackupFolder, 0);
}

// Nothing in the engine sets BackupEnabled: History.BackupDue stays False until a client sets it,
// as the control panel does when it binds the engine.
TEST_F(EngineWrapperContractTest, BackupEnabledMakesBackupDue)
{
    const HistoryRef archive = history();
    // A date long past removes the other reason for BackupDue to be False, so what follows depends
    // on BackupEnabled alone. The flag is switched off again at the end, and the HistoryRef test
    // counts on that.
    archive.SetNextBackup(dateOf(2001, 1, 1));
    EXPECT_FALSE(root.BackupEnabled());
    EXPECT_FALSE(archive.BackupDue());
    root.SetBackupEnabled(true);
    EXPECT_TRUE(root.BackupEnabled());
    EXPECT_TRUE(archive.BackupDue());
    root.SetBackupEnabled(false);
    EXPECT_FALSE(archive.BackupDue());
}

TEST_F(EngineWrapperContractTest, AgentRef)
{
    const HistoryRef archive = history();
    const AgentRef agent = archive.Agent(QStringLiteral("Received Emails"));
    ASSERT_FALSE(agent.isNull());
    EXPECT_TRUE(agent.Parent().isSameObject(archive));
    const qint16 index = agent.Index();
    EXPECT_TRUE(archive.Agent(index).isSameObject(agent));
    EXPECT_EQ(agent.MyRoot(), historyKey + QStringLiteral(".Agents.") + QString::number(index));
    // Here and below, a setter given the value just read sends the call through the wrapper
    // without changing what the agent does, so later tests find it as it was configured.
    agent.SetName(agent.Name());
    EXPECT_EQ(agent.Name(), QStringLiteral("Received Emails"));
    agent.SetMonitorType(agent.MonitorType());
    EXPECT_EQ(agent.MonitorType(), QStringLiteral("Mail and Post"));

    const QStringList folders = agent.Folders();
    ASSERT_EQ(folders.size(), 1);
    // Adding a folder that is already listed answers True and makes no second entry, as the
    // unchanged list shows. Removing one that is not listed answers False.
    EXPECT_TRUE(agent.AddFolder(folders.first()));
    EXPECT_EQ(agent.Folders(), folders);
    EXPECT_FALSE(agent.RemoveFolder(QStringLiteral("\\\\Mailbox\\Nowhere")));
    agent.SetSubFolders(agent.SubFolders());

    agent.SetFileDisabled(false);
    EXPECT_FALSE(agent.FileDisabled());
    agent.SetImportDisabled(false);
    EXPECT_FALSE(agent.ImportDisabled());
    // Purging has to stay off from here on in this test: RunPurge() below is expected to end at
    // once because of it.
    agent.SetPurgeDisabled(true);
    EXPECT_TRUE(agent.PurgeDisabled());
    agent.SetPurgeNotify(slPurgeNotify::PNDontAsk);
    EXPECT_EQ(agent.PurgeNotify(), slPurgeNotify::PNDontAsk);

    agent.SetRemovePeriod(qint16(40));
    EXPECT_EQ(agent.RemovePeriod(), 40);
    // A text box's text is converted by the engine, or refused before it reaches the agent.
    agent.SetRemovePeriod(QStringLiteral("30"));
    EXPECT_EQ(agent.RemovePeriod(), 30);
    EXPECT_THROW(agent.SetRemovePeriod(QStringLiteral("thirty")), AutomationError);
    EXPECT_EQ(agent.RemovePeriod(), 30);
    agent.SetStoreCount(qint16(2));
    EXPECT_EQ(agent.StoreCount(), 2);
    agent.SetStoreCount(QStringLiteral("1"));
    EXPECT_EQ(agent.StoreCount(), 1);
    // A valid number, but above 32767, the most a qint16 holds. It must be refused with an error
    // rather than cut down: the low 16 bits of 70000 would give 4464 without a word.
    EXPECT_THROW(agent.SetStoreCount(QStringLiteral("70000")), AutomationError);
    agent.SetStoreUnits(agent.StoreUnits());
    agent.SetStoreFormat(agent.StoreFormat());
    agent.SetStoreBoundary(agent.StoreBoundary());
    agent.SetFileAfterCount(agent.FileAfterCount());
    agent.SetFileAfterUnits(agent.FileAfterUnits());
    agent.SetRunPurgeAfterCount(qint16(12));
    EXPECT_EQ(agent.RunPurgeAfterCount(), 12);
    agent.SetRunPurgeAfterUnits(QStringLiteral("Days"));
    EXPECT_EQ(agent.RunPurgeAfterUnits(), QStringLiteral("Days"));
    const AutomationDate filed = agent.LastFile();
    EXPECT_GT(filed.days, 0.0);
    agent.SetLastFile(filed);
    EXPECT_EQ(agent.LastFile(), filed);
    agent.SetLastPurge(agent.LastPurge());

    EXPECT_TRUE(agent.Imports().isEmpty());
    const QString import = QStringLiteral("\\\\Mailbox\\Old mail");
    // The second argument is the subfolder setting of the new import, read back as True just
    // below. The import is removed again before RunImport(), which would otherwise have a folder
    // to work on.
    EXPECT_TRUE(agent.AddImport(import, true));
    EXPECT_EQ(agent.Imports(), QStringList { import });
    EXPECT_TRUE(agent.GetImportSubfolders(import));
    EXPECT_TRUE(agent.SetImportSubfolders(import, false));
    EXPECT_FALSE(agent.GetImportSubfolders(import));
    EXPECT_TRUE(agent.RemoveImport(import));
    EXPECT_TRUE(agent.Imports().isEmpty());
    agent.SetImportTime(AutomationDate {});
    EXPECT_EQ(agent.ImportTime(), AutomationDate {});

    // Nothing new to file, purging off, no import listed: each run ends at once.
    EXPECT_TRUE(agent.RunFile());
    EXPECT_TRUE(agent.RunPurge());
    EXPECT_TRUE(agent.RunImport());

    EXPECT_GT(agent.ItemsCount(), 0);
    // The count is of items that could be purged, and it is above zero even though PurgeDisabled
    // is set and RunPurge() has just run. Unfiled items are expected to be part of it, never more.
    EXPECT_GT(agent.ItemsToPurge(), 0);
    EXPECT_LE(agent.UnfiledItems(), agent.ItemsToPurge());
    EXPECT_GT(agent.CountActiveManagedItems(), 0);
    EXPECT_LE(agent.EarliestStore(), agent.MostRecentStore());
    EXPECT_GT(agent.Periods().Count(), 0);
}

TEST_F(EngineWrapperContractTest, PeriodRef)
{
    const HistoryRef archive = history();
    const PeriodRef period = filledPeriod();
    ASSERT_FALSE(period.isNull());
    EXPECT_TRUE(period.Parent().isSameObject(archive));
    // Index and folder name are two ways to the same period. Both must lead to the very object the
    // collection gave, not to a second one with equal values.
    EXPECT_TRUE(archive.Period(period.Index()).isSameObject(period));
    EXPECT_TRUE(archive.Period(period.FolderName()).isSameObject(period));
    EXPECT_TRUE(period.MyRoot().startsWith(historyKey + QStringLiteral(".Periods.")));
    EXPECT_TRUE(period.FolderName().startsWith(QStringLiteral("File-")));
    EXPECT_EQ(period.FolderFormat(), QStringLiteral("File-'@yyyy'"));
    EXPECT_TRUE(period.FileName().endsWith(QStringLiteral(".pst")));
    EXPECT_TRUE(period.FullFileName().startsWith(storePath()));
    EXPECT_TRUE(period.FullFileName().endsWith(period.FileName()));
    EXPECT_TRUE(period.FullBackupFileName().startsWith(backupPath()));
    EXPECT_GT(period.FileSize(), 0);
    EXPECT_LT(period.FirstEntry(), period.LastEntry());
    EXPECT_TRUE(period.Connected());
    // A recorded date is only a note of a backup. Nothing has been copied to the backup folder for
    // this period, so BackupLocated() still gives the empty date.
    period.SetBackupRecorded(dateOf(2020, 5, 1));
    EXPECT_EQ(period.BackupRecorded(), dateOf(2020, 5, 1));
    EXPECT_EQ(period.BackupLocated(), AutomationDate {});
    // With this policy the period needs a backup in spite of the date recorded above. The policy
    // belongs to the archive, not to the period, and stays set until the HistoryRef test changes
    // it.
    archive.SetBackupPolicy(osBackupPolicy::BPAlways);
    EXPECT_EQ(period.BackupStatus(), osBackupStatus::osNeedsBackup);
    // The agent's runs above opened the engine's session; released, it holds no store file.
    root.ReleaseOutlook();
    EXPECT_TRUE(period.SourceReleased());
    EXPECT_GT(period.ItemsCount(), 0);
    EXPECT_LE(period.EarliestStore(), period.MostRecentStore());
    EXPECT_GT(period.Watermark().days, 0.0);
    EXPECT_TRUE(period.IntegrityCheck());
    EXPECT_GT(period.FileWatermark().days, 0.0);

    const QList<AgentStoreRef> stores = period.AgentStores().Items();
    ASSERT_FALSE(stores.isEmpty());
    EXPECT_EQ(period.AgentStores().Count(), stores.size());
    EXPECT_TRUE(period.AgentStore(stores.first().FolderName()).isSameObject(stores.first()));
    EXPECT_TRUE(period.AgentStore(stores.first().Index()).isSameObject(stores.first()));
    // A null name finds nothing and gives a null reference; it does not throw.
    EXPECT_TRUE(period.AgentStore(QString()).isNull());
}

TEST_F(EngineWrapperContractTest, AgentStoreAndStoreRefs)
{
    const PeriodRef period = filledPeriod();
    ASSERT_FALSE(period.isNull());
    AgentStoreRef agentStore;
    for (const AgentStoreRef& candidate : period.AgentStores().Items()) {
        // The loop runs on after a match, so the last agent store with items is the one used. An
        // empty one would not do: the watermark and date checks below need items that were filed.
        if (candidate.ItemsCount() > 0)
            agentStore = candidate;
    }
    ASSERT_FALSE(agentStore.isNull());
    EXPECT_TRUE(agentStore.Parent().isSameObject(period));
    // The keys are nested: a store's key begins with its agent store's, and that one with its
    // period's.
    EXPECT_TRUE(agentStore.MyRoot().startsWith(period.MyRoot()));
    EXPECT_GT(agentStore.Index(), 0);
    EXPECT_TRUE(s_engine->agentNames().contains(agentStore.FolderName()));
    EXPECT_LE(agentStore.EarliestStore(), agentStore.MostRecentStore());
    EXPECT_GT(agentStore.FileWatermark().days, 0.0);
    // Both resets do their work and answer False.
    EXPECT_FALSE(agentStore.ResetWatermark());
    EXPECT_FALSE(agentStore.ResetSearchItems());

    const QList<StoreRef> stores = agentStore.Stores().Items();
    ASSERT_FALSE(stores.isEmpty());
    EXPECT_EQ(agentStore.Stores().Count(), stores.size());
    EXPECT_TRUE(agentStore.Store(QString()).isNull());
    // Adds up the items of the single stores. The sum must equal the agent store's own count, so
    // an item counted in two stores, or in none, is noticed at the end.
    qint32 items = 0;
    for (const StoreRef& store : stores) {
        EXPECT_TRUE(store.Parent().isSameObject(agentStore));
        EXPECT_TRUE(agentStore.Store(store.Index()).isSameObject(store));
        EXPECT_TRUE(store.MyRoot().startsWith(agentStore.MyRoot()));
        EXPECT_FALSE(store.FolderName().isEmpty());
        EXPECT_FALSE(store.FolderFormat().isEmpty());
        EXPECT_LT(store.FirstEntry(), store.LastEntry());
        // Zero is allowed here, unlike for the agent store above, whose watermark must be later
        // than the empty date.
        EXPECT_GE(store.FileWatermark().days, 0.0);
        // Called only to see that the call gets through; its answer is not checked.
        store.Touched();
        items += store.ItemsCount();
    }
    EXPECT_EQ(items, agentStore.ItemsCount());
}

TEST_F(EngineWrapperContractTest, MonitorRef)
{
    const MonitorRef monitor = root.Monitor();
    EXPECT_FALSE(monitor.Processing());
    // Calls whose answer is not looked at, here and below, depend on the tests that ran before.
    // They still fail the test if the wrapper throws.
    monitor.Running();
    EXPECT_FALSE(monitor.Aborted());
    EXPECT_FALSE(monitor.Filing());
    EXPECT_FALSE(monitor.Importing());
    EXPECT_FALSE(monitor.Purging());
    EXPECT_FALSE(monitor.BackingUp());
    EXPECT_EQ(monitor.Logging(), root.Logging());
    // What the last run left current; RunThroughTypedEvents reads the agent during a run.
    monitor.CurrentAgent();
    monitor.CurrentFolder();
    monitor.CurrentItem();
    EXPECT_TRUE(monitor.CurrentStore().isEmpty());
    EXPECT_TRUE(monitor.CurrentFile().isEmpty());
    monitor.CurrentError();
    // The counters of the suite's filing run, or of the runs of the tests before.
    monitor.ProgressCounters();
    monitor.ForecastCounters();
    // Existence is asked after the read on purpose: reading an unknown counter gives 0 and must
    // not create it.
    EXPECT_EQ(monitor.ProgressCounterRead(QStringLiteral("No such counter")), 0);
    EXPECT_FALSE(monitor.ProgressCounterExists(QStringLiteral("No such counter")));
    EXPECT_EQ(monitor.ForecastCounterRead(QStringLiteral("No such counter")), 0);
    EXPECT_FALSE(monitor.ForecastCounterExists(QStringLiteral("No such counter")));
}

// A run seen through the typed events: the root's Run and Activity, the monitor's progress with
// the current agent read while the engine waits in the event, and the counters it left.
TEST_F(EngineWrapperContractTest, RunThroughTypedEvents)
{
    const MonitorRef monitor = root.Monitor();
    root.SetLogging(QStringLiteral("On"));
    StowletEvents engineEvents;
    QList<bool> runs;
    QList<EngineActivity> activities;
    engineEvents.onRun = [&](bool running) { runs << running; };
    engineEvents.onActivity = [&](EngineActivity activity) { activities << activity; };
    // Both listeners are connected before dueAgain() starts the run; connected later, they could
    // miss its first events.
    engineEvents.connect(root);
    MonitorEvents monitorEvents;
    QList<osProcessingEvents> progress;
    QStringList agents;
    QList<Counter> forecast;
    // A value no count can have, so an untouched variable is not mistaken for a count of zero.
    qint32 agentItems = -1;
    // What each event carries, as the monitor had it when raising it: the current agent, and the
    // forecast counters, which a run clears again when it ends.
    monitorEvents.onProcessingDetails = [&](osProcessingEvents event, const MonitorRef::Details& details) {
        progress << event;
        if (event == osProcessingEvents::osAgentStarted)
            agents << details.Name.toString();
        const auto counted = std::find_if(details.Counters.cbegin(), details.Counters.cend(),
            [](const Counter& counter) { return counter.Name == QLatin1String("AgentItems"); });
        // Only the first folder event that carries the AgentItems counter is kept. Later ones
        // leave the list alone, so the list and agentItems come from the same moment of the run.
        if (event == osProcessingEvents::osFolderStarted && forecast.isEmpty() && counted != details.Counters.cend()) {
            forecast = details.Counters;
            agentItems = counted->Value;
        }
    };
    monitorEvents.connect(monitor);

    s_engine->dueAgain(true);
    ASSERT_TRUE(s_engine->waitForRun(waitMsecs));
    // The end of the run and the arrival of its last event in this process are two things, so the
    // event is waited for by itself.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return progress.contains(osProcessingEvents::osProcessingComplete); }, waitMsecs));
    ASSERT_NO_FATAL_FAILURE(stop(root));

    // Run() may already answer False while the matching event is still on its way. The wait is for
    // the last Run event to say False, not just for some event to have come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runs.isEmpty() && !runs.last(); }, waitMsecs));
    EXPECT_TRUE(runs.contains(true));
    EXPECT_TRUE(activities.contains(EngineActivity::Start));
    EXPECT_TRUE(activities.contains(EngineActivity::Complete));
    EXPECT_TRUE(progress.contains(osProcessingEvents::osProcessingStarted));
    EXPECT_TRUE(progress.contains(osProcessingEvents::osFilingStarted));
    EXPECT_TRUE(progress.contains(osProcessingEvents::osProcessingComplete));
    EXPECT_TRUE(agents.contains(QStringLiteral("Received Emails"))) << agents.join(u',').toStdString();
    // The filing run counts the watched folders' items before it walks them.
    ASSERT_FALSE(forecast.isEmpty());
    EXPECT_GT(agentItems, 0);
    const auto counted = std::find_if(forecast.cbegin(), forecast.cend(),
        [](const Counter& counter) { return counter.Name == QLatin1String("AgentItems"); });
    ASSERT_NE(counted, forecast.cend());
    EXPECT_EQ(counted->Value, agentItems);
    root.SetLogging(QStringLiteral("Off"));
}

// Notify's answer goes back to the engine through the handler's reference; the details arrive as
// the record that was sent, the agent's index included.
TEST_F(EngineWrapperContractTest, NotifyAnswerByReference)
{
    StowletEvents events;
    PurgeNotifyDetails seen;
    events.onNotify = [&](SLNotifyType type, const QVariant& details, slPurgeNotifyResult& answer) {
        EXPECT_EQ(type, SLNotifyType::NTPurgeWarning);
        EXPECT_TRUE(PurgeNotifyDetails::fromVariant(details, seen));
        answer = slPurgeNotifyResult::PRDontContinue;
    };
    // Connected after the scenario's own listener, which answers "continue": this one answers last.
    events.connect(root);
    // The fields are filled by position: five items of type MailItems in the Inbox, for the agent
    // "Received Emails" with index 1. The checks below look for the same values in what the
    // handler received.
    const PurgeNotifyDetails asked { 5, QStringLiteral("MailItems"), QStringLiteral("\\\\Mailbox\\Inbox"),
        QStringLiteral("Received Emails"), 1 };
    // The engine's answer is the return value, so the handler has run and filled in seen before
    // the next line. No wait is needed.
    EXPECT_EQ(root.Notify(SLNotifyType::NTPurgeWarning, asked.toVariant()), slPurgeNotifyResult::PRDontContinue);
    EXPECT_EQ(seen.ItemCount, 5);
    EXPECT_EQ(seen.AgentName, QStringLiteral("Received Emails"));
    EXPECT_EQ(seen.AgentIndex, 1);
}

// The copy server's Status event with its cancel flag set by the handler: the run stops at the
// file it started and copies nothing.
TEST_F(EngineWrapperContractTest, BackupServerCancelByReference)
{
    const PeriodRef period = filledPeriod();
    ASSERT_FALSE(period.isNull());
    const BackupServerRef server = BackupServerRef::create();
    ASSERT_FALSE(server.isNull());
    EXPECT_EQ(server.ValidateSource(period.FullFileName()), SBBackupError::BENone);
    EXPECT_EQ(server.ValidateDestination(backupPath()), SBBackupError::BENone);
    // Fatal, unlike the two validations before it: with nothing added, Run() would have no file to
    // start and the wait for the cancel event would last its full minute.
    ASSERT_EQ(server.Add(period.FullFileName(), backupPath()), SBBackupError::BENone);
    EXPECT_TRUE(server.WorkToDo());

    BackupServerEvents events;
    QList<SBBackupEvent> seen;
    QString started;
    events.onStatus = [&](SBBackupEvent event, const QString& description, bool& cancel) {
        seen << event;
        if (event == SBBackupEvent::BEFileStart) {
            started = description;
            // Written through the reference, the flag has to travel back to the copy server before
            // it goes on with the file. That is what is tested: the server must then report
            // BECancel and never BEComplete.
            cancel = true;
        }
    };
    events.connect(server);
    server.Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.contains(SBBackupEvent::BECancel); }, waitMsecs));
    EXPECT_EQ(started, period.FullFileName());
    EXPECT_FALSE(seen.contains(SBBackupEvent::BEComplete));
    EXPECT_FALSE(server.RunSucceeded());
    // Holds only as long as no earlier test has backed up this period, since a copy from before
    // would lie at the same path.
    EXPECT_FALSE(QFile::exists(period.FullBackupFileName()));
    events.disconnect();
}

TEST_F(EngineWrapperContractTest, ConnectorRefs)
{
    const ConnectorRef engine(EngineClient::connector());
    EXPECT_EQ(engine.Componant(), QStringLiteral("Stowlet"));
    // Two dots mean a version of three parts, such as 1.2.3. The numbers themselves are left open
    // so that a new version does not break the test.
    EXPECT_EQ(engine.Version().count(u'.'), 2);

    const ConfigConnectorRef config(ConfigClient::connector());
    EXPECT_EQ(config.Componant(), QStringLiteral("Config"));
    EXPECT_EQ(config.Version().count(u'.'), 2);
    EXPECT_TRUE(config.FullFileName().endsWith(config.FileName()));
    EXPECT_EQ(config.FileName(), QStringLiteral("Config.xml"));

    // The real error log, started for this one connector; it ends again when let go.
    const ErrorConnectorRef log(ObjectHandle::create(QStringLiteral("QVErrorLog"), QStringLiteral("ErrorConnector")));
    EXPECT_EQ(log.Componant(), QStringLiteral("ErrorLog"));
    EXPECT_EQ(log.Version().count(u'.'), 2);
    EXPECT_TRUE(log.LogPath().endsWith(QStringLiteral("Log.txt")));
}

// Last, since it ends with ClearConfig: the archive's settings and look-ups.
TEST_F(EngineWrapperContractTest, HistoryRef)
{
    const HistoryRef archive = history();
    EXPECT_TRUE(archive.Parent().handle().isSameObject(root.handle()));
    EXPECT_EQ(archive.MyRoot(), historyKey);
    archive.SetName(archive.Name());
    EXPECT_EQ(archive.Name(), QStringLiteral("History"));

    const QList<AgentRef> agents = archive.Agents().Items();
    ASSERT_EQ(agents.size(), 6);
    EXPECT_EQ(archive.Agents().Count(), 6);
    // The collection and the look-up by number both count from 1, while the list from Items()
    // counts from 0: Agent(2) is agents.at(1).
    EXPECT_TRUE(archive.Agents().Item(1).isSameObject(agents.first()));
    EXPECT_TRUE(archive.Agent(qint16(2)).isSameObject(agents.at(1)));
    EXPECT_EQ(archive.Agent(QStringLiteral("Calendar")).Name(), QStringLiteral("Calendar"));
    EXPECT_TRUE(archive.Agent(QString()).isNull());
    EXPECT_TRUE(archive.Agent(QStringLiteral("No such agent")).isNull());
    EXPECT_EQ(archive.AgentTypeName(QStringLiteral("Calendar")), QStringLiteral("Calendar"));

    const AgentRef made = archive.CreateAgent();
    ASSERT_FALSE(made.isNull());
    // Six agents exist, so the new one gets index 7. It is deleted by that number given as text,
    // and the count returns to 6 for the checks that follow.
    EXPECT_EQ(made.Index(), 7);
    archive.DeleteAgent(QStringLiteral("7"));
    EXPECT_EQ(archive.Agents().Count(), 6);

    const QList<PeriodRef> periods = archive.Periods().Items();
    ASSERT_FALSE(periods.isEmpty());
    EXPECT_EQ(archive.Periods().Count(), periods.size());
    EXPECT_TRUE(archive.Period(qint16(1)).isSameObject(periods.first()));
    EXPECT_TRUE(archive.Period(periods.first().FolderName()).isSameObject(periods.first()));
    EXPECT_TRUE(archive.IsPeriodFile(periods.first().FileName()));
    // The name is formed like a period file's, for the year 2030, but no such file was made. The
    // answer is False and the number of periods must not change.
    EXPECT_FALSE(archive.AttachPeriod(QStringLiteral("20300101000000-20301231235959-20300101000000.pst")));
    EXPECT_EQ(archive.Periods().Count(), periods.size());

    EXPECT_GT(archive.FileWatermark(QStringLiteral("Received Emails")).days, 0.0);
    EXPECT_GT(archive.FileWatermark().days, 0.0);
    EXPECT_LE(archive.EarliestStore(QStringLiteral("Calendar")), archive.MostRecentStore(QStringLiteral("Calendar")));
    EXPECT_GT(archive.ItemsCount(), 0);
    EXPECT_LT(archive.FirstEntry(), archive.LastEntry());
    EXPECT_GT(archive.FileSize(), 0);

    archive.SetStorePath(archive.StorePath());
    EXPECT_EQ(archive.StorePath(), storePath());
    archive.SetStoreFormat(archive.StoreFormat());
    archive.SetPeriodUnits(archive.PeriodUnits());
    EXPECT_EQ(archive.PeriodUnits(), QStringLiteral("Year"));
    archive.SetPeriodCount(archive.PeriodCount());
    EXPECT_EQ(archive.PeriodCount(), 1);
    archive.SetPeriodReferenceDate(archive.PeriodReferenceDate());
    EXPECT_EQ(archive.PeriodReferenceDate(), dateOf(2000, 1, 1));
    EXPECT_TRUE(archive.SetPeriodFormat(archive.PeriodFormat()));
    EXPECT_EQ(archive.PeriodFormat(), QStringLiteral("File-'@yyyy'"));
    EXPECT_TRUE(archive.CheckReferenceDate(dateOf(2000, 1, 1)));
    // With periods of one year counted from 1 January 2000, 15 June 2024 falls in the period that
    // starts on 1 January 2024. Its end lies after midnight at the start of 31 December, so the
    // last day belongs to the period as well.
    EXPECT_EQ(archive.PeriodStart(dateOf(2024, 6, 15)), dateOf(2024, 1, 1));
    EXPECT_GT(archive.PeriodEnd(dateOf(2024, 6, 15)), dateOf(2024, 12, 31));

    archive.SetBackupPath(archive.BackupPath());
    EXPECT_EQ(archive.BackupPath(), backupPath());
    EXPECT_TRUE(archive.BackupLocationAvailable());
    archive.SetBackupEveryUnits(QStringLiteral("Hours"));
    EXPECT_EQ(archive.BackupEveryUnits(), QStringLiteral("Hours"));
    archive.SetBackupEveryCount(2);
    EXPECT_EQ(archive.BackupEveryCount(), 2);
    // Two hours of 3600 seconds each.
    EXPECT_EQ(archive.BackupSeconds(), 7200);
    archive.SetNextBackup(dateOf(2030, 1, 1));
    EXPECT_EQ(archive.NextBackup(), dateOf(2030, 1, 1));
    archive.SetBackupRecorded(dateOf(2025, 1, 1));
    EXPECT_EQ(archive.BackupRecorded(), dateOf(2025, 1, 1));
    // Recording a backup moves the next one: the 2030 date set above gives way to the recorded
    // date plus the interval. Dates count in days, so two hours are 2/24, about 0.0833, and the
    // tolerance of 1e-6 days is less than a tenth of a second.
    EXPECT_NEAR(archive.NextBackup().days, dateOf(2025, 1, 1).days + 2.0 / 24, 1e-6);
    archive.SetBackupPolicy(osBackupPolicy::BPCheckStore);
    EXPECT_EQ(archive.BackupPolicy(), osBackupPolicy::BPCheckStore);
    archive.SetBackupUnattended(false);
    EXPECT_FALSE(archive.BackupUnattended());
    // BackupEnabled is off, as the test for it left it, so no backup is due whatever date
    // NextBackup holds.
    EXPECT_FALSE(archive.BackupDue());

    // Empties the archive that all tests share. The reference already held must show it at once,
    // with no agents and no periods left.
    archive.ClearConfig();
    EXPECT_EQ(archive.Agents().Count(), 0);
    EXPECT_EQ(archive.Periods().Count(), 0);
}

} // namespace
