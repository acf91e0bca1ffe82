#pragma once

#include <QProcess>

class QWidget;

namespace qv::test {

// A window manager for tests on the virtual X display (openbox, with no notification area): started
// when made, ended when destroyed. It then acts as a person at the desktop would: a window put away
// on the taskbar is brought back as a taskbar or the keyboard's window switcher asks for it.
class WindowManagerHost
{
public:
    WindowManagerHost();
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
};

} // namespace qv::test
