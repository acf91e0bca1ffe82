// The Summary tab against the real engine on a private bus, over a profile of about
// QV_BENCH_SUMMARY_ITEMS (default 10000) items filed by the six agents into quarterly periods
// (twelve over the profile's three years): the time from selecting the tab to the built tree, and
// from a click on an agent to its details (its unfiled and to-purge counts included, which the
// engine works out by counting the agent's watched folders). The anchor of both is a bare D-Bus
// round trip to the engine.
#include "bench/BenchSize.h"
#include "bench/BusPing.h"
#include "bench/PairedTiming.h"
#include "controlpanel/infotabs/SummaryTab.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace qv;
using namespace qv::test;
using qv::bench::PairedTiming;

namespace {

// Thirty minutes in milliseconds, the limit for the first filing of the whole profile.
constexpr int waitMsecs = 30 * 60 * 1000;

// The filed archive and a Summary tab over it, made once for both figures.
struct SummaryArchive
{
    // Files the profile, stops the engine's run and then builds the tab over the result. The order
    // matters: the period settings go in before the engine is attached, and the context is
    // complete before the tab is made from it. Nothing is thrown or returned on failure; the
    // benchmarks look at filed instead.
    SummaryArchive()
    {
        ErrorLogClient::attach();
        // Divided among six kinds and rounded up: 10000 asked gives 10005 / 6 = 1667 per kind, so
        // 10002 over six kinds. The count build returns is what is printed.
        const int perKind = (bench::sizeFromEnv("QV_BENCH_SUMMARY_ITEMS", 10000) + 5) / 6;
        items = ScenarioProfile::build(perKind);
        ConfigClient::attach();
        ScenarioEngine::configure(QDir(testHome()).filePath(QStringLiteral("stores")),
            QDir(testHome()).filePath(QStringLiteral("backup")));
        const ConfigEntryRef root = ConfigClient::root();
        // Quarterly periods named by year and quarter; the three years of the profile then give
        // the tree twelve periods to show.
        root.SetContent(QStringLiteral("Quarter"), QStringLiteral("Componants.Stowlet.History.PeriodUnits"));
        root.SetContent(QStringLiteral("File-'@yyyy-q'"), QStringLiteral("Componants.Stowlet.History.PeriodFormat"));
        ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
            QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));
        engine.attach();
        using outlook::NameSpace;
        engine.createAgents(ScenarioProfile::defaultFolderPaths({ NameSpace::FolderInbox, NameSpace::FolderSentMail,
            NameSpace::FolderCalendar, NameSpace::FolderTasks, NameSpace::FolderContacts, NameSpace::FolderNotes }));
        engine.start();
        // True only if the run ended in time and the engine then stopped. The stop is asked for
        // again on each poll until Run() reads false, for up to a minute, so that no filing
        // competes with the timed calls. If the run did not end, the stop is never asked for.
        filed = engine.waitForRun(waitMsecs) && QTest::qWaitFor(
                    [&] {
                        engine.root().SetRun(false);
                        return !engine.root().Run();
                    },
                    60000);

        context.setConfig(ConfigClient::root());
        context.setEngine(engine.root());
        const ErrorTrap trap(PopupWindow::component, PopupWindow::module);
        context.setMetrics(DialogSection::readMetrics(trap));
        window.resize(900, 600);
        tab = std::make_unique<SummaryTab>(context, &window);
        // The page is placed by hand inside the 900 by 600 window, and layout() follows because it
        // needs the final size; showing comes last.
        tab->page()->setGeometry(10, 40, 840, 500);
        tab->layout();
        window.show();
        tab->page()->show();
        // Read once, after the filing, for the printed line alone; the benchmarks do not use these
        // counts.
        const HistoryRef history = engine.root().History();
        periods = history.Periods().Count();
        agents = history.Agents().Count();
        archived = history.ItemsCount();
        std::printf("Profile: %d items made, %lld archived by %d agents in %d periods\n", items,
            static_cast<long long>(archived), agents, periods);
    }

    int items = 0;
    qint64 archived = 0;
    int agents = 0;
    int periods = 0;
    bool filed = false;
    ScenarioEngine engine;
    PanelContext context;
    QWidget window;
    // Declared last and so destroyed first, while the window, the context and the engine it works
    // with still exist.
    std::unique_ptr<SummaryTab> tab;
};

// Holds widgets, so main empties it before the application object goes; left to static
// destruction, they would outlive it.
std::unique_ptr<SummaryArchive> s_archive;

// Made on the first call, which the benchmarks make ahead of their timing loops, so the long
// filing is in neither figure. Later calls return the same archive, even one whose filing failed.
SummaryArchive& archive()
{
    if (!s_archive)
        s_archive = std::make_unique<SummaryArchive>();
    return *s_archive;
}

// Calls load() on the same tab in every round, so all rounds but the first replace a tree that is
// already there.
void BM_SelectTheTab(benchmark::State& state)
{
    SummaryArchive& summary = archive();
    if (!summary.filed) {
        state.SkipWithError("the profile was not filed");
        return;
    }
    const bench::BusPing ping(QStringLiteral("QVStowlet"));
    PairedTiming timing(state, QStringLiteral("select the Summary tab: the tree built"),
        QStringLiteral("bare D-Bus round trip to the engine"), PairedTiming::Unit::Milliseconds);
    for (auto _ : state)
        timing.run([&] { summary.tab->load(); }, [&] { ping(); });
}

// Calls ShowAgentDetails directly, so the tree's own handling of a mouse click is not in the
// figure. It does not load the tab itself; in a full run BM_SelectTheTab, registered before it,
// has done so.
void BM_ClickAnAgent(benchmark::State& state)
{
    SummaryArchive& summary = archive();
    if (!summary.filed) {
        state.SkipWithError("the profile was not filed");
        return;
    }
    const bench::BusPing ping(QStringLiteral("QVStowlet"));
    // Whichever agent the history lists first, fetched ahead of the loop so that the lookup is not
    // timed.
    const AgentRef inbox = summary.engine.root().History().Agents().Items().value(0);
    PairedTiming timing(state, QStringLiteral("click an agent: its details shown"),
        QStringLiteral("bare D-Bus round trip to the engine"), PairedTiming::Unit::Milliseconds);
    for (auto _ : state)
        timing.run([&] { summary.tab->ShowAgentDetails(inbox); }, [&] { ping(); });
}

BENCHMARK(BM_SelectTheTab)->UseManualTime()->Iterations(20);
BENCHMARK(BM_ClickAnAgent)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set is kept, so the benchmark can still be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    PairedTiming::runAll(argc, argv);
    // The tab and its window have to be destroyed while the QApplication above is alive.
    s_archive.reset();
    return 0;
}
