#pragma once

#include "interfaces/EngineTypes.h"

#include <QString>

namespace qv {

class FileTimer;
class Stowlet;

// The engine's state machine (Begin, Configured, Run, Shutdown): applies one event to the state,
// runs the actions of the pair (timer, events to clients, stored flags, history, monitor) and
// traces every event to the error log; an event the state does not take is logged. The flags
// "Configured" and "Run" are kept in the root's configuration section.
class EngineStateMachine
{
public:
    EngineStateMachine(Stowlet& root, FileTimer& timer);

    osStates state() const { return m_state; }
    // Begin: the state the stored flags say, then the load event.
    void begin();
    // Applies one event to the state machine.
    void apply(osEvents event);

    // The stored flags, read without a trap (throws AutomationError).
    bool configuredFlag() const;
    bool runFlag() const;

private:
    void trace(osEvents event) const;
    void applyPair(osEvents event, QString& message);
    void clearHistory();
    // Running to Stopped: timer off, Run stored and raised False, the monitor told.
    void stopRunning();
    void monitorRunning(bool value);
    void storeConfigured(bool value);
    void storeRun(bool value);

    Stowlet& m_root;
    FileTimer& m_timer;
    osStates m_state = osStates::osUnInitialized;
    // A stop asked for during the current tick, applied when the tick ends.
    bool m_stopAsked = false;
    // A run asked for after such a stop: the tick's abort, once confirmed, no longer stops.
    bool m_stopWithdrawn = false;
};

} // namespace qv
