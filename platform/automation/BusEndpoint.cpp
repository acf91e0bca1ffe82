#include "platform/automation/BusEndpoint.h"

#include "platform/automation/AutomationBus.h"

namespace qv {

BusEndpoint::BusEndpoint(AutomationBus& bus)
    : m_bus(bus)
{
}

QString BusEndpoint::introspect(const QString&) const
{
    return QString(); // introspection is answered with every other call, in handleMessage
}

bool BusEndpoint::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    m_bus.takeCall(message);
    return true;
}

} // namespace qv
