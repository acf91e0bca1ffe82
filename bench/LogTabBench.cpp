// The control panel's Log tab bound to the engine's monitor while the engine files a profile of
// QV_BENCH_LOG_ITEMS (default 10,000) items with the six scenario agents, against the real engine
// and configuration store on a private bus:
// - the same filing run three ways, in turn: at "Verbose", picked on the tab (which then writes
//   one line per event from the data the event carries); at
//   "Verbose" with the tab let go of the monitor, so that only this process's bare sink (which
//   answers each event at once and reads nothing) is advised; and at "Off". The first beside the
//   second is what the tab costs, the second beside the third what the engine's own item events
//   cost; the filing rates are printed too. Before each run every watched item is edited
//   (untimed), so that each run files the whole profile again; an untimed run at "Off" comes first;
// - the delay from each event's arrival (at the bare sink, advised before the tab's) to its line
//   at the top of the tab's box, over a "Verbose" run, beside a bare round trip to the engine (the
//   tab writes the lines of a stream of events together, at most every LogTab::writeIntervalMs).
// This process waits for the runs in a loop that answers each event at once, as the panel's does.
#include "bench/BenchSize.h"
#include "bench/BusPing.h"
#include "bench/PairedTiming.h"
#include "bench/PanelTabBench.h"
#include "bench/ServeEvents.h"
#include "controlpanel/infotabs/LogTab.h"
#include "controlpanel/infotabs/ProgressLog.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"
#include "platform/automation/EventSink.h"
#include "tests/support/ScenarioArchive.h"
#include "tests/support/ScenarioProfile.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>

using namespace qv;
using namespace qv::test;
using qv::bench::PairedTiming;
using qv::bench::serveUntil;

namespace {

// The profile builder makes twenty items (of its kinds and folders) for each count it is given.
constexpr int itemsPerCount = 20;
constexpr int runMsecs = 30 * 60 * 1000;
constexpr int pingsPerRun = 1000;

struct Bench
{
    struct Pending
    {
        QString text;
        qint64 arrivedNs;
    };

    bench::PanelTabBench panel;
    std::unique_ptr<LogTab> tab;
    QPointer<QPlainTextEdit> box;
    EventConnection monitorEvents;
    EventConnection rootEvents;
    int runEvents = 0;
    int statusEvents = 0;
    qint64 lastMonitorEventNs = 0;
    QList<int> watchedTypes;
    QSet<QString> keys;
    int edits = 0;

    QElapsedTimer clock;
    // While a run is followed: the events that have a line, in their order, waiting for it.
    bool following = false;
    std::deque<Pending> pending;
    std::vector<double> delaysNs;
    int itemsStarted = 0;

    ScenarioEngine& engine() const { return *panel.engine; }
    void pick(const char* option) const { panel.window->findChild<QRadioButton*>(QLatin1String(option))->click(); }
};

Bench* s_bench = nullptr;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each event of the monitor, as it arrives; advised before the tab's sink, so called first.
void onMonitorEvent(Bench& bench, const QString& event, const QVariantList& args)
{
    bench.lastMonitorEventNs = bench.clock.nsecsElapsed();
    if (event == QLatin1String("Status"))
        ++bench.statusEvents;
    if (!bench.following || event != QLatin1String("ProcessingStatus"))
        return;
    const auto status = osProcessingEvents(args.value(0).toInt());
    if (status == osProcessingEvents::osItemStarted)
        ++bench.itemsStarted;
    if (const std::optional<QString> text = ProgressLog::eventText(status))
        bench.pending.push_back({ *text, bench.clock.nsecsElapsed() });
}

// Lines written at the top of the box, newest first (the tab writes the lines it heard meanwhile
// together): the delay since each one's event arrived.
void onLinesWritten(Bench& bench, int position, int added)
{
    if (!bench.following || position != 0 || added == 0)
        return;
    const qint64 writtenNs = bench.clock.nsecsElapsed();
    QTextCursor written(bench.box->document());
    written.setPosition(added, QTextCursor::KeepAnchor);
    QStringList lines = written.selection().toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::reverse(lines.begin(), lines.end());
    for (const QString& line : std::as_const(lines)) {
        while (!bench.pending.empty()) {
            const Bench::Pending event = bench.pending.front();
            bench.pending.pop_front();
            if (line.contains(event.text)) {
                bench.delaysNs.push_back(double(writtenNs - event.arrivedNs));
                break;
            }
        }
    }
}

// Stops the engine and serves its events until its Run event and then the monitor's Status have
// come, and the monitor has been quiet a moment: the engine raises them after the call returns and
// drops a sink that leaves one unanswered past its limit, as a long edit would.
void stopEngine(Bench& bench)
{
    if (!bench.engine().root().Run())
        return;
    const int runsBefore = bench.runEvents;
    const int statusBefore = bench.statusEvents;
    bench.engine().root().SetRun(false);
    serveUntil([&] { return bench.runEvents > runsBefore && bench.statusEvents > statusBefore; }, 30000);
    constexpr qint64 quietNs = 300'000'000;
    serveUntil([&] { return bench.clock.nsecsElapsed() - bench.lastMonitorEventNs > quietNs; }, 30000);
}

bool setUp(Bench& bench)
{
    const int wanted = bench::sizeFromEnv("QV_BENCH_LOG_ITEMS", 10000);
    const int items = ScenarioProfile::build((wanted + itemsPerCount - 1) / itemsPerCount);
    if (!bench.panel.attachServers())
        return false;
    QMap<QString, int> watched;
    for (const ScenarioEngine::AgentPlan& plan : ScenarioEngine::agentPlans()) {
        bench.watchedTypes << plan.folderType;
        watched.insert(plan.name, plan.folderType);
    }
    bench.engine().createAgents(ScenarioProfile::defaultFolderPaths(bench.watchedTypes));

    bench.clock.start();
    bench.monitorEvents = EventConnection(bench.engine().root().Monitor().handle(),
        [&bench](const QString& event, QVariantList& args) { onMonitorEvent(bench, event, args); });
    bench.rootEvents = EventConnection(bench.engine().root().handle(), [&bench](const QString& event, QVariantList&) {
        if (event == QLatin1String("Run"))
            ++bench.runEvents;
    });
    bench.panel.bindContext(QStringLiteral("Log"));
    bench.tab = std::make_unique<LogTab>(bench.panel.context, bench.panel.window.get());
    bench.panel.showTab(*bench.tab);
    bench.tab->load();
    bench.box = bench.panel.window->findChild<QPlainTextEdit*>(QStringLiteral("txtLoEntries"));
    QObject::connect(bench.box->document(), &QTextDocument::contentsChange,
        [&bench](int position, int, int added) { onLinesWritten(bench, position, added); });

    // The first filing stamps the items it meets, which the second meets again; from then on a run
    // files exactly the items edited before it.
    QElapsedTimer first;
    first.start();
    bench.engine().start();
    if (!serveUntil([&] { return bench.engine().runEnded(); }, runMsecs))
        return false;
    std::printf("Profile: %d items made, %lld archived; first filing %.1f s\n", items,
        static_cast<long long>(bench.engine().root().History().ItemsCount()), first.elapsed() / 1000.0);
    std::fflush(stdout);
    bench.engine().dueAgain(true);
    if (!serveUntil([&] { return bench.engine().runEnded(); }, runMsecs))
        return false;
    // Stopped while this process is busy elsewhere: a run of the engine's own would wait for
    // answers that do not come, and the sinks would be dropped.
    stopEngine(bench);
    for (const ScenarioArchive::Source& source : ScenarioArchive::read(watched, { { QStringLiteral("Received Emails"), true } }).sources)
        bench.keys.insert(source.key);
    return !bench.keys.isEmpty();
}

void release(Bench& bench)
{
    bench.monitorEvents.disconnect();
    bench.rootEvents.disconnect();
    bench.tab.reset();
    bench.panel.release();
}

// The three ways a run is filed.
enum class Level { VerboseWithTab, VerboseBare, Off };

const char* levelName(Level level)
{
    switch (level) {
    case Level::VerboseWithTab:
        return "Verbose, the Log tab bound";
    case Level::VerboseBare:
        return "Verbose, a bare sink only";
    case Level::Off:
        break;
    }
    return "Off";
}

// Sets the level: "Verbose" picked on the tab, which binds it to the monitor; or "Off" picked on
// the tab, which lets the monitor go, and then the level written to the engine directly.
void setLevel(Bench& bench, Level level)
{
    if (level == Level::VerboseWithTab) {
        bench.pick("optLoVerbose");
        return;
    }
    bench.pick("optLoOff");
    bench.engine().root().SetLogging(level == Level::Off ? QStringLiteral("Off") : QStringLiteral("Verbose"));
}

// Edits every watched item, sets the level and times one filing run of them all, to its Activity
// "Complete"; then, with the tab bound, waits for the run's last lines. Negative when the run did
// not end.
double fileEverything(Bench& bench, Level level)
{
    const bool follow = level == Level::VerboseWithTab;
    setLevel(bench, level);
    stopEngine(bench);
    QElapsedTimer editing;
    editing.start();
    const int edited = ScenarioProfile::edit(
        bench.watchedTypes, bench.keys, QStringLiteral("Edited before run %1.").arg(++bench.edits));
    if (edited != bench.keys.size())
        std::fprintf(stderr, "%d items of %lld edited\n", edited, static_cast<long long>(bench.keys.size()));
    std::printf("Run %d at %s: %d items edited in %.1f s\n", bench.edits, levelName(level), edited,
        editing.elapsed() / 1000.0);
    std::fflush(stdout);
    bench.pending.clear();
    bench.itemsStarted = 0;
    bench.following = follow;
    QElapsedTimer run;
    run.start();
    bench.engine().dueAgain(true);
    const bool ended = serveUntil([&] { return bench.engine().runEnded(); }, runMsecs);
    const double ns = double(run.nsecsElapsed());
    serveUntil([&] { return !bench.engine().root().Monitor().Processing() && bench.pending.empty(); }, 60000);
    bench.following = false;
    stopEngine(bench);
    if (bench.tab->isMonitorBound() != follow)
        std::fprintf(stderr, "the Log tab was %s during the run\n", follow ? "let go" : "bound");
    std::printf("  filed in %.1f s\n", ns / 1e9);
    std::fflush(stdout);
    return ended ? ns : -1;
}

void BM_FilingVerboseBesideBareAndOff(benchmark::State& state)
{
    Bench& bench = *s_bench;
    // Two pairs over the same runs (the state's counters are those of the first pair).
    PairedTiming tabCost(state, QStringLiteral("filing run at Verbose, the Log tab bound"),
        QStringLiteral("Verbose, a bare sink only"), PairedTiming::Unit::Milliseconds);
    PairedTiming engineCost(state, QStringLiteral("filing run at Verbose, a bare sink only"),
        QStringLiteral("the same run at Off"), PairedTiming::Unit::Milliseconds);
    std::map<Level, std::vector<double>> times;
    int items = 0;
    const auto file = [&](Level level) {
        const double ns = fileEverything(bench, level);
        times[level].push_back(ns);
        switch (level) {
        case Level::VerboseWithTab:
            items = bench.itemsStarted;
            tabCost.recordFigure(ns);
            state.SetIterationTime(ns / 1e9);
            break;
        case Level::VerboseBare:
            tabCost.recordAnchor(ns);
            engineCost.recordFigure(ns);
            break;
        case Level::Off:
            engineCost.recordAnchor(ns);
            break;
        }
    };
    // Each round files the three ways, starting one further on than the round before.
    const Level order[] = { Level::VerboseWithTab, Level::VerboseBare, Level::Off };
    // The ratios of each round too: a swing of the machine's load between rounds moves all three.
    std::vector<double> tabRatios;
    std::vector<double> engineRatios;
    int round = 0;
    // One run first, untimed: the first run after the set-up costs the engine more than later ones
    // of the same kind, which would count against the way the first round starts with.
    std::printf("Warm-up run, untimed:\n");
    fileEverything(bench, Level::Off);
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            file(order[(round + i) % 3]);
        ++round;
        const double tab = times[Level::VerboseWithTab].back();
        const double bare = times[Level::VerboseBare].back();
        const double off = times[Level::Off].back();
        tabRatios.push_back(tab / bare);
        engineRatios.push_back(bare / off);
        std::printf("Round %d: Verbose with the tab %.2f times as long as bare Verbose, bare Verbose %.2f times as "
                    "long as Off\n",
            round, tabRatios.back(), engineRatios.back());
        std::fflush(stdout);
    }
    for (const auto& [level, ns] : times) {
        if (*std::min_element(ns.begin(), ns.end()) < 0) {
            state.SkipWithError("a run did not end");
            return;
        }
    }
    // A sink that missed an event's time limit (the machine too busy to serve it) has been dropped:
    // the runs then compare something else.
    if (items == 0) {
        state.SkipWithError("the monitor dropped this process's sinks; the runs are not comparable");
        return;
    }
    const auto rate = [&](Level level) { return items / (median(times[level]) / 1e9); };
    const double tabRate = rate(Level::VerboseWithTab);
    const double bareRate = rate(Level::VerboseBare);
    const double offRate = rate(Level::Off);
    state.counters["items"] = items;
    state.counters["verbose_tab_items_per_s"] = tabRate;
    state.counters["verbose_bare_items_per_s"] = bareRate;
    state.counters["off_items_per_s"] = offRate;
    std::printf("Filing rate over %d items a run: %.0f items/s at Verbose with the Log tab bound, %.0f items/s at "
                "Verbose with a bare sink, %.0f items/s at Off\n"
                "  Off %.2f times as fast as Verbose with the tab (the tab's reads: bare Verbose %.2f times as fast "
                "as with the tab; the engine's Verbose: Off %.2f times as fast as bare Verbose)\n",
        items, tabRate, bareRate, offRate, offRate / tabRate, bareRate / tabRate, offRate / bareRate);
    std::printf("  median of the rounds' ratios: the tab's %.2f, the engine's Verbose %.2f\n", median(tabRatios),
        median(engineRatios));
    std::printf("  goals: bare Verbose at most 2 times as long as Off (%.2f: %s), the tab at most 1.5 times as long "
                "as bare Verbose (%.2f: %s)\n",
        median(engineRatios), median(engineRatios) <= 2.0 ? "met" : "missed", median(tabRatios),
        median(tabRatios) <= 1.5 ? "met" : "missed");
    state.counters["tab_ratio_of_rounds"] = median(tabRatios);
    state.counters["engine_ratio_of_rounds"] = median(engineRatios);
}

void BM_EventToLine(benchmark::State& state)
{
    Bench& bench = *s_bench;
    const bench::BusPing ping(QStringLiteral("QVStowlet"));
    PairedTiming timing(state, QStringLiteral("engine event to its line in the Log tab"),
        QStringLiteral("bare D-Bus round trip to the engine"), PairedTiming::Unit::Microseconds);
    qsizetype lines = 0;
    for (auto _ : state) {
        bench.delaysNs.clear();
        if (fileEverything(bench, Level::VerboseWithTab) < 0 || bench.delaysNs.empty()) {
            state.SkipWithError("no line was written");
            return;
        }
        lines += qsizetype(bench.delaysNs.size());
        for (const double ns : bench.delaysNs)
            timing.recordFigure(ns);
        for (int i = 0; i < pingsPerRun; ++i)
            timing.timeAnchor(ping);
        state.SetIterationTime(median(bench.delaysNs) / 1e9);
    }
    state.counters["lines"] = double(lines);
    std::printf("Lines timed: %lld\n", static_cast<long long>(lines));
}

BENCHMARK(BM_FilingVerboseBesideBareAndOff)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventToLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Bench bench;
    s_bench = &bench;
    return bench::runPanelTabBench(
        argc, argv, [&] { return setUp(bench); }, [&] { release(bench); });
}
