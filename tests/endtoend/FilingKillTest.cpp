// The engine killed (SIGKILL) at a random moment, 50 to 800 ms after each start of its filing, and
// started again as the control panel starts it (a new connection, Begin, Run) until a filing gets
// through (or the kill came after every agent had filed through, and nothing is due). Afterwards
// every item is archived once, where its dates route it, and the configuration's record of every
// period and agent store agrees with the store files. The moments come from a seeded generator
// whose seed is printed; QV_KILL_SEED changes it and QV_KILL_ITEMS_PER_KIND the profile
// (scripts/kill-run runs longer series).
#include "tests/endtoend/KillSeries.h"
#include "tests/endtoend/ScenarioFixture.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioProfile.h"

#include <algorithm>
#include <csignal>
#include <random>

using namespace qv;
using namespace qv::test;

namespace {

const int s_runTimeoutMs = KillSeries::runTimeoutMs();
// Past this many kills the run is let through, so that a slow machine ends the test too.
constexpr int s_mostKills = 40;
// An engine started again with agents due starts filing well within this.
constexpr int s_startMs = 15000;

class FilingKillTest : public ScenarioFixture
{
protected:
    // Whether every agent has filed through once: the kill came after the last agent's end and
    // before the run's Complete reached this test, and nothing is due until the agents' next
    // period, so that the engine started again stays idle.
    bool everyAgentFiled() const
    {
        const QStringList names = engine.agentNames();
        return std::all_of(names.cbegin(), names.cend(),
            [&](const QString& name) { return engine.agent(name).LastFile() != AutomationDate {}; });
    }

    // Kills the engine once its next filing has run for a random moment; false when the filing
    // ended first, or none starts because every agent filed through before the last kill.
    bool killDuringNextFiling(std::mt19937& random)
    {
        const int startedBefore = engine.runsStarted();
        const auto started = [&] { return engine.runsStarted() > startedBefore || engine.runEnded(); };
        if (!QTest::qWaitFor(started, s_startMs) && everyAgentFiled()) {
            std::cout << "nothing due: every agent had filed through before the last kill" << std::endl;
            m_filedThrough = true;
            return false;
        }
        if (!QTest::qWaitFor(started, s_runTimeoutMs)) {
            ADD_FAILURE() << "no filing started";
            return false;
        }
        if (engine.runEnded())
            return false;
        const int moment = std::uniform_int_distribution<int>(50, 800)(random);
        QTest::qWait(moment);
        const uint pid = ScenarioEngine::pid();
        if (engine.runEnded() || pid == 0)
            return false;
        ::kill(pid_t(pid), SIGKILL);
        EXPECT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, 30000));
        return true;
    }

    bool m_filedThrough = false;
};

TEST_F(FilingKillTest, RandomKillsDuringFilingLeaveEveryRecordWholeAndArchiveEachItemOnce)
{
    const int seed = ScenarioProfile::sizeFromEnvironment("QV_KILL_SEED", 20261216);
    std::mt19937 random { std::uint32_t(seed) };
    const int itemsPerKind = ScenarioProfile::sizeFromEnvironment("QV_KILL_ITEMS_PER_KIND", 6);
    std::cout << "seed " << seed << ", " << itemsPerKind << " items per kind" << std::endl;
    const ScenarioArchive before = prepareAgents(itemsPerKind);
    ASSERT_FALSE(HasFailure());

    startEngine();
    int kills = 0;
    while (kills < s_mostKills && killDuringNextFiling(random)) {
        ++kills;
        engine.release();
        startEngine();
    }
    if (!m_filedThrough) {
        ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
    }
    const ScenarioArchive filed = read();
    expectFiledWhole(before, filed);
    EXPECT_GT(kills, 0);
    if (HasFailure())
        std::cout << "engine's log:\n" << s_log->lines().join(QLatin1Char('\n')).toStdString() << std::endl;
    std::cout << "kills survived: " << kills << "; items checked: " << before.sources.size() << " sources, "
              << filed.copies.size() << " copies" << std::endl;
}

} // namespace
