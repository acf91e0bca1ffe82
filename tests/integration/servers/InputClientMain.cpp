// A client with a window on an X display, for the test that user input waits while a call waits:
// it starts a slow call to QVTestServerA, has the X server deliver a key press to its window while
// the call waits, and prints the order in which the call's return and the key arrived. With
// "--take-input" it makes the call ready for input while it waits (InputDuringWaits).
#include "platform/automation/AutomationBus.h"
#include "platform/automation/ObjectHandle.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <xcb/xcb.h>

namespace {

// A key press ("a" on the X server's default keymap) delivered to the window as the X server
// delivers typing: through the display connection and Qt's window system queue.
void pressKey(QWidget& window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    xcb_key_press_event_t event {};
    event.response_type = XCB_KEY_PRESS;
    event.detail = 38;
    event.time = XCB_CURRENT_TIME;
    event.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    event.event = xcb_window_t(window.winId());
    event.child = XCB_NONE;
    event.same_screen = 1;
    xcb_send_event(connection, 0, event.event, XCB_EVENT_MASK_KEY_PRESS, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    if (!QTest::qWaitForWindowActive(&edit)) {
        std::printf("no active window\n");
        return 2;
    }
    QStringList order;
    QObject::connect(&edit, &QLineEdit::textEdited, [&] { order << QStringLiteral("key"); });
    const qv::ObjectHandle source = qv::ObjectHandle::create(QStringLiteral("QVTestServerA"), QStringLiteral("Source"));
    QTimer::singleShot(200, &edit, [&] { pressKey(edit); });
    {
        std::optional<qv::AutomationBus::InputDuringWaits> takingInput;
        if (app.arguments().contains(QStringLiteral("--take-input")))
            takingInput.emplace();
        source.call(QStringLiteral("Pause"), { 1500 });
    }
    order << QStringLiteral("returned");
    if (!QTest::qWaitFor([&] { return order.contains(QStringLiteral("key")); }, 5000))
        order << QStringLiteral("(no key)");
    std::printf("%s\n", qPrintable(order.join(u' ')));
    return 0;
}
