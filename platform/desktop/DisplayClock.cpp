#include "platform/desktop/DisplayClock.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <X11/Xlib.h>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

namespace qv {

namespace {

    // The name of the display the toolkit opened: the program's -display argument where it had
    // one, else the one DISPLAY names. Empty when the toolkit shows on no X display.
    QByteArray toolkitDisplayName()
    {
        const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        Display* display = x11 ? x11->display() : nullptr;
        return display ? QByteArray(XDisplayString(display)) : QByteArray();
    }

    // A connection of the clock's own to the display the program shows on (the toolkit's), with a
    // window whose property changes it is told of. Kept for the program's run.
    class ClockConnection
    {
    public:
        explicit ClockConnection(const QByteArray& displayName)
            : m_x(xcb_connect(displayName.constData(), nullptr))
        {
            if (!isOpen())
                return;
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            m_window = xcb_generate_id(m_x);
            xcb_create_window(m_x, 0, m_window, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        }
        ~ClockConnection() { xcb_disconnect(m_x); }
        ClockConnection(const ClockConnection&) = delete;
        ClockConnection& operator=(const ClockConnection&) = delete;

        bool isOpen() const { return xcb_connection_has_error(m_x) == 0; }

        std::optional<quint32> now()
        {
            xcb_change_property(m_x, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
            xcb_flush(m_x);
            // A change whose notice came too late for an earlier ask is answered first: the last
            // notice is this ask's.
            ++m_unanswered;
            const QDeadlineTimer deadline(DisplayClock::answerWaitMs);
            pollfd display { xcb_get_file_descriptor(m_x), POLLIN, 0 };
            for (;;) {
                while (xcb_generic_event_t* event = xcb_poll_for_event(m_x)) {
                    const std::unique_ptr<xcb_generic_event_t, decltype(&free)> owned(event, &free);
                    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                        continue;
                    if (--m_unanswered == 0)
                        return reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
                }
                if (!isOpen() || deadline.hasExpired())
                    return std::nullopt;
                poll(&display, 1, int(deadline.remainingTime()));
            }
        }

    private:
        xcb_connection_t* m_x;
        xcb_window_t m_window = XCB_WINDOW_NONE;
        int m_unanswered = 0;
    };

} // namespace

std::optional<quint32> DisplayClock::now()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    static std::unique_ptr<ClockConnection> connection;
    if (!connection || !connection->isOpen()) {
        const QByteArray displayName = toolkitDisplayName();
        if (displayName.isEmpty())
            return std::nullopt;
        connection = std::make_unique<ClockConnection>(displayName);
    }
    return connection->isOpen() ? connection->now() : std::nullopt;
}

} // namespace qv
