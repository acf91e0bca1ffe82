#pragma once

#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class QPoint;
class QWidget;

namespace qv::test {

// Input given to a program as the X server gives a person's: sent from a connection of its own to
// the program's window, stamped with the server's time, so that it reaches the program through
// its event queue (where a loop that excludes user input keeps it) and not straight into a widget.
class DisplayInput
{
public:
    // The X server's time now, in its milliseconds; 0 without a display.
    static uint32_t serverTime();
    // A left click at the middle of the widget, or at a point of it. False without a display.
    static bool click(const QWidget& widget);
    static bool click(const QWidget& widget, const QPoint& at);
    // A click whose place is taken now, on the program's thread, and which is given later from any
    // thread: a person's click made while the program's thread is busy. None without a display.
    struct PlannedClick
    {
        uint32_t window = 0;
        int localX = 0;
        int localY = 0;
        int globalX = 0;
        int globalY = 0;
    };
    static std::optional<PlannedClick> plan(const QWidget& widget, const QPoint& at);
    static bool click(const PlannedClick& planned);
    // The close box of the widget's window, as the window manager reports it (WM_DELETE_WINDOW).
    static bool pressCloseBox(const QWidget& window);
    // Keys, pointer moves and clicks through the X server's test devices (xdotool with these
    // arguments), as a keyboard and a mouse give them. False where xdotool fails.
    static bool xdotool(const QStringList& arguments);
    // Runs the event loop, as the program's own runs, until the condition holds or the bound has
    // passed; whether it holds. (A test's usual wait sleeps between its rounds, which would slow the
    // window under test down.)
    static bool runUntil(const std::function<bool()>& condition, int boundMs);
};

} // namespace qv::test
