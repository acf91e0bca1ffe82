#pragma once

#include <atomic>
#include <thread>

namespace qv::test {

// A window manager for tests on the virtual X display, without frames, run on a thread and a display
// connection of its own: started when made, ended when destroyed. It takes the windows mapped on
// the display, iconifies those that ask for it (WM_CHANGE_STATE) and brings a window back as a
// taskbar asks for it (_NET_ACTIVE_WINDOW, as WindowManagerHost::restoreFromTaskbar sends), keeping
// WM_STATE and _NET_WM_STATE as a window manager does.
//
// It is slow to take a window, as a busy window manager can be: it takes a newly mapped window
// firstTakingMoment later, as a normal window, and carries out what the window asked meanwhile (to
// start iconic, to be iconified) a moment after that. A window shown and at once put away by its
// program is thus reported normal for that moment before it is iconified.
class StandInWindowManager
{
public:
    static constexpr int firstTakingMoment = 1500;

    StandInWindowManager();
    ~StandInWindowManager();
    StandInWindowManager(const StandInWindowManager&) = delete;
    StandInWindowManager& operator=(const StandInWindowManager&) = delete;

    // Whether it manages the display: it took the root window's redirect and announced itself.
    bool isRunning() const { return m_running; }

private:
    class Session;

    std::atomic<bool> m_running { false };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

} // namespace qv::test
