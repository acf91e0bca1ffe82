// The tray icon on a virtual X display whose desktop has no notification area at first: neither
// an XEmbed tray nor a StatusNotifierItem host on the private bus. The tests run in order: the
// host comes in the last one.
#include "platform/desktop/TrayIcon.h"

#include "platform/desktop/NotificationArea.h"
#include "tests/support/NotificationAreaHost.h"
#include "tests/support/TestHome.h"

#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using qv::TrayIcon;

TEST(TrayIconTest, IconFileMustHoldAnImage)
{
    TrayIcon tray;
    EXPECT_FALSE(tray.setIconFile(QStringLiteral("/nonexistent/Stopped.ico")));
    const QString path = qv::test::testHome() + QStringLiteral("/Running.png");
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(path));
    EXPECT_TRUE(tray.setIconFile(path));
}

TEST(TrayIconTest, NoNotificationAreaIsReported)
{
    EXPECT_FALSE(qv::NotificationArea::hasStatusNotifierHost());
    EXPECT_FALSE(qv::NotificationArea::hasXEmbedTray());
    TrayIcon tray;
    QSignalSpy unavailable(&tray, &TrayIcon::unavailable);
    EXPECT_FALSE(tray.isAvailable());
    EXPECT_FALSE(tray.show());
    EXPECT_EQ(unavailable.count(), 1);
    EXPECT_TRUE(tray.isVisible()) << "it is meant to show, and will when a notification area comes";
}

// An XEmbed tray manager owns the selection _NET_SYSTEM_TRAY_S0 of its screen. This one only
// takes the selection; no Qt icon is made here, since that would settle Qt on XEmbed.
TEST(TrayIconTest, XEmbedTrayManagerIsSeen)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t manager = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, manager, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    static const char name[] = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_set_selection_owner(connection, manager, atom->atom, XCB_CURRENT_TIME);
    xcb_flush(connection);
    EXPECT_TRUE(QTest::qWaitFor([] { return qv::NotificationArea::hasXEmbedTray(); }));
    EXPECT_TRUE(qv::NotificationArea::isAvailable());

    xcb_destroy_window(connection, manager); // gives the selection up
    xcb_flush(connection);
    EXPECT_TRUE(QTest::qWaitFor([] { return !qv::NotificationArea::hasXEmbedTray(); }));
    free(atom);
    xcb_disconnect(connection);
}

// Qt settles once per process between StatusNotifierItem and XEmbed; an icon shown before the
// desktop's panel was up must still reach the panel when it comes.
TEST(TrayIconTest, IconShownBeforeTheHostComesReachesIt)
{
    QMenu menu;
    menu.addAction(QStringLiteral("&Exit"));
    TrayIcon tray;
    QImage red(22, 22, QImage::Format_ARGB32);
    red.fill(Qt::red);
    tray.setStateImage(QStringLiteral("Stopped"), QIcon(QPixmap::fromImage(red)));
    tray.showState(QStringLiteral("Stopped"));
    tray.setToolTip(QStringLiteral("Stowlet Stopped"));
    tray.setMenu(&menu);
    QList<bool> reported;
    QObject::connect(&tray, &TrayIcon::availableChanged, &tray, [&](bool available) { reported.append(available); });
    EXPECT_FALSE(tray.show());
    EXPECT_EQ(tray.findChild<QSystemTrayIcon*>(), nullptr) << "Qt was asked before there was a host";

    qv::test::NotificationAreaHost host;
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported == QList<bool> { true }; }));
    EXPECT_TRUE(tray.isAvailable());
    ASSERT_TRUE(host.waitForItem()) << "the icon never registered with the host";
    EXPECT_EQ(host.toolTip(), QStringLiteral("Stowlet Stopped"));
    const QImage image = host.image();
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red));
    ASSERT_EQ(host.menu().size(), 1);
    EXPECT_EQ(host.menu().first().label, QStringLiteral("Exit"));
}
