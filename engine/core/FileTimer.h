#pragma once

#include "interfaces/StowletSettings.h"

#include <QTimer>

namespace qv {

class Stowlet;

// The root's file timer: each tick polls the history's agents with the mail client's state and
// runs their due tasks (file, then purge, then import) under the monitor, then lets go of the mail
// client session. The timer is off while a tick runs; it runs again afterwards only while the
// engine still runs. A tick that falls due while a run is in progress (one a client asked for,
// which serves timers between its items), or while the engine serves a call or waits on one, does
// nothing and comes again at the next interval. An
// abort asked for during a tick ends it at the next step.
class FileTimer
{
public:
    static constexpr int defaultInterval = StowletSettings::defaultTimerInterval;

    explicit FileTimer(Stowlet& root);

    const QTimer& timer() const { return m_timer; }
    void setInterval(int msecs) { m_timer.setInterval(msecs); }
    // Starts the timer unless it runs or the timer was shut off for good.
    void start();
    void stop() { m_timer.stop(); }
    // Stops the timer for good: the root is being taken apart.
    void shutOff();
    void tick();
    bool inTick() const { return m_inTick; }
    // The monitor's osAbortRequested: a tick under way ends at its next step.
    void abortRequested();

private:
    void pollAgents();
    // Whether the engine still runs (a stop, clear or shutdown may be served inside the tick).
    bool stillRunning() const;

    Stowlet& m_root;
    QTimer m_timer;
    bool m_shutOff = false;
    bool m_inTick = false;
    bool m_abortInTick = false;
};

} // namespace qv
