// The engine killed (SIGKILL) at one named step of its first filing, then started again as the
// control panel starts it, and the run let through: every record of the archive is whole or absent
// (the configuration's record of each period and its agent stores agrees with the store files) and
// each item is archived once. The step is named by QV_KILL_POINT_STEP (each ctest of this program
// names one: a step of making a period, its agent store or a dated store, or the moment between the
// commit of a batch's copies and that of their sources); the engine reads it as QV_KILL_AT from the
// bus's activation environment and ends itself there.
#include "tests/endtoend/ScenarioFixture.h"
#include "tests/support/BusServices.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioProfile.h"


using namespace qv;
using namespace qv::test;

namespace {

const int s_runTimeoutMs = 120000;

using KillPointTest = ScenarioFixture;

TEST_F(KillPointTest, AKillAtTheStepLeavesEveryRecordWholeAndArchivesEachItemOnce)
{
    const QString step = qEnvironmentVariable("QV_KILL_POINT_STEP", QStringLiteral("Batch.CopiesCommitted"));
    std::cout << "killed at " << step.toStdString() << std::endl;
    const ScenarioArchive before = prepareAgents(3);
    ASSERT_FALSE(HasFailure());

    // Each engine started from here ends itself at the next step of the list.
    for (const QString& killAt : step.split(QLatin1Char(','))) {
        setServerEnvironment({ { QStringLiteral("QV_KILL_AT"), killAt } });
        startEngine();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !ScenarioEngine::running() || engine.runEnded(); }, s_runTimeoutMs));
        ASSERT_FALSE(engine.runEnded()) << "the filing ended without reaching " << killAt.toStdString();
        engine.release();
    }

    setServerEnvironment({ { QStringLiteral("QV_KILL_AT"), QString() } });
    startEngine();
    ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
    const ScenarioArchive filed = read();
    expectFiledWhole(before, filed);
}

} // namespace
