#pragma once

class QWidget;

namespace qv {

// Brings a window to the front: shown, restored from minimized, raised and asked to take the focus.
// Whether the window manager grants the focus is its own decision.
class WindowActivation
{
public:
    static void bringToFront(QWidget* window);
};

} // namespace qv
