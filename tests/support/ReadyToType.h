#pragma once

class QWidget;

namespace qv::test {

// Waits until the widget's window is the active window and the widget has the keyboard focus, as
// they always are when a person types: the window is asked to activate if it is not, and a widget
// without the focus gets it as a click on it gives it. False if either has not come within the
// bound (a minute, for a loaded machine).
[[nodiscard]] bool readyToType(QWidget& widget);

} // namespace qv::test
