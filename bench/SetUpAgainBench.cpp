// A filing run over a filed mailbox after the archive was cleared and the same configuration written
// again over the same store folder (as the quick setup does), beside a run of the same archive
// before the clear, on the real servers of a private bus. A profile of about QV_BENCH_SETUP_ITEMS
// (default 10000) items of every kind is filed by the six agents; then runs that meet nothing new
// are timed (QV_BENCH_SETUP_RUNS, default 3, each); the archive is cleared and set up again, its first
// run (which meets every item's earlier copy) is timed alone, and then as many runs as before. The
// anchor is the never-cleared archive's run; after the first run the two should be alike.
#include "bench/BenchSize.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMsecs = 30 * 60 * 1000;

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// A second passes after the run, so that the next one begins after every item the run changed.
void passASecond()
{
    const QDateTime ended = QDateTime::currentDateTime();
    static_cast<void>(QTest::qWaitFor([&] { return QDateTime::currentDateTime() > ended.addSecs(2); }, 10000));
}

// One filing of every agent, in milliseconds; negative when it did not end in time.
double timedRun(ScenarioEngine& engine, bool first)
{
    QElapsedTimer timer;
    timer.start();
    if (first)
        engine.start();
    else
        engine.dueAgain(true);
    const bool ended = engine.waitForRun(waitMsecs);
    const double took = double(timer.nsecsElapsed()) / 1e6;
    passASecond();
    return ended ? took : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ErrorLogClient::attach();
    const int items = bench::sizeFromEnv("QV_BENCH_SETUP_ITEMS", 10000);
    const int runs = std::max(1, bench::sizeFromEnv("QV_BENCH_SETUP_RUNS", 3));
    const int made = ScenarioProfile::build(std::max(1, items / 20));
    std::printf("Profile: %d items of every kind\n", made);
    ConfigClient::attach();
    const QString stores = QDir(testHome()).filePath(QStringLiteral("stores"));
    QList<int> folders;
    for (const ScenarioEngine::AgentPlan& plan : ScenarioEngine::agentPlans())
        folders << plan.folderType;

    ScenarioEngine engine;
    // The setup: the history over the store folder and the agents over the default folders.
    const auto setUp = [&] {
        ScenarioEngine::configure(stores, QDir(testHome()).filePath(QStringLiteral("backup")));
        if (!engine.attach())
            return false;
        engine.createAgents(ScenarioProfile::defaultFolderPaths(folders));
        return true;
    };
    if (!setUp()) {
        std::printf("The engine could not be reached\n");
        return 1;
    }
    const double filing = timedRun(engine, true);
    std::printf("First filing: %.0f ms\n", filing);
    // The run after the first meets again what the first stamped; the ones after it meet nothing.
    timedRun(engine, false);
    QList<double> neverCleared;
    for (int i = 0; i < runs; ++i)
        neverCleared << timedRun(engine, false);

    // Cleared, and the same configuration written again over the same store folder.
    engine.root().Begin();
    engine.root().SetConfigured(false);
    if (!QTest::qWaitFor([&] { return !engine.root().Configured(); }, 60000)) {
        std::printf("The configuration was not cleared\n");
        return 1;
    }
    engine.release();
    if (!QTest::qWaitFor([] { return !ScenarioEngine::running(); }, 60000)) {
        std::printf("The engine did not end\n");
        return 1;
    }
    if (!setUp()) {
        std::printf("The engine could not be reached again\n");
        return 1;
    }
    const double firstAgain = timedRun(engine, true);
    QList<double> setUpAgain;
    for (int i = 0; i < runs; ++i)
        setUpAgain << timedRun(engine, false);
    engine.release();

    const double anchor = median(neverCleared);
    const double after = median(setUpAgain);
    std::printf("Run of the archive never cleared (anchor): median %.0f ms of %d\n", anchor, runs);
    std::printf("First run after the clear and the same setup: %.0f ms\n", firstAgain);
    std::printf("Runs after it: median %.0f ms of %d\n", after, runs);
    std::printf("Ratio, runs after the first to the anchor: %.2f (goal: at most about 1)\n",
        anchor > 0 ? after / anchor : 0.0);
    return 0;
}
