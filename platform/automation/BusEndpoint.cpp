#include "platform/automation/BusEndpoint.h"

#include "platform/automation/AutomationBus.h"

namespace qv {

BusEndpoint::BusEndpoint(AutomationBus& bus)
    : m_bus(bus)
{
}

QByteArray BusEndpoint::Create(const QString& program, const QString& className, const QDBusMessage& message)
{
    return m_bus.serveCreate(program, className, message.service());
}

QByteArray BusEndpoint::Invoke(const QByteArray& request, const QDBusMessage& message)
{
    return m_bus.serveInvoke(request, message.service());
}

void BusEndpoint::Release(const QByteArray& request, const QDBusMessage& message)
{
    m_bus.serveRelease(request, message.service());
}

bool BusEndpoint::AddRefFor(qulonglong id, const QString& client, const QDBusMessage& message)
{
    return m_bus.serveAddRefFor(id, client, message.service());
}

void BusEndpoint::Ping()
{
}

} // namespace qv
