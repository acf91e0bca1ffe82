#pragma once

#include "interfaces/EngineTypes.h"
#include "interfaces/StowletRef.h"
#include "platform/automation/EventSink.h"

#include <functional>

namespace qv {

// What the engine root's Activity event reports.
enum class EngineActivity { Start, Complete, Stop, Shutdown, Other };

// The engine root's events, typed, for as long as the object lives: each handler that is set is
// called while the engine waits in the raising call. Notify's handler leaves its answer in its
// last argument, which starts as the engine set it (PRContinue) and goes back to the engine.
//
//   StowletEvents events;
//   events.onRun = [this](bool running) { ... };
//   events.onNotify = [this](SLNotifyType type, const QVariant& details, slPurgeNotifyResult& answer) { ... };
//   events.connect(engine);
class StowletEvents
{
public:
    std::function<void(bool running)> onRun;
    std::function<void(bool configured)> onConfigured;
    std::function<void(EngineActivity activity)> onActivity;
    std::function<void(SLNotifyType type, const QVariant& details, slPurgeNotifyResult& answer)> onNotify;
    // The engine dropped this connection (its process fell behind the events) and it advised
    // again: events were missed, so the engine's state is to be read again.
    std::function<void()> onReadvised;
    // The engine withdrew its Notify while the handler still has it (another client stopped or
    // shut the engine down): the question is moot, its answer no longer awaited.
    std::function<void()> onNotifyWithdrawn;

    // Connects to the root (a connection held before is let go first); throws AutomationError
    // when the root cannot take it.
    void connect(const StowletRef& engine);
    void disconnect() { m_connection.disconnect(); }
    bool isConnected() const { return m_connection.isConnected(); }

    static EngineActivity activityOf(const QString& text);

private:
    void dispatch(const QString& event, QVariantList& args) const;

    EventConnection m_connection;
};

} // namespace qv
