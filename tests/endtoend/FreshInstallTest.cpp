// A fresh install set up as the control panel's quick setup does it, on the real servers: the
// configuration holds only what the boot files seed (no history written by the test), the archive
// is set up and an agent made from the "Received Emails" template through the engine's automation
// surface, and the engine files the demo profile's Inbox. This process serves the error log and
// stands in for the control panel.
#include "tests/endtoend/ScenarioFixture.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/PrintQString.h"

#include "interfaces/ConfigClient.h"
#include "platform/outlook/NameSpace.h"

#include <QDir>
#include <QRegularExpression>

using namespace qv;
using namespace qv::test;

namespace {

const QString s_agent = QStringLiteral("Received Emails");

class FreshInstallTest : public ScenarioFixture
{
};

TEST_F(FreshInstallTest, TheQuickSetupOnTheBootFilesAloneMakesAnAgentThatFilesTheInbox)
{
    ScenarioProfile::build(4);
    const QString inbox = ScenarioProfile::defaultFolderPaths({ outlook::NameSpace::FolderInbox })
                              .value(outlook::NameSpace::FolderInbox);
    ASSERT_FALSE(inbox.isEmpty());
    QDir().mkpath(checks.storePath);
    const QString backupPath = QDir::cleanPath(QDir(checks.storePath).filePath(QStringLiteral("../backup")));
    QDir().mkpath(backupPath);

    // Only the configuration store's own boot file so far; the engine seeds its section itself.
    ASSERT_TRUE(ConfigClient::attach());
    ASSERT_FALSE(ConfigClient::root().Entry(QStringLiteral("Componants.Stowlet")));
    ASSERT_TRUE(engine.attach());
    const HistoryRef history = engine.root().History();
    ASSERT_FALSE(history.isNull());

    // The quick setup's steps, yearly periods.
    history.ClearConfig();
    history.SetPeriodUnits(QStringLiteral("Year"));
    EXPECT_TRUE(history.SetPeriodFormat(QStringLiteral("File-'@yyyy'")));
    const AgentRef agent = history.CreateAgent(s_agent);
    ASSERT_FALSE(agent.isNull());
    EXPECT_TRUE(agent.AddFolder(inbox));
    agent.SetMonitorType(QStringLiteral("Mail and Post"));
    // Only the filing is looked at here.
    agent.SetPurgeDisabled(true);
    history.SetName(QStringLiteral("History"));
    history.SetPeriodCount(1);
    history.SetStorePath(checks.storePath);
    history.SetBackupPath(backupPath);
    EXPECT_EQ(history.StorePath(), checks.storePath);
    EXPECT_EQ(agent.Name(), s_agent);

    const QMap<QString, int> watched { { s_agent, outlook::NameSpace::FolderInbox } };
    const QMap<QString, bool> recursing { { s_agent, true } };
    const ScenarioArchive before = ScenarioArchive::read(watched, recursing);
    ASSERT_FALSE(before.sources.isEmpty());
    engine.start();
    ASSERT_TRUE(engine.waitForRun(180000));

    const ScenarioArchive filed = ScenarioArchive::read(watched, recursing);
    EXPECT_FALSE(filed.copies.isEmpty());
    EXPECT_EQ(checks.filingProblems(before, filed), QStringList());
    EXPECT_EQ(checks.storeFileProblems(filed), QStringList());
    EXPECT_EQ(engine.agent(s_agent).ItemsCount(), filed.copiesOf(s_agent).size());
    // The state machine notes each event; nothing else is logged.
    const QStringList logged = s_log->lines().filter(QRegularExpression(QStringLiteral("^(?!.*Current State: )")));
    EXPECT_EQ(logged, QStringList());
}

} // namespace
