/*
 * Activates the window first and only then settles the focus, since hasFocus() stays false in an
 * inactive window; each wait has its own bound.
 */
#include "ReadyToType.h"

#include <QTest>
#include <QWidget>

namespace qv::test {

namespace {
constexpr int boundMsecs = 60000;
}

bool readyToType(QWidget& widget)
{
    QWidget* window = widget.window();
    if (!window->isActiveWindow())
        window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, boundMsecs))
        return false;
    if (!widget.hasFocus())
        widget.setFocus(Qt::MouseFocusReason);
    return QTest::qWaitFor([&] { return widget.hasFocus(); }, boundMsecs);
}

} // namespace qv::test
