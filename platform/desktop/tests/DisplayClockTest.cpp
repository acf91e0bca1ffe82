// The display clock on a virtual X display whose clock runs off this machine's: the clock is read
// from the display the toolkit opened, whatever DISPLAY names later.
#include "platform/desktop/DisplayClock.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

namespace {

// The display's time read by a round trip of the test's own: a zero-length property change on a
// window of a fresh connection, whose notice carries the server's stamp.
std::optional<quint32> serverTime(const QByteArray& displayName)
{
    xcb_connection_t* x = xcb_connect(displayName.constData(), nullptr);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owned(x, &xcb_disconnect);
    if (xcb_connection_has_error(x))
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    const xcb_window_t window = xcb_generate_id(x);
    xcb_create_window(x, 0, window, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(x, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(x);
    while (xcb_generic_event_t* event = xcb_wait_for_event(x)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&free)> ownedEvent(event, &free);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
            return reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
    }
    return std::nullopt;
}

} // namespace

// A program started with -display keeps DISPLAY as its session set it; here DISPLAY is made to name
// a display that is not there once the toolkit has opened its own.
TEST(DisplayClockTest, ReadsTheDisplayTheToolkitOpenedNotTheOneDisplayNames)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QByteArray opened = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":65000");

    const std::optional<quint32> before = serverTime(opened);
    const std::optional<quint32> now = qv::DisplayClock::now();
    const std::optional<quint32> after = serverTime(opened);
    qputenv("DISPLAY", opened);

    ASSERT_TRUE(before && after);
    ASSERT_TRUE(now.has_value()) << "the clock was looked for on the display DISPLAY names";
    EXPECT_TRUE(qv::DisplayClock::isAtOrAfter(*now, *before));
    EXPECT_TRUE(qv::DisplayClock::isAtOrAfter(*after, *now));
}
