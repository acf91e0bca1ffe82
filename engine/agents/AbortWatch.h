#pragma once

#include "platform/automation/EventSink.h"

#include <memory>

namespace qv {

class Monitor;

// Follows the engine monitor's abort requests for a run: the monitor's request sets the flag, the
// run clears it when it starts. Bound to the monitor a run uses, again only when that changes.
class AbortWatch
{
public:
    AbortWatch() = default;
    AbortWatch(const AbortWatch&) = delete;
    AbortWatch& operator=(const AbortWatch&) = delete;

    // Follows the monitor a run uses and answers it; throws AutomationError (object not set) when
    // the run has none.
    std::shared_ptr<Monitor> follow(const std::shared_ptr<Monitor>& monitor);
    const std::shared_ptr<Monitor>& monitor() const { return m_monitor; }
    bool requested() const { return m_requested; }
    void clear() { m_requested = false; }

private:
    std::shared_ptr<Monitor> m_monitor;
    EventConnection m_connection;
    bool m_requested = false;
};

} // namespace qv
