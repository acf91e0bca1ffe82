// No way the configuration server ends loses a change it answered: a change reaches the file within
// seconds while clients still hold the tree, and a termination signal (the end of the session) or
// the bus going away saves what is not saved yet before the server ends, in order. One server at a
// time owns the file, also with two sessions of the same person.
#include "config/tests/ConfigBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "tests/support/BusServices.h"
#include "tests/support/LargeConfigXml.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <list>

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::processEnded(pid); }, s_savedWithinMsecs)) << "the server did not end";
    EXPECT_FALSE(serverRunning());
    EXPECT_TRUE(readConfig().contains(QStringLiteral(">before the signal<")));
}

// A session bus of the test's own beside the test's bus, with the same home: a second session of
// the same person, whose configuration server is a second server of the same file.
class OtherSession
{
public:
    OtherSession()
    {
        m_bus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + QStringLiteral(QV_TEST_SESSION_CONF), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        if (m_bus.waitForStarted() && QTest::qWaitFor([&] { return m_bus.canReadLine(); }, s_savedWithinMsecs))
            m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    }
    ~OtherSession()
    {
        for (QProcess& client : m_clients) {
            client.kill();
            client.waitForFinished();
        }
        end();
    }
    OtherSession(const OtherSession&) = delete;
    OtherSession& operator=(const OtherSession&) = delete;

    bool isUp() const { return !m_address.isEmpty(); }
    // Starts ConfigTestClient on this bus with the commands.
    QProcess& startClient(const QStringList& arguments)
    {
        QProcess& client = m_clients.emplace_back();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(QV_CONFIG_TEST_CLIENT), arguments);
        return client;
    }
    // The process of the configuration server on this bus, 0 when none.
    uint serverPid() const
    {
        QDBusConnection other = QDBusConnection::connectToBus(m_address, QStringLiteral("other session"));
        const uint pid = other.interface()->servicePid(QStringLiteral("org.qv.QVConfig")).value();
        QDBusConnection::disconnectFromBus(QStringLiteral("other session"));
        return pid;
    }
    void end()
    {
        if (m_bus.state() == QProcess::NotRunning)
            return;
        m_bus.terminate();
        m_bus.waitForFinished();
    }

private:
    QProcess m_bus;
    QString m_address;
    std::list<QProcess> m_clients;
};

// A client on a bus of its own changes the tree and stays; the bus then goes away under the
// server, which saves the change as it ends.
TEST_F(ConfigServerEndBusTest, TheBusGoingAwaySavesTheTree)
{
    QDir(dataFolder()).removeRecursively();
    OtherSession session;
    ASSERT_TRUE(session.isUp());
    QProcess& client = session.startClient({ QStringLiteral("set"), QStringLiteral("Gone.Value"),
        QStringLiteral("as the bus went"), QStringLiteral("pause") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.readAllStandardOutput().contains("paused"); }, 60000));

    const uint pid = session.serverPid();
    ASSERT_NE(pid, 0u);
    session.end();
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::processEnded(pid); }, s_savedWithinMsecs)) << "the server did not end";
    EXPECT_TRUE(readConfig().contains(QStringLiteral(">as the bus went<")));
}

// SIGTERM right after a change of a large tree, and another client attaches at once: it reads the
// change and changes the tree in turn, and both changes are in the tree the next server reads. The
// ending server is held still (SIGSTOP) from the moment it gives its name up, as a save that takes
// long is: the server started for the client reads the file only once the ending one has saved it.
TEST_F(ConfigServerEndBusTest, AChangeAnsweredRightBeforeASignalReachesAClientAttachingAtOnce)
{
    QDir(dataFolder()).removeRecursively();
    writeConfig(test::largeConfigXml(40, 1000));
    attach();
    ASSERT_TRUE(ConfigClient::root().SetContent(QStringLiteral("before the signal"), QStringLiteral("Signal.Before")));
    const uint pid = serverPid();
    ASSERT_NE(pid, 0u);
    QDBusConnectionInterface& bus = *QDBusConnection::sessionBus().interface();
    const QString ending = bus.serviceOwner(QStringLiteral("org.qv.QVConfig"));
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.serviceOwner(QStringLiteral("org.qv.QVConfig")).value() != ending; },
        s_savedWithinMsecs));
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    const auto goOn = qScopeGuard([&] { ::kill(pid_t(pid), SIGCONT); });

    QProcess client;
    client.start(QStringLiteral(QV_CONFIG_TEST_CLIENT), { QStringLiteral("get"), QStringLiteral("Signal.Before"),
        QStringLiteral("set"), QStringLiteral("Signal.After"), QStringLiteral("after the signal") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverPid() != 0; }, s_savedWithinMsecs)) << "no server was started";
    // Time for a server that did not wait for the file to read it.
    QTest::qWait(1000);
    ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(QString::fromUtf8(client.readAllStandardOutput()).trimmed(), QStringLiteral("before the signal\nset"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::processEnded(pid); }, s_savedWithinMsecs)) << "the server did not end";

    restart();
    EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Signal.Before")).toString(), QStringLiteral("before the signal"));
    EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Signal.After")).toString(), QStringLiteral("after the signal"));
    EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Large.G39.E999")).toInt(), 999);
}

// Two sessions of one person, one configuration file: the second session's server waits for the
// first to let go of the file, its client waiting with it, and then reads what the first saved, a
// change the first answered meanwhile included. Each change of either is in the file at the end.
TEST_F(ConfigServerEndBusTest, ASecondServerOfTheFileWaitsForTheFirstAndReadsWhatItSaved)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    ASSERT_TRUE(ConfigClient::root().SetContent(QStringLiteral("from the first"), QStringLiteral("Shared.First")));
    ASSERT_TRUE(QTest::qWaitFor([] { return readConfig().contains(QStringLiteral(">from the first<")); },
        s_savedWithinMsecs));

    OtherSession session;
    ASSERT_TRUE(session.isUp());
    QProcess& client = session.startClient({ QStringLiteral("get"), QStringLiteral("Shared.First"),
        QStringLiteral("get"), QStringLiteral("Shared.Later"), QStringLiteral("set"), QStringLiteral("Shared.Second"),
        QStringLiteral("from the second") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.serverPid() != 0; }, s_savedWithinMsecs));
    // Time for a second server that did not wait to answer; one that waits answers nothing yet.
    [[maybe_unused]] const bool early = QTest::qWaitFor([&] { return client.bytesAvailable() > 0; }, 3000);
    EXPECT_EQ(client.bytesAvailable(), 0) << "the second server served the file the first one holds";

    ASSERT_TRUE(ConfigClient::root().SetContent(QStringLiteral("later from the first"), QStringLiteral("Shared.Later")));
    ConfigClient::detach();
    ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, s_savedWithinMsecs)) << "the first server did not end";
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(QString::fromUtf8(client.readAllStandardOutput()).trimmed(),
        QStringLiteral("from the first\nlater from the first\nset"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.serverPid() == 0; }, s_savedWithinMsecs))
        << "the second server did not end";
    for (const char* value : { ">from the first<", ">later from the first<", ">from the second<" })
        EXPECT_TRUE(QTest::qWaitFor([&] { return readConfig().contains(QString::fromLatin1(value)); }, s_savedWithinMsecs))
            << value << " is not in the file";
}

// The first session's server holds the file longer than the second's connections wait: they fail,
// saying which process holds the file, and the first server's tree and file stay its own.
TEST_F(ConfigServerEndBusTest, ASecondServerThatWaitsInVainForTheFileSaysWhy)
{
    QDir(dataFolder()).removeRecursively();
    attach();
    ASSERT_TRUE(ConfigClient::root().SetContent(QStringLiteral("the first's"), QStringLiteral("Shared.Value")));
    const uint first = serverPid();
    ASSERT_NE(first, 0u);

    OtherSession session;
    ASSERT_TRUE(session.isUp());
    QProcess& client = session.startClient(
        { QStringLiteral("set"), QStringLiteral("Shared.Value"), QStringLiteral("the second's") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    const QString output = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(output.startsWith(QStringLiteral("no config: ")) && output.contains(configPath())
        && output.contains(QStringLiteral("is in use by another configuration server (process %1)").arg(first)))
        << output.toStdString();

    EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Shared.Value")).toString(), QStringLiteral("the first's"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.serverPid() == 0; }, s_savedWithinMsecs))
        << "the second server did not end";
    ConfigClient::detach();
    ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, s_savedWithinMsecs));
    EXPECT_TRUE(readConfig().contains(QStringLiteral(">the first's<")));
    EXPECT_FALSE(readConfig().contains(QStringLiteral(">the second's<")));
}

} // namespace
