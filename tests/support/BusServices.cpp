#include "tests/support/BusServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::test {

bool busServiceRunning(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

void expectServicesEnd(std::initializer_list<const char*> names, int waitMsecs)
{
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
