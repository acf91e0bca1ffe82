/*
 * Sends X events to a window over an xcb connection opened for that one call. A click has two
 * stages: plan() turns a widget point into device pixels, and click() on the plan sends those
 * plain numbers without touching the widget. The sending calls return when the server has taken
 * the events, not when the program has handled them, so a test follows them with a wait such as
 * runUntil().
 */
#include "tests/support/DisplayInput.h"

#include <QEventLoop>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace qv::test {

namespace {

    template <typename T> using Reply = std::unique_ptr<T, decltype(&free)>;

    // A connection of its own to the display, as another program (the person's input) has.
    class Display
    {
    public:
        Display()
            : m_connection(xcb_connect(nullptr, nullptr))
        {
        }
        ~Display() { xcb_disconnect(m_connection); }
        Display(const Display&) = delete;
        Display& operator=(const Display&) = delete;

        // xcb_connect returns an object even when it fails, so the error state tells whether there
        // is a display. Ask this before root(), atom() or now(), which need a working connection.
        bool isOpen() const { return m_connection && xcb_connection_has_error(m_connection) == 0; }
        xcb_connection_t* get() const { return m_connection; }
        xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

        xcb_atom_t atom(const char* name) const
        {
            // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE comes
            // back only when the request fails.
            const Reply<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(
                    m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr),
                &free);
            return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }

        // The server's time, as the stamp of a property change on a window of this connection.
        uint32_t now() const
        {
            const xcb_window_t window = xcb_generate_id(m_connection);
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(m_connection, 0, window, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
            // Appending zero bytes adds nothing to the property, yet the server still reports a
            // change, and that event carries its time.
            xcb_change_property(
                m_connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
            // Without the flush the requests could stay in the local buffer while the loop waits
            // for their event.
            xcb_flush(m_connection);
            uint32_t time = 0;
            // A broken connection yields a null event, which ends the loop with the time still 0.
            while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&free)> owned(event, &free);
                // The top bit only marks events that a client sent, so it is masked off: 0x9c and
                // 0x1c are both type 28, PropertyNotify.
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
                    break;
                }
            }
            xcb_destroy_window(m_connection, window);
            return time;
        }

        // Waits until the server has handled everything sent so far.
        void sync() const { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    private:
        xcb_connection_t* m_connection;
    };

} // namespace

uint32_t DisplayInput::serverTime()
{
    const Display display;
    return display.isOpen() ? display.now() : 0;
}

bool DisplayInput::click(const QWidget& widget)
{
    return click(widget, widget.rect().center());
}

bool DisplayInput::click(const QWidget& widget, const QPoint& at)
{
    const std::optional<PlannedClick> planned = plan(widget, at);
    return planned && click(*planned);
}

std::optional<DisplayInput::PlannedClick> DisplayInput::plan(const QWidget& widget, const QPoint& at)
{
    const QWidget* window = widget.window();
    // Without a native window there is nothing to send to, and winId() below would create one as a
    // side effect.
    if (!window->windowHandle())
        return std::nullopt;
    // X counts device pixels: at a ratio of 2, the point (30, 10) is sent as (60, 20). The local
    // point is relative to the top-level window, not the widget, because the event is addressed to
    // that window.
    const QPoint local = widget.mapTo(window, at) * window->devicePixelRatio();
    const QPoint global = widget.mapToGlobal(at) * window->devicePixelRatio();
    return PlannedClick { uint32_t(window->winId()), local.x(), local.y(), global.x(), global.y() };
}

bool DisplayInput::click(const PlannedClick& planned)
{
    const Display display;
    if (!display.isOpen())
        return false;
    const uint32_t time = display.now();
    for (const uint8_t type : { uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE) }) {
        xcb_button_press_event_t event {};
        event.response_type = type;
        event.detail = 1; // the left button
        event.time = time;
        event.root = display.root();
        event.event = xcb_window_t(planned.window);
        event.child = XCB_WINDOW_NONE;
        event.root_x = int16_t(planned.globalX);
        event.root_y = int16_t(planned.globalY);
        event.event_x = int16_t(planned.localX);
        event.event_y = int16_t(planned.localY);
        // The state tells which buttons were down just before the event: none at the press, the
        // left one at the release.
        event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        event.same_screen = 1;
        // To the client that made the window, whatever it selected.
        xcb_send_event(display.get(), 0, event.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
    // The round trip makes sure that the server has both events before the connection closes on
    // return.
    display.sync();
    return true;
}

bool DisplayInput::pressCloseBox(const QWidget& window)
{
    const Display display;
    if (!display.isOpen() || !window.window()->windowHandle())
        return false;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.window()->winId());
    // A window manager protocol message has WM_PROTOCOLS as its type, the protocol's atom in the
    // first data word and the time in the second.
    message.type = display.atom("WM_PROTOCOLS");
    message.data.data32[0] = display.atom("WM_DELETE_WINDOW");
    message.data.data32[1] = display.now();
    xcb_send_event(display.get(), 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    display.sync();
    return true;
}

bool DisplayInput::xdotool(const QStringList& arguments)
{
    // A program that cannot be started gives -2 and one that crashes -1, so both count as failure.
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool DisplayInput::runUntil(const std::function<bool()>& condition, int boundMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    check.start(5);
    // The loop is the context object, so a bound still pending when the condition ends the wait
    // early is dropped along with the loop.
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

} // namespace qv::test
