#include "engine/agents/AbortWatch.h"

#include "engine/core/Monitor.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/AutomationError.h"

namespace qv {

std::shared_ptr<Monitor> AbortWatch::follow(const std::shared_ptr<Monitor>& monitor)
{
    if (!monitor)
        throw AutomationError::objectNotSet();
    if (monitor == m_monitor)
        return monitor;
    m_connection = EventConnection(monitor->handle(), [this](const QString& event, QVariantList& args) {
        // Only the request sets the flag; a run clears it when it starts.
        if (event == QLatin1String("Status") && !args.isEmpty()
            && args.at(0).toInt() == qint32(osStatusEvents::osAbortRequested))
            m_requested = true;
    });
    m_monitor = monitor;
    return monitor;
}

} // namespace qv
