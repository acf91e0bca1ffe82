// The file timer's tick, driven directly: the poll, the order of the runs, a failed run, the
// freeze, aborts and stops during a tick, and what survives a clear or a failure.
#include "platform/automation/AutomationError.h"
#include "engine/core/EngineHistory.h"
#include "engine/core/tests/EngineTestEnvironment.h"
#include "engine/core/Monitor.h"
#include "engine/core/RunGuard.h"
#include "platform/outlook/NameSpace.h"
#include "engine/core/Stowlet.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString s_historyLoad = QStringLiteral("History.Parent");

class FileTimerTest : public ::testing::Test
{
protected:
    // A running engine.
    std::shared_ptr<Stowlet> runningRoot()
    {
        env.setSetting(QStringLiteral("Configured"), true);
        env.setSetting(QStringLiteral("Run"), true);
        const auto root = env.root();
        root->Begin();
        env.events.clear();
        env.takeTrace();
        return root;
    }

    // The journal without the history's loading.
    QStringList calls() const
    {
        QStringList out = *env.journal;
        out.removeIf([](const QString& c) { return c == s_historyLoad || c.startsWith(u"History.MyRoot"); });
        return out;
    }

    QStringList statuses;
    test::EngineTestEnvironment env;
};

TEST_F(FileTimerTest, AHistoryWithoutAgentsOnlyReleasesOutlookAndRunsOn)
{
    const auto root = runningRoot();
    EventConnection status(env.monitor()->handle(), [&](const QString& event, QVariantList&) { statuses << event; });
    root->tick();
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(env.events.isEmpty());
    EXPECT_TRUE(root->fileTimer().isActive());
    EXPECT_EQ(root->state(), osStates::osRunning);
}

TEST_F(FileTimerTest, AgentsWithNothingDueRaiseNothing)
{
    const auto a = env.addAgent(QStringLiteral("A"));
    const auto root = runningRoot();
    root->tick();
    EXPECT_EQ(calls(), QStringList({ "A.PollTasks", "History.ResetSearchItems" }));
    EXPECT_EQ(a->polledWith, QList<osPollEvents> { osPollEvents::slTimerOutlookRunInFocus });
    EXPECT_TRUE(env.events.isEmpty());
    EXPECT_EQ(root->state(), osStates::osRunning);
}

TEST(FileTimer, RunsFileThenPurgeThenImportWithOneActivityPerTick)
{
    const struct
    {
        qint32 tasks;
        QStringList runs;
    } cases[] = {
        { 7, { "A.PollTasks", "A.RunFile", "A.RunPurge", "A.RunImport" } },
        { 6, { "A.PollTasks", "A.RunPurge", "A.RunImport" } },
        { 5, { "A.PollTasks", "A.RunFile", "A.RunPurge" } },
        { 2, { "A.PollTasks", "A.RunImport" } },
    };
    for (const auto& c : cases) {
        test::EngineTestEnvironment local;
        const auto a = local.addAgent(QStringLiteral("A"));
        const auto b = local.addAgent(QStringLiteral("B"));
        a->tasks = c.tasks;
        b->tasks = osAgentTasks::osRunFile;
        local.setSetting(QStringLiteral("Configured"), true);
        local.setSetting(QStringLiteral("Run"), true);
        local.setSetting(QStringLiteral("Logging"), QStringLiteral("Verbose"));
        const auto root = local.root();
        root->Begin();
        local.events.clear();
        local.journal->clear();
        root->tick();
        QStringList expected { "History.Parent", "History.MyRoot Componants.Stowlet.History" };
        expected << c.runs;
        expected << "B.PollTasks"
                 << "B.RunFile"
                 << "History.ResetSearchItems"
                 << "History.ResetWatermark";
        EXPECT_EQ(*local.journal, expected) << c.tasks;
        EXPECT_EQ(local.events, QStringList({ "Activity(Start)", "Activity(Complete)" })) << c.tasks;
        // The configured level reached the monitor before the runs.
        EXPECT_EQ(local.monitor()->logging(), QStringLiteral("Verbose"));
        EXPECT_FALSE(local.monitor()->processing());
        EXPECT_TRUE(local.monitor()->currentAgent().isNull());
        EXPECT_EQ(root->state(), osStates::osRunning);
        EXPECT_TRUE(root->fileTimer().isActive());
    }
}

TEST_F(FileTimerTest, AFailedRunEndsTheTick)
{
    const auto a = env.addAgent(QStringLiteral("A"));
    const auto b = env.addAgent(QStringLiteral("B"));
    a->tasks = osAgentTasks::osRunFile | osAgentTasks::osRunPurge;
    a->fileResult = false;
    b->tasks = osAgentTasks::osRunFile;
    const auto root = runningRoot();
    root->tick();
    EXPECT_EQ(
        calls(), QStringList({ "A.PollTasks", "A.RunFile", "History.ResetSearchItems", "History.ResetWatermark" }));
    EXPECT_EQ(env.events, QStringList({ "Activity(Start)", "Activity(Complete)" }));
    // The failed agent stays current until the next tick replaces it.
    EXPECT_TRUE(env.monitor()->currentAgent().isSameObject(a->handle()));
    EXPECT_TRUE(root->fileTimer().isActive());
}

TEST_F(FileTimerTest, AFrozenTickPollsNothingAndReleasesOutlook)
{
    const auto a = env.addAgent(QStringLiteral("A"));
    a->tasks = osAgentTasks::osRunFile;
    const auto root = runningRoot();
    const int interval = root->fileTimer().interval();
    root->setFreeze(true);
    const auto before = root->nameSpace();
    ASSERT_TRUE(before);
    root->tick();
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(root->fileTimer().isActive());
    EXPECT_EQ(root->fileTimer().interval(), interval);
    EXPECT_NE(root->nameSpace(), before);
    // Unfrozen, every tick ends by releasing the session too.
    root->setFreeze(false);
    const auto again = root->nameSpace();
    root->tick();
    EXPECT_NE(root->nameSpace(), again);
}

// While a run is in progress (a client's, which serves timers between its items) a tick does
// nothing: it polls no agent, raises nothing, keeps the session and stays on; the next one runs.
TEST_F(FileTimerTest, ATickDuringARunDoesNothingAndComesAgain)
{
    const auto a = env.addAgent(QStringLiteral("A"));
    a->tasks = osAgentTasks::osRunFile;
    const auto root = runningRoot();
    const auto session = root->nameSpace();
    {
        const RunGuard clientRun;
        root->tick();
        EXPECT_TRUE(calls().isEmpty());
        EXPECT_TRUE(env.events.isEmpty());
        EXPECT_EQ(root->nameSpace(), session);
        EXPECT_TRUE(root->fileTimer().isActive());
    }
    root->tick();
    EXPECT_EQ(
        calls(), QStringList({ "A.PollTasks", "A.RunFile", "History.ResetSearchItems", "History.ResetWatermark" }));
    EXPECT_EQ(env.events, QStringList({ "Activity(Start)", "Activity(Complete)" }));
}

// A stop during a run: the agent confirms the abort, no further run of that agent and no later
// agent runs, and the timer stays off.
TEST_F(FileTimerTest, AStopDuringARunEndsTheTickAndStaysStopped)
{
    const auto a = env.addAgent(QStringLiteral("A"));
    const auto b = env.addAgent(QStringLiteral("B"));
    a->tasks = osAgentTasks::osRunFile | osAgentTasks::osRunPurge | osAgentTasks::osRunImport;
    b->tasks = osAgentTasks::osRunFile;
    const auto root = runningRoot();
    a->actionIn = QStringLiteral("RunFile");
    a->action = [&] { root->setRun(false); };
    root->tick();
    EXPECT_EQ(calls(), QStringList({ "A.PollTasks", "A.RunFile", "History.ResetSearchItems" }));
    EXPECT_EQ(env.events, QStringList({ "Activity(Start)", "Activity(Stop)", "Run(false)" }));
    EXPECT_EQ(root->state(), osStates::osStopped);
    EXPECT_FALSE(root->fileTimer().isActive());
    EXPECT_EQ(env.setting(QStringLiteral("Run")), QVariant(false));
}

// A stop that arrives between runs (here while the client handles Activity "Start") finds no
// walk to confirm it: the tick confirms it, runs nothing more and stays stopped.
TEST_F(FileTimerTest, AStopBetweenRunsIsConfirmedByTheTick)
{
    const auto a = env.addAgent(QStringLiteral("A"));
    a->tasks = osAgentTasks::osRunFile | osAgentTasks::osRunPurge;
    const auto root = runningRoot();
    EventConnection client(root->handle(), [&](const QString& event, QVariantList& args) {
        if (event == QLatin1String("Activity") && args.value(0).toString() == QLatin1String("Start"))
            root->setRun(false);
    });
    root->tick();
    EXPECT_EQ(calls(), QStringList({ "A.PollTasks", "History.ResetSearchItems" }));
    EXPECT_EQ(root->state(), osStates::osStopped);
    EXPECT_FALSE(root->fileTimer().isActive());
    EXPECT_TRUE(env.monitor()->aborted());
}

// A stop served while an agent's poll waits (for the configuration store, say): no run begins,
// nothing is raised, and the engine stays stopped.
TEST_F(FileTimerTest, AStopDuringThePollStartsNoRun)
{
    const auto a = env.addAgent(QStringLiteral("A"));
    a->tasks = osAgentTasks::osRunFile;
    const auto root = runningRoot();
    a->actionIn = QStringLiteral("PollTasks");
    a->action = [&] { root->setRun(false); };
    root->tick();
    EXPECT_EQ(calls(), QStringList({ "A.PollTasks", "History.ResetSearchItems" }));
    EXPECT_EQ(env.events, QStringList({ "Run(false)" }));
    EXPECT_EQ(root->state(), osStates::osStopped);
    EXPECT_FALSE(root->fileTimer().isActive());
    EXPECT_FALSE(env.monitor()->processing());
    EXPECT_EQ(env.takeLines(), QStringList());
}

TEST_F(FileTimerTest, AShutdownDuringARunNeverPurgesAndEndsInWasRunning)
{
    const auto a = env.addAgent(QStringLiteral("A"));
    a->tasks = osAgentTasks::osRunFile | osAgentTasks::osRunPurge;
    const auto root = runningRoot();
    a->actionIn = QStringLiteral("RunFile");
    a->action = [&] { root->Shutdown(); };
    root->tick();
    EXPECT_EQ(calls(), QStringList({ "A.PollTasks", "A.RunFile", "History.ResetSearchItems" }));
    EXPECT_EQ(env.events, QStringList({ "Activity(Start)", "Activity(Shutdown)" }));
    EXPECT_EQ(root->state(), osStates::osWasRunning);
    EXPECT_FALSE(root->fileTimer().isActive());
    // The stored flags let the next Begin resume running.
    EXPECT_EQ(env.setting(QStringLiteral("Run")), QVariant(true));
}

// Clearing the configuration during a run deletes the history while the tick still uses it and
// its agents: they stay alive until the tick returns.
TEST_F(FileTimerTest, AClearDuringARunKeepsTheTicksObjectsAndStoresRunFalse)
{
    const auto a = env.addAgent(QStringLiteral("A"));
    a->tasks = osAgentTasks::osRunFile | osAgentTasks::osRunPurge;
    const auto root = runningRoot();
    std::weak_ptr<test::TestAgent> weakAgent = a;
    a->actionIn = QStringLiteral("RunFile");
    a->action = [&] { root->setConfigured(false); };
    const std::weak_ptr<EngineHistory> history = root->history();
    root->tick();
    EXPECT_EQ(root->state(), osStates::osUnConfigured);
    EXPECT_EQ(env.setting(QStringLiteral("Run")), QVariant(false));
    EXPECT_EQ(env.setting(QStringLiteral("Configured")), QVariant(false));
    EXPECT_FALSE(root->fileTimer().isActive());
    EXPECT_TRUE(calls().contains(QStringLiteral("History.Delete")));
    EXPECT_FALSE(calls().contains(QStringLiteral("A.RunPurge")));
    EXPECT_EQ(root->loadedHistory(), nullptr);
    // The abort confirmed after the clear finds the stop made already: nothing failed.
    const QStringList lines = env.takeLines();
    EXPECT_FALSE(lines.contains(QStringLiteral("Stowlet.StateTable: Unknown event 10 in State 3 (0)")))
        << lines.join(u'\n').toStdString();
}

TEST_F(FileTimerTest, AFailureInTheTickIsLoggedAndTheTimerRunsAgain)
{
    const auto root = runningRoot();
    root->setHistoryMaker([]() -> std::shared_ptr<EngineHistory> { throw AutomationError::cannotCreate(); });
    root->tick();
    EXPECT_TRUE(root->fileTimer().isActive());
    const QStringList lines = env.takeLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Stowlet.History: ActiveX component can't create object (429)")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Stowlet.tmrFile_Timer: Object variable or With block variable not set (91)")));
}

TEST_F(FileTimerTest, ATickDuringWhichTheRootIsDeletedLeavesTheTimerOff)
{
    const auto a = env.addAgent(QStringLiteral("A"));
    a->tasks = osAgentTasks::osRunFile;
    const auto root = runningRoot();
    a->actionIn = QStringLiteral("RunFile");
    a->action = [&] { root->Delete(); };
    root->tick();
    EXPECT_FALSE(root->fileTimer().isActive());
}

TEST_F(FileTimerTest, MonitorStatusTurnsIntoStateEventsAndActivity)
{
    const auto root = runningRoot();
    const auto monitor = env.monitor();
    monitor->Abort();
    EXPECT_TRUE(env.events.isEmpty());
    EXPECT_EQ(root->state(), osStates::osRunning);
    monitor->setProcessing(true);
    EXPECT_EQ(root->state(), osStates::osProcessing);
    monitor->ConfirmAbort();
    EXPECT_EQ(env.events, QStringList({ "Activity(Start)", "Activity(Stop)", "Run(false)" }));
    EXPECT_EQ(env.takeTrace(), QStringList({ "Running Activity", "Processing ", "Running Stop" }));
}

} // namespace
