#include "platform/automation/RemoteObject.h"

#include "platform/automation/AutomationBus.h"

namespace qv {

RemoteObject::RemoteObject(QString owner, quint64 id)
    : m_owner(std::move(owner))
    , m_id(id)
{
}

RemoteObject::~RemoteObject()
{
    if (AutomationBus* bus = AutomationBus::existingInstance())
        bus->releaseRemote(m_owner, m_id, m_counted);
}

} // namespace qv
