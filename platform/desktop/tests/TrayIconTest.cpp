#include "platform/desktop/TrayIcon.h"

#include "tests/support/TestHome.h"

#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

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

TEST(TrayIconTest, MenuAndToolTipAreAccepted)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Exit"));
    TrayIcon tray;
    tray.setMenu(&menu);
    tray.setToolTip(QStringLiteral("Stopped"));
}

TEST(TrayIconTest, ClicksArriveAsActivations)
{
    TrayIcon tray;
    QSignalSpy spy(&tray, &TrayIcon::activated);
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    Q_EMIT icon->activated(QSystemTrayIcon::DoubleClick);
    Q_EMIT icon->activated(QSystemTrayIcon::Context);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<TrayIcon::Activation>(), TrayIcon::Activation::DoubleClick);
    EXPECT_EQ(spy.at(1).at(0).value<TrayIcon::Activation>(), TrayIcon::Activation::ContextMenu);
}
