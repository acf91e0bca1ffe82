// A server on its way out: this test process is the server, so it decides when its end comes, and
// is held after it. A second connection of the process is its client.
#include "platform/automation/AutomationObject.h"
#include "platform/automation/AutomationServer.h"
#include "platform/automation/CallDeferred.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QScopeGuard>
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
    // Waits in the test's queue until the test serves it again (work of the server in its way).
    Q_INVOKABLE int Later()
    {
        if (!AutomationBus::instance().isServedAgain())
            throw CallDeferred(&laterQueue);
        return 7;
    }
    static inline const char laterQueue = 0;
    // Give an object by their declaration, take one in, and give one as a value of any kind.
    Q_INVOKABLE qv::ObjectHandle Made()
    {
        ++s_runs;
        return ObjectHandle(std::make_shared<Thing>());
    }
    Q_INVOKABLE bool Take(const qv::ObjectHandle& other)
    {
        ++s_runs;
        return !other.isNull();
    }
    Q_INVOKABLE QVariant Any() { return QVariant::fromValue(handle()); }
    static inline int s_runs = 0;
};

// A call from the client connection, answered while this process serves it.
QDBusMessage callFrom(QDBusConnection& client, const QDBusMessage& call)
{
    const QDBusPendingCall pending = client.asyncCall(call, 20000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 30000));
    return pending.reply();
}

QDBusMessage createCall(const QString& destination)
{
    QDBusMessage create = QDBusMessage::createMethodCall(destination, QStringLiteral("/org/qv/Automation"),
        QStringLiteral("org.qv.Automation1"), QStringLiteral("Create"));
    create << program << QStringLiteral("Thing");
    return create;
}

// The path of the object a create answered with, checked to be this process's.
QString madeThing(const QDBusMessage& made)
{
    EXPECT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage().toStdString();
    const QDBusArgument reference = made.arguments().value(0).value<QDBusArgument>();
    reference.beginStructure();
    QString owner;
    QDBusObjectPath thingPath;
    reference >> owner >> thingPath;
    reference.endStructure();
    EXPECT_EQ(owner, AutomationBus::instance().uniqueName());
    return thingPath.path();
}

QDBusMessage releaseCall(const QString& thingPath)
{
    QDBusMessage release = QDBusMessage::createMethodCall(AutomationBus::instance().uniqueName(), thingPath,
        QStringLiteral("org.qv.Automation1.Object"), QStringLiteral("Release"));
    release << 1;
    return release;
}

bool ownsName(QDBusConnection& client)
{
    return client.interface()->isServiceRegistered(AutomationBus::serviceName(program)).value();
}

// The server and a client connection of this process.
class AutomationServerBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server.registerClass<Thing>(QStringLiteral("Thing"));
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        ASSERT_TRUE(m_client.isConnected());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

    AutomationServer m_server { program };
    QDBusConnection m_client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
};

// Calls for the server's name that reach it as it decides to end (its last client has just let go)
// are served, a create among them, whose object then keeps the server: it takes its name again
// and ends only once that object is let go of too. Without a create, it ends once it has served
// them. No call is refused, and none is left unanswered as the process ends.
TEST_F(AutomationServerBusTest, CallsThatReachAServerAsItEndsAreServed)
{
    for (const bool withCreate : { false, true }) {
        SCOPED_TRACE(withCreate ? "a create among them" : "no create among them");
        QSignalSpy finished(&m_server, &AutomationServer::finished);
        const QString thing = madeThing(callFrom(m_client, createCall(AutomationBus::serviceName(program))));
        ASSERT_FALSE(thing.isEmpty());

        // Sent the moment the last reference goes, and passed to the server by the bus before it can
        // give its name up: the server meets them on its way out.
        QList<std::pair<QString, QDBusPendingCall>> late;
        const QMetaObject::Connection sendLate
            = QObject::connect(&AutomationBus::instance(), &AutomationBus::lastReferenceReleased, [&] {
                  const QString name = AutomationBus::serviceName(program);
                  for (int i = 0; i < 5; ++i) {
                      late.append({ QStringLiteral("Answer"),
                          m_client.asyncCall(QDBusMessage::createMethodCall(name,
                              QStringLiteral("/org/qv/QVEndingTest/Thing"), QString(), QStringLiteral("Answer"))) });
                      late.append({ QStringLiteral("Introspect"),
                          m_client.asyncCall(QDBusMessage::createMethodCall(name,
                              QStringLiteral("/org/qv/QVEndingTest/Thing/Self"),
                              QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"))) });
                  }
                  if (withCreate)
                      late.append({ QStringLiteral("Create"), m_client.asyncCall(createCall(name)) });
                  m_client.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                      QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                      QStringLiteral("GetId")));
              });
        ASSERT_EQ(callFrom(m_client, releaseCall(thing)).type(), QDBusMessage::ReplyMessage);
        QObject::disconnect(sendLate);
        ASSERT_FALSE(late.isEmpty());
        for (auto& [member, pending] : late) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 30000)) << member.toStdString();
            const QDBusMessage reply = pending.reply();
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                << member.toStdString() << ": " << reply.errorName().toStdString() << " "
                << reply.errorMessage().toStdString();
        }
        if (withCreate) {
            // The object the late create handed out keeps the server, under its name.
            const QString kept = madeThing(late.last().second.reply());
            QTest::qWait(500);
            EXPECT_EQ(finished.count(), 0) << "the server ended with an object held";
            EXPECT_TRUE(ownsName(m_client)) << "the server serves on without its name";
            EXPECT_EQ(callFrom(m_client, releaseCall(kept)).type(), QDBusMessage::ReplyMessage);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000)) << "the server did not end";
        EXPECT_FALSE(ownsName(m_client));
        // The next round's server takes the name anew.
        QString error;
        if (!withCreate) {
            ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        }
    }
}

// A call for the server's name that waits to be served again (work of the server in its way) when
// the last client lets go keeps the server, under its name, until it is served: it is answered, not
// refused as ending, and only then does the server end.
TEST_F(AutomationServerBusTest, ACallThatWaitsToBeServedAgainIsServedBeforeTheServerEnds)
{
    QSignalSpy finished(&m_server, &AutomationServer::finished);
    const QString thing = madeThing(callFrom(m_client, createCall(AutomationBus::serviceName(program))));
    ASSERT_FALSE(thing.isEmpty());
    const QDBusPendingCall later
        = m_client.asyncCall(QDBusMessage::createMethodCall(AutomationBus::serviceName(program),
            QStringLiteral("/org/qv/QVEndingTest/Thing"), QString(), QStringLiteral("Later")));
    ASSERT_TRUE(QTest::qWaitFor([] { return AutomationBus::instance().hasDeferred(&Thing::laterQueue); }, 20000));

    ASSERT_EQ(callFrom(m_client, releaseCall(thing)).type(), QDBusMessage::ReplyMessage);
    // Time for a server that does not wait for the call to end.
    [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return finished.count() > 0; }, 1000);
    EXPECT_EQ(finished.count(), 0) << "the server ended with a call waiting to be served";
    EXPECT_TRUE(ownsName(m_client)) << "the server gave its name up with a call waiting to be served";

    AutomationBus::instance().serveDeferred(&Thing::laterQueue);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.isFinished(); }, 20000));
    const QDBusMessage reply = later.reply();
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << reply.errorName().toStdString() << " " << reply.errorMessage().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000)) << "the server did not end";
    EXPECT_FALSE(ownsName(m_client));
}

// Once it has ended (the process held here after that), a call that reaches the server anyway, by
// its unique name, is refused as ending, whatever it asks of the server: a create, and every call on
// a class path or a path below it, introspection included. Whether it lives is still answered.
TEST_F(AutomationServerBusTest, AServerThatHasEndedRefusesWhatReachesItAnyway)
{
    QSignalSpy finished(&m_server, &AutomationServer::finished);
    const QString thing = madeThing(callFrom(m_client, createCall(AutomationBus::serviceName(program))));
    ASSERT_EQ(callFrom(m_client, releaseCall(thing)).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000)) << "the server did not end";
    EXPECT_FALSE(ownsName(m_client)) << "the server kept its name";

    const QString serverName = AutomationBus::instance().uniqueName();
    const std::string ending = "org.qv.Automation1.Error.Ending";
    EXPECT_EQ(callFrom(m_client, createCall(serverName)).errorName().toStdString(), ending) << "create";
    const std::pair<QString, QString> pathCalls[] = {
        { QStringLiteral("/org/qv/QVEndingTest/Thing"), QStringLiteral("Introspect") },
        { QStringLiteral("/org/qv/QVEndingTest/Thing"), QStringLiteral("Answer") },
        { QStringLiteral("/org/qv/QVEndingTest/Thing/Self"), QStringLiteral("Answer") },
    };
    for (const auto& [classPath, member] : pathCalls) {
        const QDBusMessage call = QDBusMessage::createMethodCall(serverName, classPath,
            member == QLatin1String("Introspect") ? QStringLiteral("org.freedesktop.DBus.Introspectable") : QString(),
            member);
        const QDBusMessage reply = callFrom(m_client, call);
        EXPECT_EQ(reply.errorName().toStdString(), ending) << classPath.toStdString() << " " << member.toStdString();
    }
    // The endpoint itself still answers.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        serverName, QStringLiteral("/org/qv/Automation"), QStringLiteral("org.qv.Automation1"), QStringLiteral("Ping"));
    EXPECT_EQ(callFrom(m_client, ping).type(), QDBusMessage::ReplyMessage);
}

// Once another process has the name the server gave up, a call that would attach its caller to the
// server (by its unique name, as a proxy that looked the owner up before makes it) is refused as
// ending, and runs nothing of what it asks: a create, a class path's member that gives an object or
// takes one by its declaration, and a property or member whose value turns out to be an object. A
// call that attaches nobody is still served, and the server ends as it would without them.
TEST_F(AutomationServerBusTest, AServerWhoseNameAnotherHasAttachesNoClient)
{
    QSignalSpy finished(&m_server, &AutomationServer::finished);
    const QString name = AutomationBus::serviceName(program);
    const QString thing = madeThing(callFrom(m_client, createCall(name)));
    QDBusConnection rival = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("rival"));
    const auto leave = qScopeGuard([&] {
        rival.unregisterService(name);
        QDBusConnection::disconnectFromBus(QStringLiteral("rival"));
    });
    ASSERT_EQ(callFrom(m_client, releaseCall(thing)).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ownsName(m_client); }, 20000)) << "the server kept its name";
    ASSERT_TRUE(rival.registerService(name)) << "another process takes the name";

    const QString serverName = AutomationBus::instance().uniqueName();
    const QString thingPath = QStringLiteral("/org/qv/QVEndingTest/Thing");
    const int runsBefore = Thing::s_runs;
    QDBusMessage take = QDBusMessage::createMethodCall(serverName, thingPath, QString(), QStringLiteral("Take"));
    QDBusArgument nothing;
    nothing.beginStructure();
    nothing << QString() << QDBusObjectPath(QStringLiteral("/"));
    nothing.endStructure();
    take << QVariant::fromValue(nothing);
    QDBusMessage getSelf = QDBusMessage::createMethodCall(
        serverName, thingPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    getSelf << QString() << QStringLiteral("Self");
    const std::pair<const char*, QDBusMessage> refused[] = {
        { "create", createCall(serverName) },
        { "a member that gives an object",
            QDBusMessage::createMethodCall(serverName, thingPath, QString(), QStringLiteral("Made")) },
        { "a member that takes one", take },
        { "an object property", getSelf },
        { "a value of any kind that is an object",
            QDBusMessage::createMethodCall(serverName, thingPath, QString(), QStringLiteral("Any")) },
    };
    for (const auto& [what, call] : refused) {
        const QDBusMessage reply = callFrom(m_client, call);
        EXPECT_EQ(reply.errorName().toStdString(), "org.qv.Automation1.Error.Ending")
            << what << ": " << reply.errorMessage().toStdString();
    }
    EXPECT_EQ(Thing::s_runs, runsBefore) << "a refused call ran";
    const QDBusMessage answer
        = callFrom(m_client, QDBusMessage::createMethodCall(serverName, thingPath, QString(), QStringLiteral("Answer")));
    EXPECT_EQ(answer.arguments().value(0).toInt(), 42) << answer.errorMessage().toStdString();
    EXPECT_EQ(m_client.interface()->serviceOwner(name).value(), rival.baseService()) << "the server took the name back";
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000)) << "the server did not end";
}

} // namespace

#include "AutomationServerBusTest.moc"
