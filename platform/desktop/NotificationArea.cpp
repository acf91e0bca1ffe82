/*
 * Finds out whether the desktop can show a tray icon by asking two mechanisms in turn: the
 * StatusNotifier watcher on the session bus, then the XEmbed tray through an X selection. One yes
 * is enough, and a step that fails counts as no. Nothing is kept between calls, so the answer
 * holds for that moment only.
 */
#include "platform/desktop/NotificationArea.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace qv {

namespace {

    const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    // The watcher answers at once or not at all; a panel that hangs must not hang the program.
    constexpr int watcherTimeoutMs = 2000;

    // An xcb reply, which the caller frees with free().
    template <typename T> using Reply = std::unique_ptr<T, decltype(&free)>;

} // namespace

bool NotificationArea::hasStatusNotifierHost()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // interface() is null on a bus that is not connected, so the connection is tested first.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcherService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({ watcherService, QStringLiteral("IsStatusNotifierHostRegistered") });
    const QDBusMessage reply = bus.call(get, QDBus::Block, watcherTimeoutMs);
    // Get returns its value wrapped in a D-Bus variant, which has to be unwrapped before the
    // boolean can be read.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool NotificationArea::hasXEmbedTray()
{
    // Null without an application or on a platform other than X11, such as Wayland.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // The tray manager of the first screen owns the selection _NET_SYSTEM_TRAY_S0.
    static const char name[] = "_NET_SYSTEM_TRAY_S0";
    // The 1 asks for the atom only if it exists already, so the question does not create the name;
    // an unknown name gives XCB_ATOM_NONE. The length leaves out the closing zero.
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr), &free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool NotificationArea::isAvailable()
{
    return hasStatusNotifierHost() || hasXEmbedTray();
}

} // namespace qv
