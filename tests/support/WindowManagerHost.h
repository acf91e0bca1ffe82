#pragma once

#include <QProcess>
#include <memory>

class QWidget;

namespace qv::test {

class StandInWindowManager;

// A window manager for tests on the virtual X display (openbox, with no notification area, or a
// stand-in that is slow to take a window that starts iconic): started when made, ended when
// destroyed. It then acts as a person at the desktop would: a window put away on the taskbar is
// brought back as a taskbar or the keyboard's window switcher asks for it.
class WindowManagerHost
{
public:
    enum class Kind {
        Openbox,
        // StandInWindowManager: slow to take a window, it reports a window shown and at once
        // minimized normal for a moment before it iconifies it.
        SlowToTakeAWindow,
    };

    explicit WindowManagerHost(Kind kind = Kind::Openbox);
    ~WindowManagerHost();
    WindowManagerHost(const WindowManagerHost&) = delete;
    WindowManagerHost& operator=(const WindowManagerHost&) = delete;

    // Whether the window manager manages the display (it has announced itself on the root window).
    bool isRunning() const;
    // Whether the window manager shows the window iconified (put away on the taskbar).
    static bool isIconic(const QWidget& window);
    // Asks the window manager to bring the window to the front as a taskbar's click does
    // (_NET_ACTIVE_WINDOW from a pager), which restores an iconified window.
    static void restoreFromTaskbar(const QWidget& window);

private:
    QProcess m_process;
    std::unique_ptr<StandInWindowManager> m_standIn;
};

} // namespace qv::test
