// A fresh install set up as the control panel's quick setup does it, on the real servers: the
// configuration holds only what the boot files seed (no history written by the test), the archive
// is set up and an agent made from the "Received Emails" template through the engine's automation
// surface, and the engine files the demo profile's Inbox. This process serves the error log and
// stands in for the control panel.
#include "tests/endtoend/ScenarioFixture.h"
#include "tests/endtoend/ScenarioProfile.h"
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
    const QString backupPath = QDir(checks.storePath).filePath(QStringLiteral("../backup"));
    QDir().mkpath(backupPath);

    // Only the configuration store's own boot file so far; the engine seeds its section itself.
    ASSERT_TRUE(ConfigClient::attach());
    ASSERT_FALSE(ConfigClient::root().Entry(QStringLiteral("Componants.Stowlet")));
    ASSERT_TRUE(engine.attach());
    const ObjectHandle history = engine.root().History();
    ASSERT_FALSE(history.isNull());

    // The quick setup's steps, yearly periods.
    history.call(QStringLiteral("ClearConfig"));
    history.let(QStringLiteral("PeriodUnits"), QStringLiteral("Year"));
    EXPECT_TRUE(history.call(QStringLiteral("SetPeriodFormat"), { QStringLiteral("File-'@yyyy'") }).toBool());
    const ObjectHandle agent = history.call(QStringLiteral("CreateAgent"), { s_agent }).value<ObjectHandle>();
    ASSERT_FALSE(agent.isNull());
    EXPECT_TRUE(agent.call(QStringLiteral("AddFolder"), { inbox }).toBool());
    agent.let(QStringLiteral("MonitorType"), QStringLiteral("Mail and Post"));
    // Only the filing is looked at here.
    agent.let(QStringLiteral("PurgeDisabled"), true);
    history.let(QStringLiteral("Name"), QStringLiteral("History"));
    history.let(QStringLiteral("PeriodCount"), QVariant::fromValue(qint16(1)));
    history.let(QStringLiteral("StorePath"), checks.storePath);
    history.let(QStringLiteral("BackupPath"), backupPath);
    EXPECT_EQ(history.get(QStringLiteral("StorePath")).toString(), checks.storePath);
    EXPECT_EQ(agent.get(QStringLiteral("Name")).toString(), s_agent);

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
    EXPECT_EQ(engine.agent(s_agent).get(QStringLiteral("ItemsCount")).toInt(), filed.copiesOf(s_agent).size());
    // The state machine notes each event; nothing else is logged.
    const QStringList logged = s_log->lines().filter(QRegularExpression(QStringLiteral("^(?!.*Current State: )")));
    EXPECT_EQ(logged, QStringList());
}

} // namespace
