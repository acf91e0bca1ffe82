/*
 * Probes for a usable display with a short-lived connection of its own, after ruling out the cases
 * where X is not used.
 */
#include "platform/desktop/DesktopDisplay.h"

#include <QtGlobal>
#include <xcb/xcb.h>

namespace qv {

bool DesktopDisplay::canOpen(QString* why)
{
    // Another platform (offscreen, Wayland) is the toolkit's to open.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Matching the prefix also covers values with options after the name.
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) {
        if (why)
            *why = QStringLiteral("no display is set (DISPLAY is empty)");
        return false;
    }
    xcb_connection_t* const connection = xcb_connect(name.constData(), nullptr);
    // xcb_connect returns an object even on failure, so the error is asked for and the disconnect
    // is always due.
    const bool open = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!open && why)
        *why = QStringLiteral("the display %1 cannot be opened").arg(QString::fromLocal8Bit(name));
    return open;
}

} // namespace qv
