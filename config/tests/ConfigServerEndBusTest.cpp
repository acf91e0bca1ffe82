// No way the configuration server ends loses a change it answered: a change reaches the file within
// seconds while clients still hold the tree, and a termination signal (the end of the session) or
// the bus going away saves what is not saved yet before the server ends, in order. One server at a
// time owns the file, also with two sessions of the same person.
#include "config/tests/ConfigBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "tests/support/BusServices.h"
#include "tests/support/LargeConfigXml.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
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
const QString s_service = QStringLiteral("org.qv.QVConfig");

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::processEnded(pid); }, s_savedWithinMsecs))
        << "the server did not end";
    EXPECT_FALSE(serverRunning());
    EXPECT_TRUE(readConfig().contains(QStringLiteral(">before the signal<")));
}

using test::OtherSession;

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::processEnded(pid); }, s_savedWithinMsecs))
        << "the server did not end";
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
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bus.serviceOwner(QStringLiteral("org.qv.QVConfig")).value() != ending; }, s_savedWithinMsecs));
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    const auto goOn = qScopeGuard([&] { ::kill(pid_t(pid), SIGCONT); });

    QProcess client;
    client.start(QStringLiteral(QV_CONFIG_TEST_CLIENT),
        { QStringLiteral("get"), QStringLiteral("Signal.Before"), QStringLiteral("set"), QStringLiteral("Signal.After"),
            QStringLiteral("after the signal") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverPid() != 0; }, s_savedWithinMsecs)) << "no server was started";
    // Time for a server that did not wait for the file to read it.
    QTest::qWait(1000);
    ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(QString::fromUtf8(client.readAllStandardOutput()).trimmed(), QStringLiteral("before the signal\nset"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::processEnded(pid); }, s_savedWithinMsecs))
        << "the server did not end";

    restart();
    EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Signal.Before")).toString(),
        QStringLiteral("before the signal"));
    EXPECT_EQ(
        ConfigClient::root().GetContent(QStringLiteral("Signal.After")).toString(), QStringLiteral("after the signal"));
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
    ASSERT_TRUE(
        QTest::qWaitFor([] { return readConfig().contains(QStringLiteral(">from the first<")); }, s_savedWithinMsecs));

    OtherSession session;
    ASSERT_TRUE(session.isUp());
    QProcess& client = session.startClient(
        { QStringLiteral("get"), QStringLiteral("Shared.First"), QStringLiteral("get"), QStringLiteral("Shared.Later"),
            QStringLiteral("set"), QStringLiteral("Shared.Second"), QStringLiteral("from the second") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.serverPid() != 0; }, s_savedWithinMsecs));
    // Time for a second server that did not wait to answer; one that waits answers nothing yet.
    [[maybe_unused]] const bool early = QTest::qWaitFor([&] { return client.bytesAvailable() > 0; }, 3000);
    EXPECT_EQ(client.bytesAvailable(), 0) << "the second server served the file the first one holds";

    ASSERT_TRUE(
        ConfigClient::root().SetContent(QStringLiteral("later from the first"), QStringLiteral("Shared.Later")));
    ConfigClient::detach();
    ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, s_savedWithinMsecs)) << "the first server did not end";
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(QString::fromUtf8(client.readAllStandardOutput()).trimmed(),
        QStringLiteral("from the first\nlater from the first\nset"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.serverPid() == 0; }, s_savedWithinMsecs))
        << "the second server did not end";
    for (const char* value : { ">from the first<", ">later from the first<", ">from the second<" })
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return readConfig().contains(QString::fromLatin1(value)); }, s_savedWithinMsecs))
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

    EXPECT_EQ(
        ConfigClient::root().GetContent(QStringLiteral("Shared.Value")).toString(), QStringLiteral("the first's"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.serverPid() == 0; }, s_savedWithinMsecs))
        << "the second server did not end";
    ConfigClient::detach();
    ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, s_savedWithinMsecs));
    EXPECT_TRUE(readConfig().contains(QStringLiteral(">the first's<")));
    EXPECT_FALSE(readConfig().contains(QStringLiteral(">the second's<")));
}

// A save cut short by a kill leaves its unfinished copy beside the file, under the file's name and six
// letters or digits: the next server, once it owns the file, removes each such copy, and nothing else.
TEST_F(ConfigServerEndBusTest, AStartRemovesWhatAnUnfinishedSaveLeftBesideTheFile)
{
    QDir(dataFolder()).removeRecursively();
    writeConfig("<ConfigEntry Name=\"Root\" ContentType=\"Collection\">"
                "<ConfigEntry Name=\"Version\" ContentType=\"Integer\">1</ConfigEntry></ConfigEntry>");
    const QDir folder(dataFolder());
    const QStringList unfinished { QStringLiteral("Config.xml.a1B2c3"), QStringLiteral("Config.xml.ZZZZZZ"),
        QStringLiteral("Config.xml.000000") };
    const QStringList kept { QStringLiteral("Config-20261212-184500.xml"), QStringLiteral("Config.xml.bak"),
        QStringLiteral("Config.xml.a1B2c3d"), QStringLiteral("Other.xml.a1B2c3"), QStringLiteral("Config.xml.a1-2c3") };
    for (const QString& name : unfinished + kept) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<ConfigEntry Name=\"Root\" ContentType=\"Collection\">");
    }
    attach();
    ASSERT_EQ(ConfigClient::root().GetContent(QStringLiteral("Version")).toInt(), 1);
    for (const QString& name : unfinished)
        EXPECT_FALSE(folder.exists(name)) << name.toStdString() << " was left beside the file";
    for (const QString& name : kept)
        EXPECT_TRUE(folder.exists(name)) << name.toStdString() << " was removed";
}

// A client that makes the configuration's connector and lets go of it leaves nothing holding the
// server, which begins to end; a script that calls the documented root path at once (another
// connection, which first introspects the path, as gdbus does) sends each call once to the server's
// name and is answered the first time: by the ending server, or by a new one the bus starts for the
// name. Round after round, none is refused or left unanswered.
TEST_F(ConfigServerEndBusTest, ACallForTheNameAsTheServerEndsIsAnsweredTheFirstTime)
{
    QDir(dataFolder()).removeRecursively();
    QDBusConnection client = QDBusConnection::sessionBus();
    QDBusConnection script = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("script"));
    const auto closeScript = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("script")); });
    ASSERT_TRUE(script.isConnected());
    // Answered while this process serves the bus: the server logs to this process's error log.
    const auto answer = [&](QDBusConnection& from, const QDBusMessage& call) {
        const QDBusPendingCall pending = from.asyncCall(call, 60000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 90000));
        return pending.reply();
    };
    const QString root = QStringLiteral("/org/qv/QVConfig/ConfigConnector/Cfg");
    constexpr int rounds = 400;
    QStringList unanswered;
    for (int round = 0; round < rounds && unanswered.size() < 5; ++round) {
        QDBusMessage create = QDBusMessage::createMethodCall(s_service, QStringLiteral("/org/qv/Automation"),
            QStringLiteral("org.qv.Automation1"), QStringLiteral("Create"));
        create << QStringLiteral("QVConfig") << QStringLiteral("ConfigConnector");
        const QDBusMessage made = answer(client, create);
        ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << round << ": " << made.errorMessage().toStdString();
        const QDBusArgument reference = made.arguments().value(0).value<QDBusArgument>();
        QString owner;
        QDBusObjectPath path;
        reference.beginStructure();
        reference >> owner >> path;
        reference.endStructure();
        // Let go of as a client lets go: sent, not waited for.
        QDBusMessage release = QDBusMessage::createMethodCall(
            owner, path.path(), QStringLiteral("org.qv.Automation1.Object"), QStringLiteral("Release"));
        release << 1;
        client.send(release);

        const QDBusMessage introspect = QDBusMessage::createMethodCall(
            s_service, root, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        QDBusMessage get = QDBusMessage::createMethodCall(
            s_service, root, QStringLiteral("org.qv.Automation.ConfigEntry"), QStringLiteral("GetContent"));
        get << QStringLiteral("Version");
        for (const QDBusMessage& call : { introspect, get }) {
            const QDBusMessage got = answer(script, call);
            if (got.type() != QDBusMessage::ReplyMessage)
                unanswered.append(QStringLiteral("round %1, %2: %3 %4")
                                      .arg(round)
                                      .arg(call.member(), got.errorName(), got.errorMessage()));
        }
    }
    EXPECT_TRUE(unanswered.isEmpty()) << unanswered.join(u'\n').toStdString();
}

} // namespace
