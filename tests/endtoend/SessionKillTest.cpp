// The whole session killed (SIGKILL) at random moments of a filing and of an import, as a logout or a
// power cut ends it: the engine, the configuration store and the error log at once, each time
// started again as the control panel starts them, until the run gets through. The real three
// servers run on the private bus, so the configuration store loses what it had not saved, as it
// does then. Afterwards every item is archived exactly once, carries its identity as its copy
// does, and an import archived each mail once. The moments come from a seeded generator whose seed
// is printed; QV_KILL_SEED, QV_KILL_COUNT and QV_KILL_ITEMS_PER_KIND change them (scripts/kill-run
// runs longer series).
#include "tests/endtoend/KillSeries.h"
#include "tests/endtoend/ScenarioChecks.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioArchive.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"

#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>
#include <random>

using namespace qv;
using namespace qv::test;

namespace {

const int s_runTimeoutMs = KillSeries::runTimeoutMs();

class SessionKillTest : public ::testing::Test
{
protected:
    void TearDown() override { ScenarioEngine::releaseServers(engine); }

    // Attaches to the three servers (each is started when it is not running) as the control
    // panel does at its start, and starts the engine.
    void startSession()
    {
        ASSERT_TRUE(ErrorLogClient::attach());
        ASSERT_TRUE(ConfigClient::attach());
        engine = std::make_unique<ScenarioEngine>();
        ASSERT_TRUE(engine->attach());
        engine->root().SetLogging(QStringLiteral("Verbose"));
        engine->start();
    }

    // This process's references into the killed servers go; the servers are waited out.
    void afterSessionKill()
    {
        EXPECT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::anyServerRunning(); }, 30000));
        engine.reset();
        ConfigClient::detach();
        ErrorLogClient::detach();
    }

    // Kills the whole session at random moments of the run in hand (see
    // ScenarioEngine::runWithKills) and starts it again as the control panel does.
    int runWithSessionKills(int kills, int span)
    {
        return ScenarioEngine::runWithKills([this]() -> ScenarioEngine& { return *engine; },
            ScenarioEngine::KillScope::Session, kills, span, random, s_runTimeoutMs, [this] {
                afterSessionKill();
                startSession();
            });
    }

    std::unique_ptr<ScenarioEngine> engine;
    ScenarioChecks checks;
    std::mt19937 random;
};

TEST_F(SessionKillTest, WholeSessionKillsDuringFilingAndImportArchiveEachItemOnce)
{
    const auto [seed, kills, itemsPerKind, importItems] = KillSeries::fromEnvironment(20261214, 300);
    random.seed(std::uint32_t(seed));
    std::cout << "seed " << seed << ", " << kills << " whole-session kills per run, " << itemsPerKind
              << " items per kind" << std::endl;
    checks.storePath = ScenarioChecks::testStorePath();
    const int items = ScenarioProfile::build(itemsPerKind);

    ASSERT_TRUE(ErrorLogClient::attach());
    ASSERT_TRUE(ConfigClient::attach());
    ScenarioEngine::configure(checks.storePath, QDir(checks.storePath).filePath(QStringLiteral("../backup")));
    engine = std::make_unique<ScenarioEngine>();
    ASSERT_TRUE(engine->attach());
    engine->createAgents(ScenarioProfile::defaultFolderPaths(ScenarioChecks::watched().values()));
    // What the user set up reaches Config.xml when the panel closes and the servers end.
    ScenarioEngine::releaseServers(engine);
    const ScenarioArchive before = ScenarioChecks::readWatched();

    // Filing: every item goes through the walk, so the moments spread over the whole run.
    startSession();
    const int filingKills = runWithSessionKills(kills, items / kills);
    const ScenarioArchive filed = ScenarioChecks::readWatched();
    EXPECT_EQ(ScenarioChecks::lossProblems(before, filed), QStringList());
    EXPECT_EQ(checks.filingProblems(before, filed), QStringList());
    EXPECT_EQ(checks.storeFileProblems(filed), QStringList());

    // Import: a few hundred mails of a folder no agent watches, imported once by the mail agent,
    // scheduled and saved while the engine is stopped, as the panel saves it when it closes.
    const auto [importPath, importKeys] = ScenarioProfile::makeImportFolder(importItems);
    ASSERT_TRUE(engine->stopAndSettle(s_runTimeoutMs));
    {
        const AgentRef importer = engine->agent(QStringLiteral("Received Emails"));
        importer.AddImport(importPath, false);
        importer.SetImportTime(*AutomationDateTime::fromDateTime(QDateTime::currentDateTime().addSecs(-60)));
    }
    ScenarioEngine::releaseServers(engine);
    startSession();
    const int importKills = runWithSessionKills(kills, importItems / kills);
    const ScenarioArchive imported = ScenarioChecks::readWatched();
    const QMultiMap<QString, ScenarioArchive::Copy> copies = imported.copiesByKey();
    QStringList importProblems;
    for (const QString& key : importKeys) {
        if (copies.count(key) != 1)
            importProblems << QStringLiteral("%1: %2 copies").arg(key).arg(copies.count(key));
    }
    EXPECT_EQ(importProblems, QStringList());
    EXPECT_EQ(engine->agent(QStringLiteral("Received Emails")).ImportTime(), AutomationDate {});
    EXPECT_EQ(ScenarioChecks::lossProblems(filed, imported), QStringList());
    EXPECT_EQ(checks.storeFileProblems(imported), QStringList());

    EXPECT_GT(filingKills, 0);
    EXPECT_GT(importKills, 0);
    std::cout << "whole-session kills survived: " << filingKills << " filing, " << importKills
              << " import; items checked: " << before.sources.size() << " sources, " << filed.copies.size()
              << " copies, " << importItems << " imported" << std::endl;
}

} // namespace
