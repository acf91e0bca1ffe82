// The control panel's reaction to the engine's events, against the real engine and configuration
// store on a private bus over a profile of QV_BENCH_PANEL_ITEMS (default 10,000) items filed by
// the scenario agents. Figures: from the engine call that raises Run (or Stop) to the window's new
// face, from the call that raises Configured (or Unconfigured) to its new face, and from the
// engine's Activity "Start" (as a sink advised before the window's receives it) to the tray's
// "Processing" image. The anchor of each is a bare round trip to the engine. The first filing of
// the profile prints its time per item and its rate, the figure the predictive start's estimate
// rests on.
#include "bench/BenchSize.h"
#include "bench/BusPing.h"
#include "bench/PairedTiming.h"
#include "bench/ServeEvents.h"
#include "controlpanel/ControlStartup.h"
#include "controlpanel/shell/PanelTrayIcon.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/outlook/NameSpace.h"
#include "platform/automation/EventSink.h"
#include "tests/support/BusServices.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

using namespace qv;
using namespace qv::test;
using qv::bench::BusPing;
using qv::bench::PairedTiming;
using qv::bench::serveUntil;

namespace {

// The profile builder makes twenty items (of its kinds and folders) for each count it is given.
constexpr int itemsPerCount = 20;

struct Bench
{
    std::shared_ptr<RecordingErrorLog> log;
    ScenarioEngine engine;
    EventConnection activity;
    std::unique_ptr<ControlStartup> panel;
    std::unique_ptr<BusPing> ping;
    QElapsedTimer clock;
    qint64 activityStartNs = -1;
    int completed = 0;
    // The agent whose filing each activity round makes due again.
    AgentRef roundAgent;

    PopupWindow* window() const { return panel->mainWindow(); }
};

Bench* s_bench = nullptr;

// The profile, the engine configured with the scenario agents, and the panel started on it,
// visible; the engine is then run, which files the whole profile once.
bool setUp(Bench& bench)
{
    prepareTestHome();
    bench.log = serveErrorLogOnBus();
    ErrorLogClient::attachTo(bench.log->handle());
    const int wanted = qv::bench::sizeFromEnv("QV_BENCH_PANEL_ITEMS", 10000);
    const int items = ScenarioProfile::build((wanted + itemsPerCount - 1) / itemsPerCount);
    std::printf("Profile: %d items\n", items);

    if (!ConfigClient::attach())
        return false;
    const QDir home(testHome());
    ScenarioEngine::configure(home.filePath(QStringLiteral("stores")), home.filePath(QStringLiteral("backup")));
    if (!EngineClient::attach())
        return false;
    // Advised before the window's sink, so that the engine calls this one first.
    bench.clock.start();
    bench.activity = EventConnection(EngineClient::stowlet().handle(), [&bench](const QString& event, QVariantList& args) {
        if (event != QLatin1String("Activity"))
            return;
        if (args.value(0).toString() == QLatin1String("Start"))
            bench.activityStartNs = bench.clock.nsecsElapsed();
        else if (args.value(0).toString() == QLatin1String("Complete"))
            ++bench.completed;
    });
    if (!bench.engine.attach())
        return false;
    QList<int> folders;
    for (const ScenarioEngine::AgentPlan& plan : ScenarioEngine::agentPlans())
        folders << plan.folderType;
    bench.engine.createAgents(ScenarioProfile::defaultFolderPaths(folders));

    ConfigClient::seedSection(
        QStringLiteral("StowletControl"), ControlStartup::bootFileName, QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR));
    ConfigClient::root().SetContent(false, QStringLiteral("Componants.StowletControl.Hidden"));
    bench.panel = std::make_unique<ControlStartup>();
    bench.panel->setBootFolder(QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR));
    if (!bench.panel->main() || !bench.window())
        return false;

    // The items the predictive start counts for its estimate.
    const qint32 managed = bench.engine.root().CountActiveManagedItems();
    bench.engine.root().ReleaseOutlook();
    QElapsedTimer firstRun;
    firstRun.start();
    bench.engine.start();
    if (!bench.engine.waitForRun(1800000))
        return false;
    const double seconds = firstRun.elapsed() / 1000.0;
    std::printf("First filing of the profile: %.1f s; %d items in the agents' folders: %.0f us per item, %.0f items"
                " per minute\n",
        seconds, managed, managed > 0 ? seconds * 1e6 / managed : 0.0, seconds > 0 ? managed / seconds * 60 : 0.0);
    bench.ping = std::make_unique<BusPing>(QStringLiteral("QVStowlet"));
    // The contacts agent's folder holds a tenth of the profile: a round's walk is short, yet long
    // enough for the tray to show "Processing" before the round's Complete.
    for (const ScenarioEngine::AgentPlan& plan : ScenarioEngine::agentPlans()) {
        if (plan.folderType == outlook::NameSpace::FolderContacts)
            bench.roundAgent = bench.engine.agent(plan.name);
    }
    return bench.ping->isValid() && !bench.roundAgent.isNull();
}

void tearDown(Bench& bench)
{
    if (bench.panel && bench.window() && !bench.window()->isUnloadRequested()) {
        bool unloaded = false;
        QObject::connect(bench.window(), &PopupWindow::unloaded, [&unloaded] { unloaded = true; });
        bench.window()->Visible(PopupEvents::Exit);
        serveUntil([&unloaded] { return unloaded; }, 60000);
    }
    bench.panel.reset();
    bench.roundAgent = {};
    bench.activity.disconnect();
    bench.engine.release();
    EngineClient::detach();
    ConfigClient::detach();
    serveUntil([] { return !busServiceRunning(QStringLiteral("org.qv.QVStowlet")) && !busServiceRunning(QStringLiteral("org.qv.QVConfig")); },
        60000);
    ErrorLogClient::detach();
}

// Times one engine call that moves the window to the expected state, until it is there.
void timeToState(Bench& bench, const std::function<void()>& call, PopupStates expected)
{
    call();
    if (!serveUntil([&] { return bench.window()->state() == expected; }, 30000))
        std::fprintf(stderr, "the window did not reach state %d\n", int(expected));
}

void BM_RunToFace(benchmark::State& state)
{
    Bench& bench = *s_bench;
    PairedTiming timing(state, QStringLiteral("Run or Stop to the window's face"), QStringLiteral("engine round trip"));
    for (auto _ : state) {
        const bool running = isRunningState(bench.window()->state());
        timing.run(
            [&] {
                timeToState(bench, [&] { bench.engine.root().SetRun(!running); },
                    running ? PopupStates::ConfiguredVisible : PopupStates::RunningVisible);
            },
            *bench.ping);
    }
}

void BM_ConfiguredToFace(benchmark::State& state)
{
    Bench& bench = *s_bench;
    if (isRunningState(bench.window()->state()))
        timeToState(bench, [&] { bench.engine.root().SetRun(false); }, PopupStates::ConfiguredVisible);
    PairedTiming timing(
        state, QStringLiteral("Configured or Unconfigured to the window's face"), QStringLiteral("engine round trip"));
    for (auto _ : state) {
        const bool configured = bench.window()->state() == PopupStates::ConfiguredVisible;
        timing.run(
            [&] {
                timeToState(bench, [&] { bench.engine.root().SetConfigured(!configured); },
                    configured ? PopupStates::UnconfiguredVisible : PopupStates::ConfiguredVisible);
            },
            *bench.ping);
    }
    // Leaves the engine configured for what follows.
    if (bench.window()->state() != PopupStates::ConfiguredVisible)
        timeToState(bench, [&] { bench.engine.root().SetConfigured(true); }, PopupStates::ConfiguredVisible);
}

// Each round makes one agent's filing due again and runs the engine: its tick raises Activity
// "Start", then walks that agent's folder again.
void BM_ActivityStartToTray(benchmark::State& state)
{
    Bench& bench = *s_bench;
    PairedTiming timing(
        state, QStringLiteral("Activity Start to the tray's image"), QStringLiteral("engine round trip"));
    PanelTrayIcon* tray = bench.window()->trayIcon();
    for (auto _ : state) {
        // The window's Complete of the last round may still be on its way.
        serveUntil([&] { return tray->state() != QLatin1String("Processing"); }, 60000);
        bench.activityStartNs = -1;
        const int completedBefore = bench.completed;
        bench.engine.root().SetRun(false);
        bench.roundAgent.SetLastFile(AutomationDate {});
        bench.engine.root().SetRun(true);
        if (!serveUntil(
                [&] { return bench.activityStartNs >= 0 && tray->state() == QLatin1String("Processing"); }, 120000)) {
            std::fprintf(stderr, "activity start %s, rounds completed %d, tray \"%s\"\n",
                bench.activityStartNs >= 0 ? "seen" : "not seen", bench.completed - completedBefore,
                qPrintable(tray->state()));
            for (const QString& line : bench.log->lines().mid(bench.log->lines().size() - 30))
                std::fprintf(stderr, "DEBUG log %s\n", qPrintable(line));
            state.SkipWithError("no activity reached the tray");
            break;
        }
        timing.recordFigure(double(bench.clock.nsecsElapsed() - bench.activityStartNs));
        timing.timeAnchor(*bench.ping);
        if (!serveUntil([&] { return bench.completed > completedBefore; })) {
            state.SkipWithError("the run did not end");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_ActivityStartToTray)->Iterations(10)->UseManualTime();
BENCHMARK(BM_RunToFace)->Iterations(40)->UseManualTime();
BENCHMARK(BM_ConfiguredToFace)->Iterations(40)->UseManualTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench bench;
    s_bench = &bench;
    if (!setUp(bench)) {
        std::fprintf(stderr, "the panel and the engine could not be set up\n");
        tearDown(bench);
        return 1;
    }
    PairedTiming::runAll(argc, argv);
    tearDown(bench);
    return 0;
}
