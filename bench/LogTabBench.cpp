// The control panel's Log tab bound to the engine's monitor while the engine files a profile of
// QV_BENCH_LOG_ITEMS (default 10,000) items with the six scenario agents, against the real engine
// and configuration store on a private bus:
// - a filing run at "Verbose", picked on the tab (which then writes one line per event, reading the
//   line's name and counters from the monitor as the event arrives), beside the same run at "Off"
//   (the tab let go of the monitor), alternately; the filing rates are printed too. Before each run
//   every watched item is edited (untimed), so that each run files the whole profile again;
// - the delay from each event's arrival (at a sink advised before the tab's) to its line at the
//   top of the tab's box, over a "Verbose" run, beside a bare round trip to the engine.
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
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <deque>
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

// Each event with a line, as it arrives; advised before the tab's sink, so called first.
void onProcessingStatus(Bench& bench, const QString& event, const QVariantList& args)
{
    if (!bench.following || event != QLatin1String("ProcessingStatus"))
        return;
    const auto status = osProcessingEvents(args.value(0).toInt());
    if (status == osProcessingEvents::osItemStarted)
        ++bench.itemsStarted;
    if (const std::optional<QString> text = ProgressLog::eventText(status))
        bench.pending.push_back({ *text, bench.clock.nsecsElapsed() });
}

// A line written at the top of the box: the delay since its event arrived.
void onLineWritten(Bench& bench, int position, int added)
{
    if (!bench.following || position != 0 || added == 0)
        return;
    const QString line = bench.box->document()->firstBlock().text();
    while (!bench.pending.empty()) {
        const Bench::Pending event = bench.pending.front();
        bench.pending.pop_front();
        if (line.contains(event.text)) {
            bench.delaysNs.push_back(double(bench.clock.nsecsElapsed() - event.arrivedNs));
            return;
        }
    }
}

// Stops the engine and serves its events until its Run event has come: the engine raises it after
// the call returns and drops a sink that leaves it unanswered past its limit, as a long edit would.
void stopEngine(Bench& bench)
{
    if (!bench.engine().root().Run())
        return;
    const int before = bench.runEvents;
    bench.engine().root().SetRun(false);
    serveUntil([&] { return bench.runEvents > before; }, 30000);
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
        [&bench](const QString& event, QVariantList& args) { onProcessingStatus(bench, event, args); });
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
        [&bench](int position, int, int added) { onLineWritten(bench, position, added); });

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

// Edits every watched item, picks the level on the tab and times one filing run of them all, to
// its Activity "Complete"; then waits for the run's last lines. Negative when the run did not end.
double fileEverything(Bench& bench, const char* option, bool follow)
{
    bench.pick(option);
    stopEngine(bench);
    QElapsedTimer editing;
    editing.start();
    const int edited = ScenarioProfile::edit(
        bench.watchedTypes, bench.keys, QStringLiteral("Edited before run %1.").arg(++bench.edits));
    if (edited != bench.keys.size())
        std::fprintf(stderr, "%d items of %lld edited\n", edited, static_cast<long long>(bench.keys.size()));
    std::printf("Run %d at %s: %d items edited in %.1f s\n", bench.edits, option, edited, editing.elapsed() / 1000.0);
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
    if (!bench.tab->isMonitorBound() && follow)
        std::fprintf(stderr, "the Log tab lost its binding during the run\n");
    return ended ? ns : -1;
}

void BM_FilingVerboseBesideOff(benchmark::State& state)
{
    Bench& bench = *s_bench;
    PairedTiming timing(state, QStringLiteral("filing run at Verbose, the Log tab bound"),
        QStringLiteral("the same run at Off"), PairedTiming::Unit::Milliseconds);
    std::vector<double> verbose;
    std::vector<double> off;
    int items = 0;
    const auto atVerbose = [&] {
        const double ns = fileEverything(bench, "optLoVerbose", true);
        items = bench.itemsStarted;
        verbose.push_back(ns);
        timing.recordFigure(ns);
        state.SetIterationTime(ns / 1e9);
    };
    const auto atOff = [&] {
        const double ns = fileEverything(bench, "optLoOff", false);
        off.push_back(ns);
        timing.recordAnchor(ns);
    };
    int round = 0;
    for (auto _ : state) {
        if (round++ % 2 == 0) {
            atVerbose();
            atOff();
        } else {
            atOff();
            atVerbose();
        }
    }
    if (std::min(*std::min_element(verbose.begin(), verbose.end()), *std::min_element(off.begin(), off.end())) < 0) {
        state.SkipWithError("a run did not end");
        return;
    }
    const double verboseRate = items / (median(verbose) / 1e9);
    const double offRate = items / (median(off) / 1e9);
    state.counters["items"] = items;
    state.counters["verbose_items_per_s"] = verboseRate;
    state.counters["off_items_per_s"] = offRate;
    std::printf("Filing rate over %d items a run: %.0f items/s at Verbose with the Log tab bound, %.0f items/s at "
                "Off (%.2f times as fast)\n",
        items, verboseRate, offRate, offRate / verboseRate);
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
        if (fileEverything(bench, "optLoVerbose", true) < 0 || bench.delaysNs.empty()) {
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

BENCHMARK(BM_FilingVerboseBesideOff)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventToLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Bench bench;
    s_bench = &bench;
    return bench::runPanelTabBench(
        argc, argv, [&] { return setUp(bench); }, [&] { release(bench); });
}
