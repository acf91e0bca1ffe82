// The control panel's tray icon in a notification area: under a virtual X display, with a
// StatusNotifierItem host stand-in on the private bus that reads back the icon's image and tip and
// clicks the icon and its menu as a person at the desktop's panel would.
#include "controlpanel/shell/PanelTrayIcon.h"

#include "tests/support/NotificationAreaHost.h"
#include "tests/support/PrintQString.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace qv;
using qv::test::NotificationAreaHost;

namespace {

const QString s_iconFolder = QStringLiteral(QV_PANEL_ICON_DIR);

QImage argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The host and the icon live for the whole binary: Qt decides once per process, when the first
// icon is made, whether a StatusNotifierItem host is there.
class PanelTrayIconHostTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_host = new NotificationAreaHost;
        s_tray = new PanelTrayIcon(s_iconFolder, QIcon(), [] {
            if (const auto during = std::exchange(s_duringTipRead, nullptr))
                during();
            return s_tip;
        });
    }
    static void TearDownTestSuite()
    {
        delete s_tray;
        delete s_host;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_host->waitForItem()) << "the icon never registered with the host";
        s_tip = QStringLiteral("Orvane Stowlet archives");
        s_tray->setState(QStringLiteral("Stopped"));
    }

    // The image the host shows is the file's, drawn at the size the host got.
    static bool hostShows(const QString& file)
    {
        return QTest::qWaitFor([&] {
            const QImage shown = s_host->image();
            return !shown.isNull()
                && argb(shown) == argb(QIcon(QDir(s_iconFolder).filePath(file)).pixmap(shown.size()).toImage());
        });
    }

    static NotificationAreaHost::MenuEntry entry(const QString& label)
    {
        for (const auto& item : s_host->menu()) {
            if (item.label == label)
                return item;
        }
        return {};
    }

    // The menu's entries as the host shows them, a separator as "-".
    static QStringList shownItems()
    {
        QStringList shown;
        for (const auto& item : s_host->menu()) {
            if (item.visible)
                shown.append(item.type == QLatin1String("separator") ? QStringLiteral("-") : item.label);
        }
        return shown;
    }

    static inline NotificationAreaHost* s_host = nullptr;
    static inline PanelTrayIcon* s_tray = nullptr;
    static inline QString s_tip;
    // Run once inside the next reading of the tip, as an engine event the panel serves while the
    // tip's text comes from the configuration store.
    static inline std::function<void()> s_duringTipRead;
};

TEST_F(PanelTrayIconHostTest, EachStateShowsItsImage)
{
    EXPECT_TRUE(hostShows(QStringLiteral("Stopped.ico")));
    s_tray->setState(QStringLiteral("Running"));
    EXPECT_EQ(s_tray->state(), QStringLiteral("Running"));
    EXPECT_FALSE(s_tray->isAnimating());
    EXPECT_TRUE(hostShows(QStringLiteral("Running.ico")));
    // Another spelling is kept as the state's text but changes neither image nor clock.
    s_tray->setState(QStringLiteral("processing"));
    EXPECT_EQ(s_tray->state(), QStringLiteral("processing"));
    EXPECT_FALSE(s_tray->isAnimating());
    EXPECT_EQ(s_tray->shownImage(), QStringLiteral("Running.ico"));
    s_tray->setState(QStringLiteral("Stopped"));
    EXPECT_TRUE(hostShows(QStringLiteral("Stopped.ico")));
}

// One frame toggle serves both animations and is never reset: each change of state shows the
// frame after the last one shown, and the clock then alternates the frames.
TEST_F(PanelTrayIconHostTest, AnimationsAlternateTheirFramesOnOneToggle)
{
    s_tray->setState(QStringLiteral("Processing"));
    EXPECT_TRUE(s_tray->isAnimating());
    const QString first = s_tray->shownImage();
    ASSERT_TRUE(first.startsWith(QStringLiteral("Processing"))) << first.toStdString();
    EXPECT_TRUE(hostShows(first));
    QStringList frames { first };
    while (frames.size() < 4) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return s_tray->shownImage() != frames.last(); }));
        frames.append(s_tray->shownImage());
    }
    const QString other = first.endsWith(QStringLiteral("A.ico")) ? QStringLiteral("ProcessingB.ico")
                                                                  : QStringLiteral("ProcessingA.ico");
    EXPECT_EQ(frames, QStringList({ first, other, first, other }));

    // Processing again shows the next frame at once; Backingup goes on with the same toggle.
    s_tray->setState(QStringLiteral("Processing"));
    EXPECT_EQ(s_tray->shownImage(), first);
    s_tray->setState(QStringLiteral("Backingup"));
    const QString backingUp = s_tray->shownImage();
    EXPECT_EQ(backingUp, QStringLiteral("Backingup") + other.right(5));

    s_tray->setState(QStringLiteral("Running"));
    EXPECT_FALSE(s_tray->isAnimating());
    EXPECT_TRUE(hostShows(QStringLiteral("Running.ico")));
}

// A state set while the tip of another is read (the engine's stop heard during a run's look, say)
// is the newer one: the icon shows it, not the one whose tip was being read.
TEST_F(PanelTrayIconHostTest, AStateSetWhileTheTipOfAnotherIsReadWins)
{
    struct Case
    {
        QString asked;
        QString during;
        QString shows;
    };
    const Case cases[] = {
        { QStringLiteral("Running"), QStringLiteral("Stopped"), QStringLiteral("Stopped.ico") },
        { QStringLiteral("Processing"), QStringLiteral("Stopped"), QStringLiteral("Stopped.ico") },
        { QStringLiteral("Backingup"), QStringLiteral("Running"), QStringLiteral("Running.ico") },
        { QStringLiteral("Stopped"), QStringLiteral("Running"), QStringLiteral("Running.ico") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.toStdString() + " then " + c.during.toStdString());
        s_tray->setState(c.asked == QLatin1String("Stopped") ? QStringLiteral("Running") : QStringLiteral("Stopped"));
        s_duringTipRead = [&] { s_tray->setState(c.during); };
        s_tray->setState(c.asked);
        EXPECT_EQ(s_tray->state(), c.during);
        EXPECT_EQ(s_tray->shownImage(), c.shows);
        EXPECT_FALSE(s_tray->isAnimating());
        EXPECT_TRUE(hostShows(c.shows));
    }
}

TEST_F(PanelTrayIconHostTest, TheTipIsReadAtEveryImageChangeAndCutAt63Characters)
{
    s_tip = QStringLiteral("Orvane Stowlet ") + QString(70, QLatin1Char('x'));
    s_tray->setState(QStringLiteral("Running"));
    EXPECT_TRUE(QTest::qWaitFor([] { return s_host->toolTip() == s_tip.left(63); }));
    EXPECT_EQ(s_tray->toolTip().size(), 63);
    s_tip = QStringLiteral("Orvane Stowlet ");
    s_tray->setState(QStringLiteral("Stopped"));
    EXPECT_TRUE(QTest::qWaitFor([] { return s_host->toolTip() == QStringLiteral("Orvane Stowlet "); }));
}

TEST_F(PanelTrayIconHostTest, EveryMenuItemReachesItsEventAndItsEnablingFollowsTheOffer)
{
    EXPECT_EQ(shownItems(), QStringList({ "About", "-", "Start", "Stop", "-", "View", "Hide", "-", "Exit" }));

    QStringList reached;
    // Heard for this test only: the connections go with it.
    QObject listener;
    for (auto [signal, name] : std::initializer_list<std::pair<void (PanelTrayIcon::*)(), const char*>> {
             { &PanelTrayIcon::aboutChosen, "About" }, { &PanelTrayIcon::startStopChosen, "StartStop" },
             { &PanelTrayIcon::viewChosen, "View" }, { &PanelTrayIcon::hideChosen, "Hide" },
             { &PanelTrayIcon::exitChosen, "Exit" } })
        QObject::connect(s_tray, signal, &listener, [&reached, name] { reached.append(QString::fromLatin1(name)); });

    // Stopped and hidden: Start and View are on offer; Stop and Hide show greyed.
    s_tray->offerStart(true);
    s_tray->offerView(true);
    EXPECT_TRUE(QTest::qWaitFor([] { return !entry(QStringLiteral("Stop")).enabled; }));
    EXPECT_TRUE(entry(QStringLiteral("Start")).enabled);
    EXPECT_TRUE(entry(QStringLiteral("View")).enabled);
    EXPECT_FALSE(entry(QStringLiteral("Hide")).enabled);
    EXPECT_TRUE(entry(QStringLiteral("Stop")).visible);
    for (const char* label : { "About", "Start", "View", "Exit" })
        ASSERT_TRUE(s_host->clickMenuItem(QString::fromLatin1(label))) << label;
    EXPECT_TRUE(QTest::qWaitFor([&] { return reached.size() >= 4; }));

    // Running and shown: the other two of each pair.
    s_tray->offerStart(false);
    s_tray->offerView(false);
    EXPECT_TRUE(QTest::qWaitFor([] { return entry(QStringLiteral("Stop")).enabled; }));
    EXPECT_FALSE(entry(QStringLiteral("Start")).enabled);
    EXPECT_FALSE(entry(QStringLiteral("View")).enabled);
    EXPECT_TRUE(entry(QStringLiteral("Hide")).enabled);
    for (const char* label : { "Stop", "Hide" })
        ASSERT_TRUE(s_host->clickMenuItem(QString::fromLatin1(label))) << label;
    EXPECT_TRUE(QTest::qWaitFor([&] { return reached.size() >= 6; }));
    EXPECT_EQ(reached, QStringList({ "About", "StartStop", "View", "Exit", "StartStop", "Hide" }));

    // A click or a double click on the icon asks for View; a right click opens the menu only.
    reached.clear();
    ASSERT_TRUE(s_host->click());
    EXPECT_TRUE(QTest::qWaitFor([&] { return reached == QStringList({ "View" }); }));
    ASSERT_TRUE(s_host->rightClick());
    ASSERT_TRUE(s_host->middleClick());
    QTest::qWait(0);
    EXPECT_EQ(reached, QStringList({ "View" }));
}

// The notice at the menu's top shows while it is set, never on offer, and goes when it is cleared;
// Exit stays on offer while the panel refuses its other items.
TEST_F(PanelTrayIconHostTest, TheNoticeShowsAtTheTopWhileSetAndExitIsAlwaysOnOffer)
{
    const QString waiting = QStringLiteral("Waiting for the Stowlet engine to answer");
    s_tray->setNotice(waiting);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownItems().value(0) == waiting; }));
    EXPECT_FALSE(entry(waiting).enabled);
    EXPECT_EQ(s_tray->notice(), waiting);

    // A dialog in front: only Exit is on offer.
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitFor([] { return !entry(QStringLiteral("About")).enabled; }));
    EXPECT_TRUE(entry(QStringLiteral("Exit")).enabled);
    bool exitChosen = false;
    const QMetaObject::Connection chosen
        = QObject::connect(s_tray, &PanelTrayIcon::exitChosen, [&exitChosen] { exitChosen = true; });
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Exit")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return exitChosen; })) << "Exit was held while the dialog showed";
    QObject::disconnect(chosen);
    dialog.close();

    s_tray->setNotice({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownItems().value(0) == QStringLiteral("About"); }));
    EXPECT_EQ(s_tray->notice(), QString());
}

// With one image file missing, every state shows the window's icon.
TEST_F(PanelTrayIconHostTest, AMissingImageGivesEveryStateTheWindowsIcon)
{
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    PanelTrayIcon partial(QDir(s_iconFolder).filePath(QStringLiteral("no-such-folder")),
        QIcon(QPixmap::fromImage(red)), [] { return QString(); });
    for (const char* state : { "Stopped", "Running", "Processing", "Backingup" }) {
        partial.setState(QString::fromLatin1(state));
        EXPECT_EQ(partial.shownImage(), QStringLiteral("Window")) << state;
    }
}

// The tray menu as it opens, saved for review when QV_SCREENSHOT_DIR is set.
TEST_F(PanelTrayIconHostTest, ScreenshotOfTheTrayMenu)
{
    s_tray->offerStart(true);
    s_tray->offerView(true);
    QMenu* menu = s_tray->menu();
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        menu->grab().save(QDir(dir).filePath(QStringLiteral("panel-tray-menu.png")));
    EXPECT_EQ(menu->actions().size(), 10);
    menu->hide();
}

} // namespace
