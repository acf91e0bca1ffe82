#include "TrayIcon.h"

#include "TestHome.h"

#include <QImage>
#include <QMenu>
#include <QSignalSpy>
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
    QSignalSpy spy(&tray, &TrayIcon::activated);
    EXPECT_TRUE(spy.isValid());
}
