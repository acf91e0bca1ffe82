#include "tests/support/BusServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

} // namespace qv::test
