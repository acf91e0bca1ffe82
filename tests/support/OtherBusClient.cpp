/*
 * Acts as a second D-Bus client by sending raw method calls to the engine's root object or to
 * objects below it over its own session-bus connection. Sending never blocks: the caller gets a
 * pending call and passes it to answered(), which runs the event loop until the reply comes.
 * engine() does both steps itself.
 */
#include "tests/support/OtherBusClient.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTest>
#include <QUuid>

namespace qv::test {

namespace {

    const QString s_engine = QStringLiteral("org.qv.QVStowlet");
    const QString s_rootPath = QStringLiteral("/org/qv/QVStowlet/StowletConnector/Stowlet");
    const QString s_rootInterface = QStringLiteral("org.qv.Automation.Stowlet");

} // namespace

// The random name matters because Qt keeps connections by name: a repeated name would hand back an
// existing connection instead of a new one.
OtherBusClient::OtherBusClient()
    : m_name(QStringLiteral("other-client-") + QUuid::createUuid().toString(QUuid::Id128))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
{
}

OtherBusClient::~OtherBusClient()
{
    // This only removes the name from Qt's list; the connection itself closes when its last
    // QDBusConnection copy goes.
    QDBusConnection::disconnectFromBus(m_name);
}

QDBusPendingCall OtherBusClient::letEngine(const QString& property, const QVariant& value, int answerMs)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(s_engine, s_rootPath, s_rootInterface, QStringLiteral("put_") + property);
    call << value;
    return m_connection.asyncCall(call, answerMs);
}

QDBusPendingCall OtherBusClient::callEngine(const QString& method, int answerMs)
{
    return m_connection.asyncCall(
        QDBusMessage::createMethodCall(s_engine, s_rootPath, s_rootInterface, method), answerMs);
}

QDBusPendingCall OtherBusClient::callBelowEngine(
    const QString& below, const QString& className, const QString& method, int answerMs)
{
    return m_connection.asyncCall(QDBusMessage::createMethodCall(s_engine, s_rootPath + QLatin1Char('/') + below,
                                      QStringLiteral("org.qv.Automation.") + className, method),
        answerMs);
}

QVariant OtherBusClient::engine(const QString& property)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        s_engine, s_rootPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << s_rootInterface << property;
    const QDBusPendingCall pending = m_connection.asyncCall(call, 120000);
    if (!answered(pending, 120000))
        return {};
    // Properties.Get wraps the value in a D-Bus variant, hence the second unwrapping.
    const QDBusPendingReply<QDBusVariant> reply(pending);
    return reply.value().variant();
}

bool OtherBusClient::answered(const QDBusPendingCall& call, int waitMs)
{
    QDBusPendingCall watched(call);
    // A time-out gives false without isError() being asked.
    return QTest::qWaitFor([&] { return watched.isFinished(); }, waitMs) && !watched.isError();
}

} // namespace qv::test
