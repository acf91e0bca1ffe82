// The engine killed (SIGKILL) at one named step of its first filing, then started again as the
// control panel starts it, and the run let through: every record of the archive is whole or absent
// (the configuration's record of each period and its agent stores agrees with the store files) and
// each item is archived once. The step is named by QV_KILL_POINT_STEP (each ctest of this program
// names one: a step of making a period, its agent store or a dated store, or the moment between the
// commit of a batch's copies and that of their sources); the engine reads it as QV_KILL_AT from the
// bus's activation environment and ends itself there. A second case kills the engine between the
// commits of a spanning item's copies and of its source.
#include "tests/endtoend/ScenarioFixture.h"
#include "tests/support/BusServices.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioProfile.h"


using namespace qv;
using namespace qv::test;

namespace {

const int s_runTimeoutMs = 120000;

class KillPointTest : public ScenarioFixture
{
protected:
    // Each engine started from here ends itself at the next step of the list; then one is let
    // through. After a filing that got through, nothing is due: fileAgain makes every agent due at
    // each start.
    void killAtEachStep(const QStringList& steps, bool fileAgain)
    {
        for (const QString& killAt : steps) {
            startKillingAt(killAt, fileAgain);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !ScenarioEngine::running() || engine.runEnded(); }, s_runTimeoutMs));
            ASSERT_FALSE(engine.runEnded()) << "the filing ended without reaching " << killAt.toStdString();
            engine.release();
        }
        startKillingAt(QString(), fileAgain);
        ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
    }

private:
    void startKillingAt(const QString& step, bool fileAgain)
    {
        setServerEnvironment({ { QStringLiteral("QV_KILL_AT"), step } });
        startEngine();
        if (fileAgain)
            engine.dueAgain(true);
    }
};

TEST_F(KillPointTest, AKillAtTheStepLeavesEveryRecordWholeAndArchivesEachItemOnce)
{
    const QString step = qEnvironmentVariable("QV_KILL_POINT_STEP", QStringLiteral("Batch.CopiesCommitted"));
    std::cout << "killed at " << step.toStdString() << std::endl;
    const ScenarioArchive before = prepareAgents(3);
    ASSERT_FALSE(HasFailure());

    ASSERT_NO_FATAL_FAILURE(killAtEachStep(step.split(QLatin1Char(',')), false));
    const ScenarioArchive filed = read();
    expectFiledWhole(before, filed);
}

// An appointment and a task whose series span three years, new in a mailbox filed through before:
// the engine killed once its batch has committed their copies to each period's store and before it
// commits the sources' identities to the mailbox (the calendar's first commit, then, after a
// restart, the tasks' commit that follows the calendar's), and the run let through. The next add
// finds the copies of the one that was lost in every period, not in the first only: each item is
// archived once in each period its series reaches.
TEST_F(KillPointTest, AKillBeforeASpanningItemsSourceCommitsArchivesItOnceInEachPeriod)
{
    prepareAgents(3);
    ASSERT_FALSE(HasFailure());
    startEngine();
    ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
    // The sources that the first run stamped with their identity are met again by the next run;
    // after that, nothing waits. A run reads after the second before its start: the clock passes the
    // newest stamp first.
    const QDateTime newest = QDateTime::currentDateTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTime() > newest.addSecs(2); }, 10000));
    engine.dueAgain(true);
    ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
    engine.release();
    ASSERT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, 30000));

    const QStringList added = ScenarioProfile::addOpenSeries();
    const ScenarioArchive before = read();
    ASSERT_NO_FATAL_FAILURE(
        killAtEachStep({ QStringLiteral("Batch.CopiesCommitted"), QStringLiteral("Batch.CopiesCommitted#2") }, true));
    const ScenarioArchive filed = read();
    expectFiledWhole(before, filed);
    const QMultiMap<QString, ScenarioArchive::Copy> copies = filed.copiesByKey();
    // Each went to more than one store, or the kill showed nothing.
    for (const QString& key : added)
        EXPECT_GE(copies.count(key), 2) << key.toStdString();
}

} // namespace
