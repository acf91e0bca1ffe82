#pragma once

#include <functional>

namespace qv {

// Tells one observer of the process each time a call of its own begins to wait for its answer and
// each time that wait ends, whichever way (answer, error, abandoned, the bus gone). Waits nest; the
// observer runs on the calling thread, inside the call. A program whose own work must not run
// inside a wait (see AutomationBus::waitingOnCall) follows them from here.
class CallWaits
{
public:
    // Called with true when a wait begins and with false when it ends.
    using Observer = std::function<void(bool waiting)>;

    static void setObserver(Observer observer);
    static void begin();
    static void end();
};

} // namespace qv
