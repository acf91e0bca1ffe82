#pragma once

#include "tests/support/EngineBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "tests/support/ScenarioArchive.h"
#include "tests/endtoend/ScenarioChecks.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"

#include <QDir>
#include <QTest>

namespace qv::test {

// The real servers on this test's private bus, the engine driven as the control panel drives it,
// and the checks over the test's own store path.
class ScenarioFixture : public EngineBusFixture
{
protected:
    void SetUp() override
    {
        EngineBusFixture::SetUp();
        checks.storePath = ScenarioChecks::testStorePath();
    }
    void TearDown() override
    {
        engine.release();
        ConfigClient::detach();
        EngineBusFixture::TearDown();
    }

    ScenarioArchive read() const { return ScenarioChecks::readWatched(); }

    // A profile of that many items per kind, the archive configured and the agents made, then the
    // engine let go until it has ended; answers the mailbox as the first filing meets it.
    ScenarioArchive prepareAgents(int itemsPerKind)
    {
        ScenarioProfile::build(itemsPerKind);
        EXPECT_TRUE(ConfigClient::attach());
        ScenarioEngine::configure(checks.storePath, QDir(checks.storePath).filePath(QStringLiteral("../backup")));
        EXPECT_TRUE(engine.attach());
        engine.createAgents(ScenarioProfile::defaultFolderPaths(ScenarioChecks::watched().values()));
        engine.release();
        EXPECT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, 30000));
        return read();
    }
    // A filing that ended whole: nothing lost, every item archived once, the store files and the
    // history's records in agreement.
    void expectFiledWhole(const ScenarioArchive& before, const ScenarioArchive& filed) const
    {
        EXPECT_EQ(ScenarioChecks::lossProblems(before, filed), QStringList());
        EXPECT_EQ(checks.filingProblems(before, filed), QStringList());
        EXPECT_EQ(checks.storeFileProblems(filed), QStringList());
        EXPECT_EQ(checks.recordProblems(), QStringList());
    }
    // Attaches to the engine (the bus starts it when it is not running) and starts it.
    void startEngine()
    {
        ASSERT_TRUE(engine.attach());
        engine.start();
    }

    ScenarioEngine engine;
    ScenarioChecks checks;
};

} // namespace qv::test
