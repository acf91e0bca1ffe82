// A configuration server on its way out serves the calls that reach it by its unique name: a client
// that looked the owner of the name up before the server let it go calls it there.
#include "config/tests/ConfigBusFixture.h"
#include "platform/automation/AutomationServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using ConfigServerOwnerCallBusTest = test::ConfigBusFixture;

// Time for a loaded machine.
constexpr int s_endsWithinMsecs = 15000;
const QString s_service = QStringLiteral("org.qv.QVConfig");

// A client that looks the server up by name, as python's D-Bus bindings do for every proxy, keeps the
// owner's unique name and calls it there: the root path introspected, then a value read, once the
// moment the last holder lets go of the server, then once the client sees the name go, and twice more
// a little later. The ending server answers every one of them with the value, whichever comes first:
// the server's end or the calls. Round after round, each server then leaves the bus promptly.
TEST_F(ConfigServerOwnerCallBusTest, ACallByTheOwnerLookedUpBeforeTheServerEndsIsServed)
{
    QDir(dataFolder()).removeRecursively();
    QDBusConnection client = QDBusConnection::sessionBus();
    QDBusConnection script = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("python"));
    const auto closeScript = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("python")); });
    ASSERT_TRUE(script.isConnected());
    QString nameLeft;
    QDBusServiceWatcher watcher(s_service, script, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged,
        [&](const QString&, const QString& oldOwner, const QString&) { nameLeft = oldOwner; });
    // Answered while this process serves the bus: the server logs to this process's error log.
    const auto answer = [&](QDBusConnection& from, const QDBusMessage& call) {
        const QDBusPendingCall pending = from.asyncCall(call, 60000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 90000));
        return pending.reply();
    };
    const QString root = QStringLiteral("/org/qv/QVConfig/ConfigConnector/Cfg");
    QStringList unserved;
    int served = 0;
    // Since the script sent its last call (which reached the server no earlier): a loaded machine may
    // hold the script longer than the server's quiet while, and a server that had no call for that
    // long may have ended. A call that then finds it gone goes to the name, as a client does, and is
    // served there.
    QElapsedTimer sinceCall;
    sinceCall.start();
    const auto goneServer = [](const QDBusMessage& got) {
        return got.errorName() == QLatin1String("org.qv.Automation1.Error.Ending")
            || got.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
            || got.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown");
    };
    // Each call as python's proxy makes it: introspected first, then the method.
    const auto callByOwner = [&](const QString& owner, int round, const char* when) {
        const QDBusMessage introspect = QDBusMessage::createMethodCall(
            owner, root, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        QDBusMessage get = QDBusMessage::createMethodCall(
            owner, root, QStringLiteral("org.qv.Automation.ConfigEntry"), QStringLiteral("GetContent"));
        get << QStringLiteral("Version");
        for (const QDBusMessage& call : { introspect, get }) {
            const bool quietLongEnough = sinceCall.elapsed() >= AutomationServer::quietBeforeEndMs;
            sinceCall.restart();
            QDBusMessage got = answer(script, call);
            if (quietLongEnough && goneServer(got)) {
                QDBusMessage again = QDBusMessage::createMethodCall(s_service, call.path(), call.interface(), call.member());
                again.setArguments(call.arguments());
                got = answer(script, again);
            }
            const bool valueRead = call.member() == QLatin1String("Introspect")
                || got.arguments().value(0).value<QDBusVariant>().variant().toInt() == 1;
            if (got.type() == QDBusMessage::ReplyMessage && valueRead)
                ++served;
            else
                unserved.append(QStringLiteral("round %1, %2, %3: %4 %5")
                                    .arg(round)
                                    .arg(QLatin1String(when), call.member(), got.errorName(), got.errorMessage()));
        }
    };
    constexpr int rounds = 25;
    for (int round = 0; round < rounds && unserved.size() < 5; ++round) {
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
        // The script's proxy looks up the owner of the name while the client still holds the server.
        const QDBusMessage lookUp = answer(script,
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"))
                << s_service);
        ASSERT_EQ(lookUp.arguments().value(0).toString(), owner) << round;
        nameLeft.clear();
        // Let go of as a client lets go: sent, not waited for.
        QDBusMessage release = QDBusMessage::createMethodCall(
            owner, path.path(), QStringLiteral("org.qv.Automation1.Object"), QStringLiteral("Release"));
        release << 1;
        client.send(release);

        callByOwner(owner, round, "at once");
        ASSERT_TRUE(QTest::qWaitFor([&] { return nameLeft == owner; }, s_endsWithinMsecs))
            << round << ": the server kept its name";
        callByOwner(owner, round, "as the name went");
        for (const int laterMs : { 50, 150 }) {
            QTest::qWait(laterMs);
            callByOwner(owner, round, "a little later");
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !script.interface()->isServiceRegistered(owner).value(); },
            s_endsWithinMsecs))
            << round << ": the server did not end";
    }
    EXPECT_TRUE(unserved.isEmpty()) << served << " served, not served:\n" << unserved.join(u'\n').toStdString();
}

} // namespace
