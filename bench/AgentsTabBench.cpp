// The agents tab selected over an archive of 50 agents on a profile of QV_BENCH_AGENTS_ITEMS
// (default 10000) items, against the real engine and configuration store on a private bus: the
// time from the tab's selection to its filled list and shown agent's details. The anchor is one
// bare round trip to the engine in the same run.
#include "bench/BenchSize.h"
#include "bench/BusPing.h"
#include "bench/PairedTiming.h"
#include "controlpanel/agenttabs/AgentsTab.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <cstdio>
#include <memory>

using namespace qv;
using namespace qv::test;
using qv::bench::BusPing;
using qv::bench::PairedTiming;
using qv::bench::sizeFromEnv;

namespace {

constexpr int agentCount = 50;

struct Bench
{
    PanelContext context;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<AgentsTab> tab;
    std::unique_ptr<ScenarioEngine> engine;
};

Bench* s_bench = nullptr;

void BM_SelectAgentsTab(benchmark::State& state)
{
    const BusPing ping(QStringLiteral("QVStowlet"));
    PairedTiming timing(state, QStringLiteral("Agents tab selected, 50 agents"), QStringLiteral("bus round trip"),
        PairedTiming::Unit::Milliseconds);
    auto* names = s_bench->window->findChild<QComboBox*>(QStringLiteral("cboAgName"));
    auto* folders = s_bench->window->findChild<QListWidget*>(QStringLiteral("lstAgFolders"));
    for (auto _ : state) {
        timing.run(
            [&] {
                // The last agent shown, as the tab keeps it between selections.
                s_bench->tab->load();
                if (names->count() != agentCount || folders->count() != 1)
                    state.SkipWithError("the tab did not fill");
            },
            [&] { ping(); });
    }
}
BENCHMARK(BM_SelectAgentsTab)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

bool prepare(Bench& bench)
{
    using outlook::NameSpace;
    const QList<int> kinds { NameSpace::FolderInbox, NameSpace::FolderSentMail, NameSpace::FolderCalendar,
        NameSpace::FolderContacts, NameSpace::FolderTasks, NameSpace::FolderNotes, NameSpace::FolderJournal };
    const int wanted = sizeFromEnv("QV_BENCH_AGENTS_ITEMS", 10000);
    // The profile builder makes twenty items (of its kinds and folders) for each count it is given.
    constexpr int itemsPerCount = 20;
    const int items = ScenarioProfile::build((wanted + itemsPerCount - 1) / itemsPerCount);
    std::printf("profile of %d items, %d agents\n", items, agentCount);
    std::fflush(stdout);
    if (!ConfigClient::attach())
        return false;
    const QString home = testHome();
    ScenarioEngine::configure(QDir(home).filePath(QStringLiteral("stores")), QDir(home).filePath(QStringLiteral("backup")));
    ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
        QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));
    bench.engine = std::make_unique<ScenarioEngine>();
    if (!bench.engine->attach())
        return false;
    const QMap<int, QString> folders = ScenarioProfile::defaultFolderPaths(kinds);
    const HistoryRef history = bench.engine->root().History();
    for (int n = 1; n <= agentCount; ++n) {
        const AgentRef agent = history.CreateAgent(QString());
        agent.SetName(QStringLiteral("Agent %1").arg(n));
        const QString folder = folders.value(kinds.at(n % kinds.size()));
        agent.AddFolder(folder);
    }

    bench.context.setConfig(ConfigClient::root());
    bench.context.setEngine(bench.engine->root());
    bench.context.setMetrics(DialogSection::readMetrics(ErrorTrap(QStringLiteral("Bench"), QStringLiteral("Bench"))));
    bench.context.setCurrentTab(QStringLiteral("Agents"));
    bench.window = std::make_unique<QWidget>();
    bench.tab = std::make_unique<AgentsTab>(bench.context, bench.window.get());
    const TwipsLayout twips(bench.window.get());
    twips.resizeClient(bench.window.get(), 8640, 5640);
    twips.place(bench.tab->page(), 120, 120, 8400, 5400);
    bench.tab->layout();
    bench.tab->page()->show();
    bench.window->show();
    // The last agent shown.
    bench.window->findChild<QComboBox*>(QStringLiteral("cboAgName"))->setEditText(QStringLiteral("Agent %1").arg(agentCount));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareTestHome();
    QApplication app(argc, argv);
    const std::shared_ptr<RecordingErrorLog> log = serveErrorLogOnBus();
    ErrorLogClient::attachTo(log->handle());
    Bench bench;
    s_bench = &bench;
    if (!prepare(bench)) {
        std::printf("the engine or the configuration store could not be reached\n");
        return 1;
    }
    PairedTiming::runAll(argc, argv);
    bench.tab.reset();
    bench.window.reset();
    bench.engine->release();
    ConfigClient::detach();
    return 0;
}
