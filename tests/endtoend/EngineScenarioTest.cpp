// The engine's whole job across the three real servers on a private bus: a profile of items of
// every kind over three years, agents made through the engine from the shipped templates, the
// engine started as the control panel starts it, then filing, filing again, edits, and a purge
// answered "continue". This process serves the error log and stands in for the control panel.
// CI runs it under the build's locale and under two more (see CMakeLists.txt).
#include "tests/endtoend/ScenarioFixture.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/PrintQString.h"

#include "interfaces/ConfigClient.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/RegionalSettings.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace qv;
using namespace qv::test;

namespace {

// Items per kind of the profile builder (20 items each, over three years); CI keeps it small.
// QV_SCENARIO_ITEMS_PER_KIND=150 gives a profile of 3000 items.
const int s_itemsPerKind = ScenarioProfile::sizeFromEnvironment("QV_SCENARIO_ITEMS_PER_KIND", 10);
// A run's time-out grows with the profile, for the larger profiles run by hand.
const int s_runTimeoutMs = 120000 + s_itemsPerKind * 4000;

class EngineScenarioTest : public ScenarioFixture
{
protected:
    // Counters an agent reports now, by agent.
    QMap<QString, qint32> agentCounter(const char* name) const
    {
        QMap<QString, qint32> out;
        for (const QString& agent : engine.agentNames())
            out.insert(agent, engine.agent(agent).handle().get(QString::fromLatin1(name)).toInt());
        return out;
    }

};

TEST_F(EngineScenarioTest, FilesEachItemOnceThenOnlyDuplicatesTakesEditsAndPurgesOnlyArchivedOldItems)
{
    const QLocale locale = RegionalSettings::locale();
    // The locale comes from LC_ALL; where it is not in force here, it would not be in the servers.
    const QString asked = qEnvironmentVariable("LC_ALL").section(QLatin1Char('.'), 0, 0);
    if (asked.contains(QLatin1Char('_')) && locale.name() != asked)
        GTEST_SKIP() << "locale " << asked.toStdString() << " not available";
    std::cout << "locale " << locale.name().toStdString() << ", decimal " << locale.decimalPoint().toStdString()
              << ", short date " << RegionalSettings::shortDateFormat().toStdString() << std::endl;
    const int made = ScenarioProfile::build(s_itemsPerKind);
    std::cout << made << " items in the profile" << std::endl;

    // The control panel's set-up: the engine's section and the history in the configuration, then
    // the agents through the engine, then Begin, Configured and Run.
    ASSERT_TRUE(ConfigClient::attach());
    ScenarioEngine::configure(checks.storePath, QDir(checks.storePath).filePath(QStringLiteral("../backup")));
    ASSERT_TRUE(engine.attach());
    engine.createAgents(ScenarioProfile::defaultFolderPaths(ScenarioChecks::watched().values()));
    const ScenarioArchive before = read();
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    engine.start();
    ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));

    // 1. Every watched item once, with its stamps, in the period, agent and dated store its dates
    // name; one store file per period; the agents' counters over what is there.
    const ScenarioArchive filed = read();
    EXPECT_EQ(checks.filingProblems(before, filed), QStringList());
    EXPECT_EQ(checks.storeFileProblems(filed), QStringList());
    EXPECT_GE(filed.periods.size(), 3);
    const QMap<QString, qint32> archived = agentCounter("ItemsCount");
    for (const QString& agent : engine.agentNames())
        EXPECT_EQ(archived.value(agent), filed.copiesOf(agent).size()) << agent.toStdString();
    // The identity stamp saves the source, so those items changed during the run and wait for the
    // next one; nothing else does.
    EXPECT_EQ(agentCounter("UnfiledItems"), ScenarioChecks::changedSince(filed, started));
    EXPECT_EQ(agentCounter("ItemsToPurge"), ScenarioChecks::itemsPerAgent(filed));

    // 2. Again: the items that the identity stamp changed are met again and found (appointments and
    // tasks replaced, by rule); nothing new, and nothing waits any more.
    // A run reads after the second before its start, so an item stamped in the last second of the
    // first run would still be counted as waiting after a second run that began within it: the
    // clock passes the newest stamp first, as it does between a user's runs.
    QDateTime newest = started;
    for (const ScenarioArchive::Source& source : filed.sources)
        newest = std::max(newest, source.modified);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTime() > newest.addSecs(2); }, 10000));
    engine.dueAgain(true);
    ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
    const ScenarioArchive again = read();
    EXPECT_EQ(ScenarioChecks::updateProblems(filed, again, {}, {}), QStringList());
    // Nothing waits but what is dated to change later than now: in larger profiles, contacts and
    // lists that the builder dates to change in the coming days.
    EXPECT_EQ(agentCounter("UnfiledItems"), ScenarioChecks::changedSince(again, QDateTime::currentDateTime()));

    // 3. Edits reach the archive; the other copies stay.
    const QSet<QString> edited = ScenarioChecks::everyNth(again, 5, {});
    const QString editedBody = QStringLiteral("Edited after the first filing.");
    ASSERT_EQ(ScenarioProfile::edit(ScenarioChecks::watched().values(), edited, editedBody), edited.size());
    engine.dueAgain(true);
    ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
    const ScenarioArchive updated = read();
    EXPECT_EQ(ScenarioChecks::updateProblems(again, updated, edited, editedBody), QStringList());

    // 4. Purge, the question answered "continue": only old items with an equivalent copy go (remote
    // items by age alone); an item changed since the last filing, flagged mail and recent items stay,
    // and the archive keeps every copy.
    const QSet<QString> changedSinceFiling = ScenarioChecks::everyNth(updated, 7, edited);
    ASSERT_EQ(ScenarioProfile::edit(ScenarioChecks::watched().values(), changedSinceFiling,
                  QStringLiteral("Changed after the last filing.")),
        changedSinceFiling.size());
    const ScenarioArchive beforePurge = read();
    engine.enablePurge();
    engine.dueAgain(false);
    ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
    const ScenarioArchive purged = read();
    EXPECT_GT(engine.purgeQuestions(), 0);
    EXPECT_EQ(ScenarioChecks::entryIDs(purged), ScenarioChecks::entryIDs(beforePurge));
    const QMap<QString, int> gone = ScenarioChecks::goneByAgent(beforePurge, purged);
    std::cout << "purged:";
    for (auto it = gone.cbegin(); it != gone.cend(); ++it)
        std::cout << " " << it.key().toStdString() << " " << it.value();
    std::cout << std::endl;
    EXPECT_GT(gone.value(QStringLiteral("Received Emails")), 0);
    EXPECT_EQ(checks.purgeProblems(beforePurge, purged, changedSinceFiling), QStringList());
    // The state machine notes each event; nothing else is logged.
    const QStringList logged = s_log->lines().filter(QRegularExpression(QStringLiteral("^(?!.*Current State: )")));
    EXPECT_EQ(logged, QStringList());
}

} // namespace
