#pragma once

#include "interfaces/EngineTypes.h"
#include "interfaces/MonitorRef.h"
#include "platform/automation/EventSink.h"

#include <functional>

namespace qv {

// The processing monitor's events, typed, for as long as the object lives: ProcessingStatus
// reports progress for a client's log; Status follows the engine's runs, aborts and shutdowns.
class MonitorEvents
{
public:
    std::function<void(osProcessingEvents event)> onProcessingStatus;
    // The same event with the details it carries: what the monitor had while raising it. The
    // engine goes on meanwhile, so a line of a log shows these, not what it reads back now.
    std::function<void(osProcessingEvents event, const MonitorRef::Details& details)> onProcessingDetails;
    std::function<void(osStatusEvents event)> onStatus;
    // The monitor dropped this connection (its process fell behind the events) and it advised
    // again: events were missed, so what they would have told is to be read again.
    std::function<void()> onReadvised;

    // Connects to the monitor (a connection held before is let go first); throws
    // AutomationError when the monitor cannot take it.
    void connect(const MonitorRef& monitor);
    void disconnect() { m_connection.disconnect(); }
    bool isConnected() const { return m_connection.isConnected(); }

private:
    EventConnection m_connection;
};

} // namespace qv
