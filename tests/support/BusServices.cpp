/*
 * Asks about servers on the session bus and in the process table, and changes the environment that
 * later servers get. Nothing is cached: each query goes to the bus or to /proc again, which is
 * what lets the wait for departing services poll.
 */
#include "tests/support/BusServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::test {

bool busServiceRunning(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

bool processEnded(uint pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) state ...": a zombie's state is Z.
    const QByteArray line = stat.readAll();
    // The name may itself hold parentheses, so the last one closes it: in "7 (a) b) Z 1" that is
    // index 7, and the state stands at index 9.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

void expectServicesEnd(std::initializer_list<const char*> names, int waitMsecs)
{
    // The services are waited for in turn, each with the full wait, so the call can last the sum
    // of them.
    for (const char* name : names) {
        const QString service = QString::fromLatin1(name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !busServiceRunning(service); }, waitMsecs)) << name;
    }
}

void setServerEnvironment(const QMap<QString, QString>& variables)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"))
        << QVariant::fromValue(variables));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

} // namespace qv::test
