// The agents tab selected over an archive of 50 agents on a profile of QV_BENCH_AGENTS_ITEMS
// (default 10000) items, against the real engine and configuration store on a private bus: the
// time from the tab's selection to its filled list and shown agent's details. The anchor is one
// bare round trip to the engine in the same run.
#include "bench/BenchSize.h"
#include "bench/BusPing.h"
#include "bench/PairedTiming.h"
#include "bench/PanelTabBench.h"
#include "controlpanel/agenttabs/AgentsTab.h"
#include "interfaces/HistoryRef.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"

#include <QComboBox>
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

struct Bench : qv::bench::PanelTabBench
{
    std::unique_ptr<AgentsTab> tab;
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
    if (!bench.attachServers())
        return false;
    const QMap<int, QString> folders = ScenarioProfile::defaultFolderPaths(kinds);
    const HistoryRef history = bench.engine->root().History();
    for (int n = 1; n <= agentCount; ++n) {
        const AgentRef agent = history.CreateAgent(QString());
        agent.SetName(QStringLiteral("Agent %1").arg(n));
        const QString folder = folders.value(kinds.at(n % kinds.size()));
        agent.AddFolder(folder);
    }

    bench.bindContext(QStringLiteral("Agents"));
    bench.tab = std::make_unique<AgentsTab>(bench.context, bench.window.get());
    bench.showTab(*bench.tab);
    // The last agent shown.
    bench.window->findChild<QComboBox*>(QStringLiteral("cboAgName"))->setEditText(QStringLiteral("Agent %1").arg(agentCount));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Bench bench;
    s_bench = &bench;
    return qv::bench::runPanelTabBench(argc, argv, [&] { return prepare(bench); },
        [&] {
            bench.tab.reset();
            bench.release();
        });
}
