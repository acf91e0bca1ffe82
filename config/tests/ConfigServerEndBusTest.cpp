// No way the configuration server ends loses a change it answered: a change reaches the file within
// seconds while clients still hold the tree, and a termination signal (the end of the session) or
// the bus going away saves what is not saved yet before the server ends, in order.
#include "config/tests/ConfigBusFixture.h"
#include "interfaces/ConfigClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace qv;

namespace {

using ConfigServerEndBusTest = test::ConfigBusFixture;

// Time for a loaded machine; the server saves a second after a change.
constexpr int s_savedWithinMsecs = 15000;

TEST_F(ConfigServerEndBusTest, AChangeReachesTheFileWhileClientsStillHoldTheTree)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    const ConfigEntryRef root = ConfigClient::root();
    for (const char* value : { "first", "second" }) {
        ASSERT_TRUE(root.SetContent(QString::fromLatin1(value), QStringLiteral("Prompt.Value")));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return readConfig().contains(QStringLiteral(">%1<").arg(QString::fromLatin1(value))); },
            s_savedWithinMsecs))
            << value << " was not saved while the tree was held";
    }
    EXPECT_TRUE(serverRunning());
}

// SIGTERM a moment after a change, before any prompt save: the server saves it, gives up its name
// and ends with status 0 (run-bus-test fails the test for any other end).
TEST_F(ConfigServerEndBusTest, ATerminationSignalSavesTheTreeAndEndsTheServerInOrder)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    const ConfigEntryRef root = ConfigClient::root();
    ASSERT_TRUE(root.SetContent(QStringLiteral("before the signal"), QStringLiteral("Signal.Value")));
    const uint pid = serverPid();
    ASSERT_NE(pid, 0u);
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return processEnded(pid); }, s_savedWithinMsecs)) << "the server did not end";
    EXPECT_FALSE(serverRunning());
    EXPECT_TRUE(readConfig().contains(QStringLiteral(">before the signal<")));
}

// A client on a bus of its own changes the tree and stays; the bus then goes away under the
// server, which saves the change as it ends.
TEST_F(ConfigServerEndBusTest, TheBusGoingAwaySavesTheTree)
{
    QDir(dataFolder()).removeRecursively();
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + QStringLiteral(QV_TEST_SESSION_CONF), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.canReadLine(); }, s_savedWithinMsecs));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    const auto stopBus = qScopeGuard([&] {
        bus.kill();
        bus.waitForFinished();
    });

    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral(QV_CONFIG_TEST_CLIENT),
        { QStringLiteral("set"), QStringLiteral("Gone.Value"), QStringLiteral("as the bus went"),
            QStringLiteral("pause") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.readAllStandardOutput().contains("paused"); }, 60000));

    QDBusConnection other = QDBusConnection::connectToBus(address, QStringLiteral("other bus"));
    const uint pid = other.interface()->servicePid(QStringLiteral("org.qv.QVConfig")).value();
    QDBusConnection::disconnectFromBus(QStringLiteral("other bus"));
    ASSERT_NE(pid, 0u);
    bus.terminate();
    ASSERT_TRUE(bus.waitForFinished());
    EXPECT_TRUE(QTest::qWaitFor([&] { return processEnded(pid); }, s_savedWithinMsecs)) << "the server did not end";
    EXPECT_TRUE(readConfig().contains(QStringLiteral(">as the bus went<")));
    client.kill();
    client.waitForFinished();
}

} // namespace
