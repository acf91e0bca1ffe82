// The engine's state machine: every row of its table and pairs it does not list, with the trace
// line each applied event logs, the events raised to clients, the stored flags and the timer.
#include "engine/core/tests/EngineTestEnvironment.h"
#include "engine/core/Monitor.h"
#include "engine/core/Stowlet.h"

#include <gtest/gtest.h>

using namespace qv;
using S = osStates;
using E = osEvents;

namespace {

enum class Start { Fresh, Stopped, Running, Processing, WasRunning, Unloaded };

// Brings a root into a state through its own members.
void arrange(test::EngineTestEnvironment& env, Start start)
{
    const auto root = env.root();
    if (start != Start::Fresh) {
        env.setSetting(QStringLiteral("Configured"), true);
        env.setSetting(
            QStringLiteral("Run"), start == Start::Running || start == Start::Processing || start == Start::WasRunning);
    }
    root->Begin();
    if (start == Start::Processing)
        env.monitor()->setProcessing(true);
    if (start == Start::WasRunning || start == Start::Unloaded)
        root->Shutdown();
    env.takeTrace();
    env.takeLines();
    env.events.clear();
    env.journal->clear();
}

struct Row
{
    const char* name;
    Start start;
    std::optional<E> event; // none: Begin with the start's flags
    S end;
    QStringList trace;
    QStringList events;
    QVariant configured; // stored flag afterwards
    QVariant run;
    bool timerOn;
    QStringList journal; // history calls
};

class StateMachineTest : public ::testing::TestWithParam<Row>
{
};

TEST_P(StateMachineTest, AppliesTheRow)
{
    const Row& row = GetParam();
    test::EngineTestEnvironment env;
    if (row.event) {
        arrange(env, row.start);
    } else {
        // Load rows: Begin sets the start state from the stored flags.
        if (row.start != Start::Fresh) {
            env.setSetting(QStringLiteral("Configured"), true);
            env.setSetting(QStringLiteral("Run"), row.start == Start::WasRunning);
        }
        env.root();
    }
    const auto root = env.root();
    if (row.event)
        root->stateTable(*row.event);
    else
        root->Begin();
    EXPECT_EQ(root->state(), row.end);
    EXPECT_EQ(env.takeTrace(), row.trace);
    EXPECT_EQ(env.events, row.events);
    EXPECT_EQ(env.setting(QStringLiteral("Configured")), row.configured);
    EXPECT_EQ(env.setting(QStringLiteral("Run")), row.run);
    EXPECT_EQ(root->fileTimer().isActive(), row.timerOn);
    EXPECT_EQ(*env.journal, row.journal);
    const QStringList lines = env.takeLines();
    EXPECT_TRUE(std::none_of(lines.cbegin(), lines.cend(), [](const QString& l) { return l.contains(u"Unknown"); }))
        << lines.join(u'\n').toStdString();
}

const QVariant T = true;
const QVariant F = false;

INSTANTIATE_TEST_SUITE_P(Rows, StateMachineTest,
    ::testing::Values(Row { "UnInitializedLoad", Start::Fresh, {}, S::osUnConfigured, { "Uninitialized Load" }, {}, F,
                          {}, false, {} },
        Row { "UnloadedLoad", Start::Stopped, {}, S::osStopped, { "Unloaded Load" }, { "Configured(true)" }, T, F,
            false, {} },
        Row { "WasRunningLoad", Start::WasRunning, {}, S::osRunning, { "WasRunning Load" },
            { "Configured(true)", "Run(true)" }, T, T, true, {} },
        Row { "UnConfiguredShutdown", Start::Fresh, E::osExternalShutdownRequested, S::osUnConfigured,
            { "UnConfigured ExternalShutdownRequested" }, { "Activity(Shutdown)" }, F, {}, false, {} },
        Row { "UnConfiguredClearConfig", Start::Fresh, E::osClearConfig, S::osUnConfigured,
            { "UnConfigured ClearConfig" }, {}, F, {}, false,
            { "History.Parent", "History.MyRoot Componants.Stowlet.History", "History.ClearConfig" } },
        Row { "UnConfiguredConfigSet", Start::Fresh, E::osConfigSet, S::osStopped, { "UnConfigured ConfigSet" },
            { "Configured(true)" }, T, {}, false, {} },
        Row {
            "StoppedRun", Start::Stopped, E::osRun, S::osRunning, { "Stopped Run" }, { "Run(true)" }, T, T, true, {} },
        Row { "StoppedStop", Start::Stopped, E::osStop, S::osStopped, { "Stopped Stop" }, {}, T, F, false, {} },
        Row { "StoppedShutdown", Start::Stopped, E::osExternalShutdownRequested, S::osUnloaded,
            { "Stopped ExternalShutdownRequested" }, { "Activity(Shutdown)" }, T, F, false, {} },
        Row { "StoppedClearConfig", Start::Stopped, E::osClearConfig, S::osUnConfigured, { "Stopped ClearConfig" },
            { "Configured(false)" }, F, F, false,
            { "History.Parent", "History.MyRoot Componants.Stowlet.History", "History.ClearConfig",
                "History.Delete" } },
        Row { "RunningRun", Start::Running, E::osRun, S::osRunning, { "Running Run" }, {}, T, T, true, {} },
        Row { "RunningStop", Start::Running, E::osStop, S::osStopped, { "Running Stop" }, { "Run(false)" }, T, F, false,
            {} },
        Row { "RunningShutdown", Start::Running, E::osExternalShutdownRequested, S::osWasRunning,
            { "Running ExternalShutdownRequested" }, { "Activity(Shutdown)" }, T, T, false, {} },
        // Run(false) once, in the nested Stop, before the nested clear.
        Row { "RunningClearConfig", Start::Running, E::osClearConfig, S::osUnConfigured,
            { "Running ClearConfig", "Running Stop", "Stopped ClearConfig" }, { "Run(false)", "Configured(false)" }, F,
            F, false,
            { "History.Parent", "History.MyRoot Componants.Stowlet.History", "History.ClearConfig",
                "History.Delete" } },
        Row { "RunningActivity", Start::Running, E::osActivity, S::osProcessing, { "Running Activity" }, {}, T, T, true,
            {} },
        // The shutdown waits for the run: the monitor's confirmation brings Activity(Shutdown).
        Row { "ProcessingShutdown", Start::Processing, E::osExternalShutdownRequested, S::osProcessing,
            { "Processing ExternalShutdownRequested" }, {}, T, T, true, {} },
        Row { "ProcessingShutdownConfirmed", Start::Processing, E::osShutdownConfirmed, S::osWasRunning,
            { "Processing ShutdownConfirmed" }, { "Activity(Shutdown)" }, T, T, false, {} },
        // Clearing while processing asks for an abort and stores Run false.
        Row { "ProcessingClearConfig", Start::Processing, E::osClearConfig, S::osUnConfigured,
            { "Processing ClearConfig", "Processing ", "Stopped ClearConfig" }, { "Run(false)", "Configured(false)" },
            F, F, false,
            { "History.Parent", "History.MyRoot Componants.Stowlet.History", "History.ClearConfig",
                "History.Delete" } },
        Row { "ProcessingComplete", Start::Processing, E::osComplete, S::osRunning, { "Processing Complete" }, {}, T, T,
            true, { "History.Parent", "History.MyRoot Componants.Stowlet.History", "History.ResetWatermark" } },
        // Events 9 and 10 have no name in the trace.
        Row { "ProcessingCancelRequested", Start::Processing, E::osCancelRequested, S::osProcessing, { "Processing " },
            {}, T, T, true, {} },
        Row { "ProcessingCancelConfirmed", Start::Processing, E::osCancelConfirmed, S::osStopped,
            { "Processing ", "Running Stop" }, { "Run(false)" }, T, F, false, {} }),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(StateMachine, APairTheTableDoesNotListChangesNothingAndIsLogged)
{
    const struct
    {
        Start start;
        E event;
        const char* trace;
        const char* line;
        S state;
    } cases[] = {
        { Start::Stopped, E::osConfigSet, "Stopped ConfigSet", "Unknown event 5 in State 4", S::osStopped },
        { Start::Fresh, E::osRun, "UnConfigured Run", "Unknown event 0 in State 3", S::osUnConfigured },
        { Start::Running, E::osCancelConfirmed, "Running ", "Unknown event 10 in State 5", S::osRunning },
        { Start::WasRunning, E::osRun, "WasRunning Run", "Unknown event 0 in State 2", S::osWasRunning },
        { Start::Unloaded, E::osComplete, "Unloaded Complete", "Unknown event 7 in State 1", S::osUnloaded },
    };
    for (const auto& c : cases) {
        test::EngineTestEnvironment env;
        arrange(env, c.start);
        const QVariant run = env.setting(QStringLiteral("Run"));
        const bool timer = env.root()->fileTimer().isActive();
        env.root()->stateTable(c.event);
        EXPECT_EQ(env.root()->state(), c.state) << c.line;
        EXPECT_EQ(env.takeTrace(), QStringList { QString::fromLatin1(c.trace) });
        EXPECT_EQ(env.takeLines(),
            QStringList { QStringLiteral("Stowlet.StateTable: %1 (0)").arg(QString::fromLatin1(c.line)) });
        EXPECT_TRUE(env.events.isEmpty());
        EXPECT_EQ(env.setting(QStringLiteral("Run")), run);
        EXPECT_EQ(env.root()->fileTimer().isActive(), timer);
    }
}

TEST(StateMachine, MembersApplyTheirEvents)
{
    test::EngineTestEnvironment env;
    const auto root = env.root();
    root->Begin();
    EXPECT_FALSE(root->configured());
    root->setConfigured(true);
    EXPECT_TRUE(root->configured());
    // Run true from Stopped reads a missing TimerInterval as 5000 and creates it.
    root->setRun(true);
    EXPECT_TRUE(root->run());
    EXPECT_EQ(root->fileTimer().interval(), 5000);
    EXPECT_EQ(env.setting(QStringLiteral("TimerInterval")), QVariant::fromValue(qint16(5000)));
    EXPECT_TRUE(env.monitor()->running());
    // Run false while processing only asks the monitor to abort.
    QList<qint32> statuses;
    EventConnection status(env.monitor()->handle(), [&](const QString& event, QVariantList& args) {
        if (event == QLatin1String("Status"))
            statuses << args.value(0).toInt();
    });
    env.monitor()->setProcessing(true);
    statuses.clear();
    root->setRun(false);
    EXPECT_EQ(root->state(), S::osProcessing);
    EXPECT_EQ(statuses, QList<qint32> { qint32(osStatusEvents::osAbortRequested) });
    EXPECT_EQ(env.takeTrace().last(), QStringLiteral("Processing "));
    env.monitor()->ConfirmAbort();
    EXPECT_EQ(root->state(), S::osStopped);
    EXPECT_FALSE(root->run());
    root->Shutdown();
    EXPECT_EQ(root->state(), S::osUnloaded);
}

// A stop that reaches a processing engine is applied however the tick ends: a SetRun(False) that
// arrives as the tick winds up (the monitor no longer processing, so it comes as Stop) used to be
// an unknown event, and one whose abort no step confirmed was dropped when the tick completed, so
// the engine ran on.
TEST(StateMachine, AStopAskedForDuringATickIsAppliedWhicheverWayTheTickEnds)
{
    const struct
    {
        E stop;
        E end;
        S state;
        QStringList events;
    } cases[] = {
        { E::osStop, E::osComplete, S::osStopped, { "Run(false)" } },
        { E::osCancelRequested, E::osComplete, S::osStopped, { "Run(false)" } },
        { E::osStop, E::osCancelConfirmed, S::osStopped, { "Run(false)" } },
        { E::osStop, E::osShutdownConfirmed, S::osUnloaded, { "Run(false)", "Activity(Shutdown)" } },
    };
    for (const auto& c : cases) {
        test::EngineTestEnvironment env;
        arrange(env, Start::Processing);
        const auto root = env.root();
        root->stateTable(c.stop);
        EXPECT_EQ(root->state(), S::osProcessing);
        root->stateTable(c.end);
        const QString name = QStringLiteral("%1 then %2").arg(qint32(c.stop)).arg(qint32(c.end));
        EXPECT_EQ(root->state(), c.state) << name.toStdString();
        EXPECT_EQ(env.setting(QStringLiteral("Run")), F) << name.toStdString();
        EXPECT_EQ(env.events, c.events) << name.toStdString();
        EXPECT_FALSE(root->fileTimer().isActive()) << name.toStdString();
        EXPECT_FALSE(env.monitor()->running()) << name.toStdString();
        const QStringList lines = env.takeLines();
        EXPECT_TRUE(std::none_of(lines.cbegin(), lines.cend(), [](const QString& l) { return l.contains(u"Unknown"); }))
            << lines.join(u'\n').toStdString();
    }
}

// A stop asked for while the monitor still processes a run that the state machine has left (the
// configuration cleared and set again, and perhaps the engine run again, as that run winds down)
// stops the engine. Run(false) made it a cancel request, which the running and stopped states did
// not list: it was logged as an unknown event and the engine went on running.
TEST(StateMachine, AStopWhileTheMonitorProcessesOutsideTheProcessingStateIsApplied)
{
    const struct
    {
        bool runAgain;
        S before;
        QStringList events;
    } cases[] = {
        { true, S::osRunning, { "Run(false)" } },
        { false, S::osStopped, {} },
    };
    for (const auto& c : cases) {
        test::EngineTestEnvironment env;
        arrange(env, Start::Processing);
        const auto root = env.root();
        root->setConfigured(false);
        root->setConfigured(true);
        if (c.runAgain)
            root->setRun(true);
        ASSERT_TRUE(env.monitor()->processing());
        ASSERT_EQ(root->state(), c.before);
        env.takeLines();
        env.events.clear();
        root->setRun(false);
        EXPECT_EQ(root->state(), S::osStopped) << c.runAgain;
        EXPECT_EQ(env.setting(QStringLiteral("Run")), F) << c.runAgain;
        EXPECT_FALSE(root->fileTimer().isActive()) << c.runAgain;
        EXPECT_FALSE(env.monitor()->running()) << c.runAgain;
        EXPECT_EQ(env.events, c.events) << c.runAgain;
        EXPECT_EQ(env.takeLines(), QStringList()) << c.runAgain;
    }
}

// The same through the root's members in the order a client makes it: Run(false) answered to the
// Activity("Complete") the end of a tick raises.
TEST(StateMachine, RunFalseAnsweredToTheTicksCompletionStopsTheEngine)
{
    test::EngineTestEnvironment env;
    arrange(env, Start::Processing);
    const auto root = env.root();
    EventConnection client(root->handle(), [&](const QString& event, QVariantList& args) {
        if (event == QLatin1String("Activity") && args.value(0).toString() == QLatin1String("Complete"))
            root->setRun(false);
    });
    env.monitor()->setProcessing(false);
    EXPECT_EQ(root->state(), S::osStopped);
    EXPECT_FALSE(root->run());
    EXPECT_FALSE(root->fileTimer().isActive());
}

// A client that stops the engine and runs it again while a tick winds up keeps it running: the run
// withdraws the stop the tick had not yet applied, whichever way the tick then ends. The stop used
// to be applied after the run, so the engine stopped though the client's last call asked it to run.
TEST(StateMachine, ARunAskedForAfterAPendingStopKeepsTheEngineRunning)
{
    const struct
    {
        E stop;
        E end;
    } cases[] = {
        { E::osStop, E::osComplete },
        { E::osCancelRequested, E::osComplete },
        { E::osCancelRequested, E::osCancelConfirmed },
    };
    for (const auto& c : cases) {
        const QString name = QStringLiteral("%1 then %2").arg(qint32(c.stop)).arg(qint32(c.end));
        test::EngineTestEnvironment env;
        arrange(env, Start::Processing);
        const auto root = env.root();
        root->stateTable(c.stop);
        root->setRun(true);
        root->stateTable(c.end);
        EXPECT_EQ(root->state(), S::osRunning) << name.toStdString();
        EXPECT_EQ(env.setting(QStringLiteral("Run")), T) << name.toStdString();
        EXPECT_TRUE(root->fileTimer().isActive()) << name.toStdString();
        EXPECT_FALSE(env.events.contains(QStringLiteral("Run(false)"))) << name.toStdString();
        const QStringList lines = env.takeLines();
        EXPECT_TRUE(std::none_of(lines.cbegin(), lines.cend(), [](const QString& l) { return l.contains(u"Unknown"); }))
            << lines.join(u'\n').toStdString();
    }
}

// Stop, run, stop again during one tick: the last stop holds.
TEST(StateMachine, AStopAskedForAgainAfterAWithdrawnOneStopsTheEngine)
{
    for (const E end : { E::osComplete, E::osCancelConfirmed }) {
        test::EngineTestEnvironment env;
        arrange(env, Start::Processing);
        const auto root = env.root();
        root->stateTable(E::osCancelRequested);
        root->setRun(true);
        root->stateTable(E::osCancelRequested);
        root->stateTable(end);
        EXPECT_EQ(root->state(), S::osStopped) << qint32(end);
        EXPECT_EQ(env.setting(QStringLiteral("Run")), F) << qint32(end);
    }
}

// A client that stops and runs the engine again while the completing tick resets the watermark
// (its calls served inside that write) keeps it running: its Runs wait for the tick's change of
// state to be done, and the last one asked is carried out then, after the pending stop.
TEST(StateMachine, AStopAndRunServedWhileTheTickCompletesLeaveTheEngineRunning)
{
    test::EngineTestEnvironment env;
    arrange(env, Start::Processing);
    const auto root = env.root();
    root->stateTable(E::osStop);
    ASSERT_TRUE(root->history());
    env.history()->onResetWatermark = [&] {
        root->setRun(false);
        root->setRun(true);
        EXPECT_EQ(root->state(), S::osRunning);
    };
    env.monitor()->setProcessing(false);
    env.history()->onResetWatermark = nullptr;
    EXPECT_EQ(root->state(), S::osRunning);
    EXPECT_EQ(env.setting(QStringLiteral("Run")), T);
    EXPECT_TRUE(root->fileTimer().isActive());
    // Nor is it carried into a later tick.
    env.monitor()->setProcessing(true);
    env.monitor()->setProcessing(false);
    EXPECT_EQ(root->state(), S::osRunning);
}

// A run with no stop asked for completes and runs on: the request of an earlier tick is not
// carried into the next one.
TEST(StateMachine, AStopAppliedByOneTickIsNotCarriedIntoTheNext)
{
    test::EngineTestEnvironment env;
    arrange(env, Start::Processing);
    const auto root = env.root();
    root->stateTable(E::osCancelRequested);
    root->stateTable(E::osCancelConfirmed);
    root->setRun(true);
    root->stateTable(E::osActivity);
    root->stateTable(E::osComplete);
    EXPECT_EQ(root->state(), S::osRunning);
    EXPECT_EQ(env.setting(QStringLiteral("Run")), T);
}

TEST(StateMachine, TimerIntervalComesFromTheSettingAndBelowOneMeansTheDefault)
{
    for (const auto& [stored, expected] : { std::pair { 250, 250 }, { 0, 5000 }, { -3, 5000 } }) {
        test::EngineTestEnvironment env;
        arrange(env, Start::Stopped);
        env.setSetting(QStringLiteral("TimerInterval"), QVariant::fromValue(qint16(stored)));
        env.root()->setRun(true);
        EXPECT_EQ(env.root()->fileTimer().interval(), expected) << stored;
        EXPECT_TRUE(env.root()->fileTimer().isActive());
    }
}

TEST(StateMachine, AFailingActionEndsThePairAndIsLogged)
{
    test::EngineTestEnvironment env;
    arrange(env, Start::Stopped);
    env.root()->history();
    env.history()->failClearConfig = true;
    env.root()->setConfigured(false);
    // The clear failed before anything was stored or raised.
    EXPECT_EQ(env.root()->state(), S::osStopped);
    EXPECT_EQ(env.setting(QStringLiteral("Configured")), T);
    EXPECT_TRUE(env.events.isEmpty());
    EXPECT_EQ(env.takeLines(), QStringList { "Stowlet.StateTable: Invalid procedure call or argument (5)" });
}

} // namespace
