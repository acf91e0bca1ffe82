/*
 * Gives back all the counted references in one release on destruction, or skips that when no bus
 * instance exists.
 */
#include "platform/automation/RemoteObject.h"

#include "platform/automation/AutomationBus.h"

namespace qv {

RemoteObject::RemoteObject(QString owner, QString path)
    : m_owner(std::move(owner))
    , m_path(std::move(path))
{
}

RemoteObject::~RemoteObject()
{
    if (AutomationBus* bus = AutomationBus::existingInstance())
        bus->releaseRemote(m_owner, m_path, m_counted);
}

} // namespace qv
