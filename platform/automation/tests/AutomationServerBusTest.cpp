// A server on its way out, held there: this test process is the server, so it decides when its end
// comes. A second connection of the process is its client.
#include "platform/automation/AutomationObject.h"
#include "platform/automation/AutomationServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString program = QStringLiteral("QVEndingTest");

class Thing : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(qv::ObjectHandle Self READ Self)
public:
    ObjectHandle Self() { return handle(); }
    Q_INVOKABLE int Answer() { return 42; }
};

// A call from the client connection, answered while this process serves it.
QDBusMessage callFrom(QDBusConnection& client, const QDBusMessage& call)
{
    const QDBusPendingCall pending = client.asyncCall(call, 20000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 30000));
    return pending.reply();
}

// Once the last client has let go, the server gives its name back and is done. Until the process has
// ended, a call that reaches it anyway (by its unique name) and would make an object is refused as
// ending: a create, and every call on a class path or a path below it, introspection included.
TEST(AutomationServerBusTest, AServerThatIsEndingRefusesWhatWouldMakeAnObject)
{
    AutomationServer server(program);
    server.registerClass<Thing>(QStringLiteral("Thing"));
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    QSignalSpy finished(&server, &AutomationServer::finished);
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());
    const QString serverName = AutomationBus::instance().uniqueName();

    // The client makes a thing and lets go of it: the server ends.
    QDBusMessage create = QDBusMessage::createMethodCall(AutomationBus::serviceName(program),
        QStringLiteral("/org/qv/Automation"), QStringLiteral("org.qv.Automation1"), QStringLiteral("Create"));
    create << program << QStringLiteral("Thing");
    const QDBusMessage made = callFrom(client, create);
    ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage().toStdString();
    const QDBusArgument reference = made.arguments().value(0).value<QDBusArgument>();
    reference.beginStructure();
    QString owner;
    QDBusObjectPath thingPath;
    reference >> owner >> thingPath;
    reference.endStructure();
    ASSERT_EQ(owner, serverName);
    QDBusMessage release = QDBusMessage::createMethodCall(
        serverName, thingPath.path(), QStringLiteral("org.qv.Automation1.Object"), QStringLiteral("Release"));
    release << 1;
    ASSERT_EQ(callFrom(client, release).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000)) << "the server did not end";
    EXPECT_FALSE(client.interface()->isServiceRegistered(AutomationBus::serviceName(program)).value())
        << "the server kept its name";

    // Held here, it still serves: what would make an object is refused as ending.
    const std::string ending = "org.qv.Automation1.Error.Ending";
    QDBusMessage createAgain = QDBusMessage::createMethodCall(serverName, QStringLiteral("/org/qv/Automation"),
        QStringLiteral("org.qv.Automation1"), QStringLiteral("Create"));
    createAgain << program << QStringLiteral("Thing");
    EXPECT_EQ(callFrom(client, createAgain).errorName().toStdString(), ending) << "create";
    const std::pair<QString, QString> pathCalls[] = {
        { QStringLiteral("/org/qv/QVEndingTest/Thing"), QStringLiteral("Introspect") },
        { QStringLiteral("/org/qv/QVEndingTest/Thing"), QStringLiteral("Answer") },
        { QStringLiteral("/org/qv/QVEndingTest/Thing/Self"), QStringLiteral("Answer") },
    };
    for (const auto& [classPath, member] : pathCalls) {
        const QDBusMessage call = QDBusMessage::createMethodCall(serverName, classPath,
            member == QLatin1String("Introspect") ? QStringLiteral("org.freedesktop.DBus.Introspectable") : QString(),
            member);
        const QDBusMessage reply = callFrom(client, call);
        EXPECT_EQ(reply.errorName().toStdString(), ending) << classPath.toStdString() << " " << member.toStdString();
    }
    // The endpoint itself still answers.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        serverName, QStringLiteral("/org/qv/Automation"), QStringLiteral("org.qv.Automation1"), QStringLiteral("Ping"));
    EXPECT_EQ(callFrom(client, ping).type(), QDBusMessage::ReplyMessage);
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

} // namespace

#include "AutomationServerBusTest.moc"
