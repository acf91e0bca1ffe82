// The engine killed (SIGKILL) at random moments of a filing, of a purge and of an import, and
// started again each time as the control panel starts it, until the run gets through. Afterwards no
// item is lost (each is still in its folder or has an equivalent archived copy), none is archived
// twice, the archive is what an undisturbed filing makes, the configuration's record of every
// period agrees with its store file, and every store file passes SQLite's integrity check. The
// moments come from a seeded generator whose seed is printed; QV_KILL_SEED, QV_KILL_COUNT,
// QV_KILL_ITEMS_PER_KIND and QV_KILL_IMPORT_ITEMS change them (scripts/kill-run runs longer series;
// SessionKillTest kills the whole session).
#include "tests/endtoend/KillSeries.h"
#include "tests/endtoend/ScenarioFixture.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/PrintQString.h"

#include "interfaces/ConfigClient.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QDir>

#include <random>

using namespace qv;
using namespace qv::test;

namespace {

const int s_runTimeoutMs = KillSeries::runTimeoutMs();

class EngineKillTest : public ScenarioFixture
{
protected:
    void startEngine()
    {
        ASSERT_TRUE(engine.attach());
        engine.root().SetLogging(QStringLiteral("Verbose"));
        engine.start();
    }

    // Kills the engine alone at random moments of the run in hand (see ScenarioEngine::runWithKills)
    // and starts it again as the control panel does.
    int runWithKills(int kills, int span)
    {
        return ScenarioEngine::runWithKills([this]() -> ScenarioEngine& { return engine; },
            ScenarioEngine::KillScope::Engine, kills, span, random, s_runTimeoutMs, [this] {
                EXPECT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, 30000));
                engine.release();
                startEngine();
            });
    }

    std::mt19937 random;
};

TEST_F(EngineKillTest, KillsDuringFilingPurgeAndImportLoseNothingAndArchiveNothingTwice)
{
    const auto [seed, kills, itemsPerKind, importItems] = KillSeries::fromEnvironment(20261213, 60);
    random.seed(std::uint32_t(seed));
    std::cout << "seed " << seed << ", " << kills << " kills per run, " << itemsPerKind << " items per kind"
              << std::endl;
    const int items = ScenarioProfile::build(itemsPerKind);

    ASSERT_TRUE(ConfigClient::attach());
    ScenarioEngine::configure(checks.storePath, QDir(checks.storePath).filePath(QStringLiteral("../backup")));
    ASSERT_TRUE(engine.attach());
    engine.createAgents(ScenarioProfile::defaultFolderPaths(ScenarioChecks::watched().values()));
    engine.release();
    const ScenarioArchive before = read();

    // Filing: every item goes through the walk, so the moments spread over the whole run.
    startEngine();
    const int filingKills = runWithKills(kills, items / kills);
    const ScenarioArchive filed = read();
    EXPECT_EQ(ScenarioChecks::lossProblems(before, filed), QStringList());
    EXPECT_EQ(checks.filingProblems(before, filed), QStringList());
    EXPECT_EQ(checks.storeFileProblems(filed), QStringList());

    // Purge: the moments spread over the items the purge looks at.
    engine.enablePurge();
    engine.dueAgain(false);
    const int purgeKills = runWithKills(kills, items / kills);
    const ScenarioArchive purged = read();
    EXPECT_EQ(ScenarioChecks::lossProblems(filed, purged), QStringList());
    EXPECT_EQ(ScenarioChecks::purgeProblems(filed, purged, {}), QStringList());
    EXPECT_EQ(ScenarioChecks::entryIDs(purged), ScenarioChecks::entryIDs(filed));
    EXPECT_EQ(checks.storeFileProblems(purged), QStringList());
    EXPECT_EQ(checks.recordProblems(), QStringList());

    // Import: a folder no agent watches, imported once by the mail agent; a few kills suffice
    // (QV_KILL_IMPORT_ITEMS makes it larger).
    const int importKillCount = std::max(1, kills / 2);
    const auto [importPath, importKeys] = ScenarioProfile::makeImportFolder(importItems);
    // Scheduled while the engine is stopped, so that no tick already under way ends the wait
    // for the first kill before the import has begun.
    ASSERT_TRUE(engine.stopAndSettle(s_runTimeoutMs));
    const AgentRef importer = engine.agent(QStringLiteral("Received Emails"));
    importer.AddImport(importPath, false);
    importer.SetImportTime(*AutomationDateTime::fromDateTime(QDateTime::currentDateTime().addSecs(-60)));
    engine.run();
    const int importKills = runWithKills(importKillCount, importItems / importKillCount);
    const ScenarioArchive imported = read();
    const QMultiMap<QString, ScenarioArchive::Copy> copies = imported.copiesByKey();
    QStringList importProblems;
    for (const QString& key : importKeys) {
        if (copies.count(key) != 1)
            importProblems << QStringLiteral("%1: %2 copies").arg(key).arg(copies.count(key));
    }
    EXPECT_EQ(importProblems, QStringList());
    // The import is done: nothing more is due.
    EXPECT_EQ(engine.agent(QStringLiteral("Received Emails")).ImportTime(), AutomationDate {});
    EXPECT_EQ(ScenarioChecks::lossProblems(purged, imported), QStringList());
    EXPECT_EQ(checks.storeFileProblems(imported), QStringList());
    EXPECT_EQ(checks.recordProblems(), QStringList());

    EXPECT_GT(filingKills, 0);
    EXPECT_GT(purgeKills, 0);
    EXPECT_GT(importKills, 0);
    std::cout << "kills survived: " << filingKills << " filing, " << purgeKills << " purge, " << importKills
              << " import; items checked: " << before.sources.size() << " sources, " << purged.copies.size()
              << " copies, " << before.sources.size() - purged.sources.size() << " purged, " << importItems
              << " imported" << std::endl;
}

} // namespace
