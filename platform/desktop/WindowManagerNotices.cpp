/*
 * Filters the application's raw XCB events for one window: its close requests are consumed and
 * emitted again as a queued signal, while changes of its WM_STATE property are noted and left for
 * the toolkit to handle too. The constructor looks up the atoms and installs the filter only when
 * there is an X connection; without one the object stays idle. The notes cover the time since the
 * window was last taken, and a withdrawal clears them.
 */
#include "platform/desktop/WindowManagerNotices.h"

#include "platform/desktop/DisplayClock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace qv {

namespace {

    // XCB hands over its replies in malloc'ed memory that the caller must release with free.
    template <typename T> using Reply = std::unique_ptr<T, decltype(&free)>;

    // ICCCM's window states, as WM_STATE holds them.
    constexpr uint32_t normalState = 1;
    constexpr uint32_t iconicState = 3;

    xcb_connection_t* connection()
    {
        const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->connection() : nullptr;
    }

    xcb_atom_t atom(xcb_connection_t* x, const char* name)
    {
        // The 0 asks the server to create the name if it is not there yet, so NONE comes back only
        // when the request itself fails. The call waits for the server's answer.
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(strlen(name)), name), nullptr), &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

} // namespace

WindowManagerNotices::WindowManagerNotices(QWidget& window)
    : QObject(&window)
    , m_window(&window)
{
    xcb_connection_t* x = connection();
    if (!x)
        return;
    m_protocols = atom(x, "WM_PROTOCOLS");
    m_deleteWindow = atom(x, "WM_DELETE_WINDOW");
    m_wmState = atom(x, "WM_STATE");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowManagerNotices::~WindowManagerNotices()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowManagerNotices::isAvailable()
{
    return connection() != nullptr;
}

WindowManagerNotices::State WindowManagerNotices::readState() const
{
    xcb_connection_t* x = connection();
    // Reads one 32-bit unit from the start of the property, which is the state itself.
    // internalWinId is used because winId would create a native window where there is none.
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            x, xcb_get_property(x, 0, xcb_window_t(m_window->internalWinId()), m_wmState, m_wmState, 0, 1), nullptr),
        &free);
    // A property that is not set comes back with format 0, so a window no manager has taken counts
    // as withdrawn.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return State::Withdrawn;
    switch (*static_cast<const uint32_t*>(xcb_get_property_value(reply.get()))) {
    case normalState:
        return State::Normal;
    case iconicState:
        return State::Iconic;
    default:
        return State::Withdrawn;
    }
}

void WindowManagerNotices::noteState(bool deleted)
{
    const State state = deleted ? State::Withdrawn : readState();
    if (state == State::Withdrawn) {
        // Withdrawn (hidden by its program): the next taking is a first one again.
        m_taken = false;
        m_iconicSeen = false;
        m_statesSinceTaken = 0;
        return;
    }
    // The first state after a withdrawal is the taking itself and is not counted. Normal followed
    // by a late-read Normal gives a count of 1, which tells of a change in between even though
    // Iconic was never read.
    if (m_taken)
        ++m_statesSinceTaken;
    m_taken = true;
    m_iconicSeen = m_iconicSeen || state == State::Iconic;
    QMetaObject::invokeMethod(this, &WindowManagerNotices::stateChanged, Qt::QueuedConnection);
}

bool WindowManagerNotices::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_window || !m_window->internalWinId() || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto window = xcb_window_t(m_window->internalWinId());
    // The high bit marks events sent by another client, as a window manager's close request is;
    // without the mask those would match no case.
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->window != window || client->format != 32 || client->type != m_protocols
            || client->data.data32[0] != m_deleteWindow)
            return false;
        // A window manager that does not say when the person asked closes now, as far as it knows.
        const quint32 madeAt
            = client->data.data32[1] != XCB_CURRENT_TIME ? client->data.data32[1] : DisplayClock::now().value_or(0);
        // The time is copied because the event's memory is not kept until the queued call runs; it
        // is 0 when neither the request nor the display clock gives one. With this as context, the
        // call is dropped if the object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, madeAt] { Q_EMIT closeRequested(madeAt); }, Qt::QueuedConnection);
        // True stops the toolkit from handling the close as well, so closeRequested is the only
        // word the window gets of it.
        return true;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->window != window || property->atom != m_wmState)
            return false;
        noteState(property->state == XCB_PROPERTY_DELETE);
        return false;
    }
    default:
        return false;
    }
}

} // namespace qv
