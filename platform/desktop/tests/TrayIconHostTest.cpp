// The tray icon in a notification area: under a virtual X display, with a StatusNotifierItem host
// stand-in on the private bus that clicks the icon and its menu and reads back what it shows.
#include "platform/desktop/TrayIcon.h"

#include "tests/support/NotificationAreaHost.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using qv::TrayIcon;
using qv::test::NotificationAreaHost;

namespace {

// One colour throughout, so that a single pixel is enough to tell which image is shown.
QIcon solidIcon(QColor colour)
{
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(colour);
    return QIcon(QPixmap::fromImage(image));
}

// The host and the icon live for the whole binary: Qt decides once per process, when the first
// icon is created, whether a StatusNotifierItem host is there.
class TrayIconHostTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Created ahead of the icon, so that the host is already there when Qt looks for one.
        s_host = new NotificationAreaHost;
        s_menu = new QMenu;
        s_menu->setObjectName(QStringLiteral("mPopupSys"));
        // A "-" stands for a separator, and the ampersand marks the letter of the keyboard
        // shortcut.
        for (const char* caption : { "&About", "-", "&Start", "&Stop", "-", "&View", "&Hide", "-", "&Exit" }) {
            if (QLatin1String(caption) == QLatin1String("-"))
                s_menu->addSeparator();
            else
                s_menu->addAction(QString::fromLatin1(caption));
        }
        s_tray = new TrayIcon;
        // The images come before showState(), which refuses a state that has none.
        s_tray->setStateImage(QStringLiteral("Stopped"), solidIcon(Qt::red));
        s_tray->setStateImage(QStringLiteral("Running"), solidIcon(Qt::green));
        s_tray->showState(QStringLiteral("Stopped"));
        s_tray->setToolTip(QStringLiteral("Stowlet Stopped"));
        s_tray->setMenu(s_menu);
        // The icon is shown once for all tests, so the result is kept for the test that checks it.
        s_shown = s_tray->show();
    }
    static void TearDownTestSuite()
    {
        // The icon goes first, while the menu it was given and the host it registered with still
        // exist.
        delete s_tray;
        delete s_menu;
        delete s_host;
    }

    // The icon registers over the bus, which takes a while, so each test first waits until the
    // host knows it.
    void SetUp() override { ASSERT_TRUE(s_host->waitForItem()) << "the icon never registered with the host"; }

    // Looks an action up by its full text with the ampersand: "&View" finds it, "View" gives null.
    static QAction* action(const QString& caption)
    {
        for (QAction* action : s_menu->actions()) {
            if (action->text() == caption)
                return action;
        }
        return nullptr;
    }

    // For the 22 by 22 images used here this is the pixel at (11, 11).
    static QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

    // Static, because a new fixture object is made for each test while these live on through the
    // suite.
    static inline NotificationAreaHost* s_host = nullptr;
    static inline QMenu* s_menu = nullptr;
    static inline TrayIcon* s_tray = nullptr;
    static inline bool s_shown = false;
};

} // namespace

TEST_F(TrayIconHostTest, IconIsAvailableAndShown)
{
    EXPECT_TRUE(s_tray->isAvailable());
    EXPECT_TRUE(s_shown);
}

TEST_F(TrayIconHostTest, ClicksOnTheIconReachTheProgram)
{
    QSignalSpy spy(s_tray, &TrayIcon::activated);
    ASSERT_TRUE(s_host->click());
    ASSERT_TRUE(s_host->middleClick());
    ASSERT_TRUE(s_host->rightClick());
    // The clicks travel over the bus and arrive only while events are processed, so the test waits
    // for all three before reading them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 3; }));
    EXPECT_EQ(spy.at(0).at(0).value<TrayIcon::Activation>(), TrayIcon::Activation::Click);
    EXPECT_EQ(spy.at(1).at(0).value<TrayIcon::Activation>(), TrayIcon::Activation::MiddleClick);
    EXPECT_EQ(spy.at(2).at(0).value<TrayIcon::Activation>(), TrayIcon::Activation::ContextMenu);
}

TEST_F(TrayIconHostTest, MenuShowsTheItemsInOrder)
{
    QStringList shown;
    // The host's labels carry no ampersand: "&About" in the menu reads "About" here.
    for (const auto& entry : s_host->menu())
        shown.append(entry.type == QLatin1String("separator") ? QStringLiteral("-") : entry.label);
    EXPECT_EQ(shown, QStringList({ "About", "-", "Start", "Stop", "-", "View", "Hide", "-", "Exit" }));
}

TEST_F(TrayIconHostTest, MenuItemsReachTheProgram)
{
    QStringList triggered;
    const auto connection = QObject::connect(
        s_menu, &QMenu::triggered, s_menu, [&](QAction* action) { triggered.append(action->text()); });
    // The host clicks by the label it shows, without the ampersand.
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Stop")));
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Exit")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return triggered.size() >= 2; }));
    // The menu outlives this test, so the lambda must be cut off before the list it writes to is
    // gone.
    QObject::disconnect(connection);
    // The program's side still sees the action's own text, ampersand included.
    EXPECT_EQ(triggered, QStringList({ "&Stop", "&Exit" }));
}

TEST_F(TrayIconHostTest, ItemsSwitchedOffShowSo)
{
    action(QStringLiteral("&View"))->setVisible(false);
    action(QStringLiteral("&Start"))->setEnabled(false);
    // Asks the host for the menu on each call, so the polling below sees changes as they arrive.
    // An unknown label gives a default entry.
    auto entryOf = [](const QString& label) {
        for (const auto& entry : s_host->menu()) {
            if (entry.label == label)
                return entry;
        }
        return NotificationAreaHost::MenuEntry {};
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !entryOf(QStringLiteral("View")).visible; }));
    EXPECT_FALSE(entryOf(QStringLiteral("Start")).enabled);
    // An item left alone has to stay visible, so the change may not affect the whole menu.
    EXPECT_TRUE(entryOf(QStringLiteral("Hide")).visible);
    // The menu is shared by the suite, so both items are put back for the other tests.
    action(QStringLiteral("&View"))->setVisible(true);
    action(QStringLiteral("&Start"))->setEnabled(true);
}

TEST_F(TrayIconHostTest, ImageAndTipReadBackAsSet)
{
    // Relies on the state and tip set up for the suite and leaves the icon on Running, so a test
    // that expects Stopped would have to run before this one.
    EXPECT_EQ(s_tray->state(), QStringLiteral("Stopped"));
    EXPECT_EQ(centre(s_host->image()), QColor(Qt::red));
    EXPECT_EQ(s_host->toolTip(), QStringLiteral("Stowlet Stopped"));

    ASSERT_TRUE(s_tray->showState(QStringLiteral("Running")));
    s_tray->setToolTip(QStringLiteral("Stowlet Running"));
    // The new image reaches the host over the bus, so it is polled until the centre turns green.
    EXPECT_TRUE(QTest::qWaitFor([] { return centre(s_host->image()) == QColor(Qt::green); }));
    EXPECT_EQ(s_host->toolTip(), QStringLiteral("Stowlet Running"));

    // A state without an image changes nothing.
    EXPECT_FALSE(s_tray->showState(QStringLiteral("running")));
    // State names are case-sensitive: "running" has no image, so the refused call leaves both name
    // and image as they were.
    EXPECT_EQ(s_tray->state(), QStringLiteral("Running"));
    EXPECT_EQ(centre(s_host->image()), QColor(Qt::green));
}

// Runs last: it takes the host away and brings a new one, as a desktop panel that restarts does.
TEST_F(TrayIconHostTest, ZHostRestartIsReportedAndTheIconComesBack)
{
    QList<bool> reported;
    const auto connection = QObject::connect(
        s_tray, &TrayIcon::availableChanged, s_tray, [&](bool available) { reported.append(available); });
    delete s_host;
    // Null until the new host exists, so that the delete at the end of the suite does no harm if
    // the test stops in between.
    s_host = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported.contains(false); }));
    EXPECT_FALSE(s_tray->isAvailable());

    s_host = new NotificationAreaHost;
    // Only the last report has to be true; the list already holds the false from the host's
    // departure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported.endsWith(true); }));
    EXPECT_TRUE(s_tray->isAvailable());
    ASSERT_TRUE(s_host->waitForItem()) << "the icon did not register with the new host";
    // Compared with the icon's own tip and not a fixed text, since which tip is set depends on the
    // tests that ran before.
    EXPECT_EQ(s_host->toolTip(), s_tray->toolTip());
    // The icon lives on after this test, but the list the lambda fills does not.
    QObject::disconnect(connection);
}
