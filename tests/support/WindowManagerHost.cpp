#include "tests/support/WindowManagerHost.h"

#include "tests/support/StandInWindowManager.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <xcb/xcb.h>

namespace qv::test {

namespace {

    template <typename T> using Reply = std::unique_ptr<T, decltype(&free)>;

    // Null without an application object or when Qt runs on another platform plugin, such as
    // offscreen; callers test it first.
    xcb_connection_t* connection()
    {
        const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->connection() : nullptr;
    }

    xcb_window_t rootWindow(xcb_connection_t* x)
    {
        return xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    }

    xcb_atom_t atom(xcb_connection_t* x, const char* name)
    {
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(strlen(name)), name), nullptr), &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The first 32-bit value of a window's property; none when the property is not set.
    std::optional<uint32_t> property(xcb_connection_t* x, xcb_window_t window, const char* name)
    {
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(x, xcb_get_property(x, 0, window, atom(x, name), XCB_ATOM_ANY, 0, 1), nullptr), &free);
        // A property that is missing, empty or not made of 32-bit values ends here as none.
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    }

} // namespace

WindowManagerHost::WindowManagerHost(Kind kind)
{
    if (kind == Kind::SlowToTakeAWindow) {
        m_standIn = std::make_unique<StandInWindowManager>();
        // Processes Qt events while waiting, and gives up after 20 seconds.
        std::ignore = QTest::qWaitFor([this] { return isRunning(); }, 20000);
        return;
    }
    // Its own configuration only: no session, no autostarted programs.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    // isRunning() tells the caller whether it came up.
    if (m_process.waitForStarted())
        std::ignore = QTest::qWaitFor([this] { return isRunning(); }, 20000);
}

WindowManagerHost::~WindowManagerHost()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
}

bool WindowManagerHost::isRunning() const
{
    xcb_connection_t* x = connection();
    // Both tests are needed: a started process may not have announced itself yet, and the root
    // property can outlive the manager that set it.
    const bool started = m_standIn ? m_standIn->isRunning() : m_process.state() == QProcess::Running;
    return x && started
        && property(x, rootWindow(x), "_NET_SUPPORTING_WM_CHECK").value_or(XCB_WINDOW_NONE) != XCB_WINDOW_NONE;
}

bool WindowManagerHost::isIconic(const QWidget& window)
{
    // WM_STATE: 3 is IconicState.
    xcb_connection_t* x = connection();
    // An absent property compares unequal to 3, so a window that no manager has taken is not
    // iconic.
    return x && property(x, xcb_window_t(window.winId()), "WM_STATE") == 3u;
}

void WindowManagerHost::restoreFromTaskbar(const QWidget& window)
{
    xcb_connection_t* x = connection();
    if (!x)
        return;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = atom(x, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // from a pager or taskbar, that is from the user
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Goes to the root window, where the manager's redirect selection receives it; the message's
    // window field names the one to restore.
    xcb_send_event(x, 0, rootWindow(x),
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, reinterpret_cast<const char*>(&message));
    // Nothing here waits for a reply, so without the flush the message could stay in the buffer.
    xcb_flush(x);
}

} // namespace qv::test
