/*
 * Looks up the server's current bus owner once, at construction, then sends the same prepared
 * message to that owner on each call.
 */
#include "bench/BusPing.h"

#include "platform/automation/AutomationBus.h"

#include <QDBusConnectionInterface>

namespace qv::bench {

BusPing::BusPing(const QString& program)
{
    QDBusConnection bus = AutomationBus::instance().connection();
    const QString owner = bus.interface()->serviceOwner(AutomationBus::serviceName(program));
    // With no owner the message stays empty, so isValid() returns false.
    if (!owner.isEmpty()) {
        m_ping = QDBusMessage::createMethodCall(
            owner, QStringLiteral("/org/qv/Automation"), QStringLiteral("org.qv.Automation1"), QStringLiteral("Ping"));
    }
}

void BusPing::operator()() const
{
    // Blocks until the reply or a timeout, so the caller times the whole round trip.
    AutomationBus::instance().connection().call(m_ping);
}

} // namespace qv::bench
