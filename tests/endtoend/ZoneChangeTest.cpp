// The engine started again after the machine's zone moved a day eastwards (UTC-10 to UTC+14): it
// reads the archive's dates in the zone the archive was started in, so the next run finds every
// item where it filed it and adds no second copy. The servers take their zone from the bus's
// activation environment; this process reads the archive in the archive's zone.
#include "tests/endtoend/ScenarioFixture.h"
#include "tests/support/PinnedTimeZone.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioProfile.h"

#include "interfaces/ConfigClient.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>

using namespace qv;
using namespace qv::test;

namespace {

const int s_runTimeoutMs = 120000;

class ZoneChangeTest : public ScenarioFixture
{
protected:
    // The zone of the servers the bus starts from now on.
    static void serversZone(const QString& zone)
    {
        using Environment = QMap<QString, QString>;
        qDBusRegisterMetaType<Environment>();
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("UpdateActivationEnvironment"));
        call << QVariant::fromValue(Environment { { QStringLiteral("TZ"), zone } });
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }
};

TEST_F(ZoneChangeTest, AnEngineStartedADayFurtherEastFilesNothingTwice)
{
    const PinnedTimeZone archiveZone("Etc/GMT+10");
    serversZone(QStringLiteral("Etc/GMT+10"));
    ScenarioProfile::build(3);
    ASSERT_TRUE(ConfigClient::attach());
    ScenarioEngine::configure(checks.storePath, QDir(checks.storePath).filePath(QStringLiteral("../backup")));
    ASSERT_TRUE(engine.attach());
    engine.createAgents(ScenarioProfile::defaultFolderPaths(ScenarioChecks::watched().values()));
    const ScenarioArchive before = read();
    engine.start();
    ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
    const ScenarioArchive filed = read();
    ASSERT_EQ(checks.filingProblems(before, filed), QStringList());

    // The engine ends, and the bus starts it again on a machine a day ahead.
    engine.release();
    ASSERT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, 30000));
    serversZone(QStringLiteral("Etc/GMT-14"));
    ASSERT_TRUE(engine.attach());
    engine.start();
    engine.dueAgain(true);
    ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));

    // As a second run in the same zone: the items the identity stamp changed are met again and
    // found, and nothing is added.
    EXPECT_EQ(ScenarioChecks::updateProblems(filed, read(), {}, {}), QStringList());
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral(
        "Archive time zone Etc/GMT+10 differs from the machine's zone Etc/GMT-14: the archive's dates are read in "
        "Etc/GMT+10")))
        << s_log->lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
