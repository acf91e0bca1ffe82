#pragma once

#include <cstdint>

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
    // The close box of the widget's window, as the window manager reports it (WM_DELETE_WINDOW).
    static bool pressCloseBox(const QWidget& window);
};

} // namespace qv::test
