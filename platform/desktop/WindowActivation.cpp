/*
 * Raises the top-level window that holds the given widget, clearing only its minimized bit so that
 * a maximized one returns maximized.
 */
#include "platform/desktop/WindowActivation.h"

#include <QWidget>

namespace qv {

void WindowActivation::bringToFront(QWidget* window)
{
    if (!window)
        return;
    QWidget* top = window->window();
    if (top->isMinimized())
        top->setWindowState((top->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    top->show();
    top->raise();
    top->activateWindow();
}

} // namespace qv
