// The control panel's main window on a desktop without a notification area, under a virtual X
// display against the real engine and configuration store on the private bus: with a window
// manager, a window put away on the taskbar and restored from there by the user comes back in a
// visible state and stays; on a bare display, where nothing minimizes it, the window stays usable,
// and a click there brings it forward only when the panel does not wait.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/shell/PanelTrayIcon.h"
#include "controlpanel/shell/PanelWait.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/automation/AutomationBus.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ReadyToType.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"
#include "tests/support/WindowManagerHost.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <xcb/xcb.h>

using namespace qv;
using qv::test::ScenarioEngine;
using qv::test::WindowManagerHost;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
const QString s_engineDir = QStringLiteral(QV_ENGINE_PROGRAM_DIR);

class PopupWindowTaskbarBusTest : public test::PanelBusFixture
{
protected:
    void SetUp() override
    {
        PanelBusFixture::SetUp();
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
        s_log->takeLines();
        MessageBox::takePrompts();
        MessageBox::clearAnswers();
        ModalDialog::clearAnswers();
    }

    // A first start: no "Hidden" setting, so the window starts hidden with the quick setup.
    void startFirstTime()
    {
        ASSERT_TRUE(ConfigClient::attach());
        ASSERT_EQ(ConfigClient::seedSection(QStringLiteral("Stowlet"), QStringLiteral("StowletBootConfig.xml"), s_engineDir),
            ConfigClient::SeedResult::Seeded);
        startPanel(s_programDir);
        ASSERT_FALSE(window()->trayIcon()->icon().isAvailable());
        ASSERT_EQ(window()->state(), PopupStates::UnconfiguredHidden);
    }

    // A start of a configured, running archive whose window was left hidden.
    void startRunningHidden()
    {
        test::ScenarioProfile::build(1);
        ASSERT_TRUE(test::configureRunningArchive(s_programDir, true));
        startPanel(s_programDir);
        ASSERT_EQ(window()->state(), PopupStates::RunningHidden);
    }

    void click(const char* name) const { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    // The quick setup's two folders typed in as a person would, the store folder made.
    // Types each folder over its box's text as a person does, once the window is active and the box
    // has the focus.
    void typeFolders() const
    {
        const QString stores = QDir(test::testHome()).filePath(QStringLiteral("stores"));
        QDir().mkpath(stores);
        for (const auto& [box, folder] : { std::pair { "txtStorePath", stores },
                 std::pair { "txtBackupPath", QDir(test::testHome()).filePath(QStringLiteral("backups")) } }) {
            auto* edit = control<QLineEdit>(box);
            ASSERT_TRUE(test::readyToType(*edit)) << box;
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, folder);
        }
    }
    static bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }
    static bool unexpectedEventLogged()
    {
        return std::any_of(s_log->lines().cbegin(), s_log->lines().cend(),
            [](const QString& line) { return line.contains(QStringLiteral("Unexpected Event")); });
    }

    // Put away on the taskbar by the window manager, then brought back from there as the user
    // does: the window comes back in the visible state of the same engine condition and stays
    // on the screen.
    void restoreFromTaskbar(PopupStates visible)
    {
        ASSERT_TRUE(waitFor([&] { return WindowManagerHost::isIconic(*window()); })) << "never put away";
        WindowManagerHost::restoreFromTaskbar(*window());
        EXPECT_TRUE(waitFor([&] { return window()->state() == visible; }));
        EXPECT_TRUE(waitFor([&] { return !WindowManagerHost::isIconic(*window()) && !window()->isMinimized(); }));
        // Not pushed back onto the taskbar afterwards.
        EXPECT_FALSE(QTest::qWaitFor([&] { return WindowManagerHost::isIconic(*window()) || window()->isMinimized(); }, 1500));
        EXPECT_EQ(window()->state(), visible);
        EXPECT_TRUE(window()->isVisible());
        EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Componants.StowletControl.Hidden")), QVariant(false));
    }

};

// A first start, Hide and Run Now each put the window away on the taskbar; each time the user
// brings it back from there, and it is the window they can work in.
TEST_F(PopupWindowTaskbarBusTest, ARestoreFromTheTaskbarIsView)
{
    WindowManagerHost windowManager;
    ASSERT_TRUE(windowManager.isRunning());
    startFirstTime();
    restoreFromTaskbar(PopupStates::UnconfiguredVisible);
    EXPECT_TRUE(control<QWidget>("picQuickSetup")->isVisible());

    // Cancel tells the user that the panel waits, and puts it away.
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdCancel");
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredHidden);
    restoreFromTaskbar(PopupStates::UnconfiguredVisible);

    // OK with Run Now: the engine runs and the window goes to the taskbar.
    typeFolders();
    ModalDialog::queueAnswer([](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdRunNow")), Qt::LeftButton);
    });
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdOK");
    EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
    ASSERT_TRUE(waitFor([&] { return window()->state() == PopupStates::RunningHidden; }));
    restoreFromTaskbar(PopupStates::RunningVisible);
    EXPECT_TRUE(control<QWidget>("tabControlOptions")->isVisible());

    click("cmdHide");
    EXPECT_EQ(window()->state(), PopupStates::RunningHidden);
    restoreFromTaskbar(PopupStates::RunningVisible);
    EXPECT_FALSE(unexpectedEventLogged()) << s_log->lines().join(QLatin1Char('\n')).toStdString();
}

// A window manager slow to take the window of a first start, which the panel shows and at once puts
// away: once it takes the window it reports it normal for a moment, and only then iconifies it as
// asked. That moment is no restore by the person: the window stays put away, and comes forward
// when the person brings it back from the taskbar.
TEST_F(PopupWindowTaskbarBusTest, TheWindowManagersFirstTakingIsNoRestore)
{
    WindowManagerHost windowManager(WindowManagerHost::Kind::SlowToTakeAWindow);
    ASSERT_TRUE(windowManager.isRunning());
    startFirstTime();
    ASSERT_TRUE(waitFor([&] { return WindowManagerHost::isIconic(*window()); })) << "never put away";
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredHidden);
    EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("Event: View"))) << s_log->lines().join(u'\n').toStdString();
    restoreFromTaskbar(PopupStates::UnconfiguredVisible);
    EXPECT_TRUE(control<QWidget>("picQuickSetup")->isVisible());
}

// Holds the panel, once, at the first notice of the window manager's it handles after the window
// manager put the window away while the panel still has it normal: the window is restored from the
// taskbar meanwhile, so the panel learns of the put away only after the restore.
class RestoreBeforeThePutAwayIsHeard : public QAbstractNativeEventFilter
{
public:
    explicit RestoreBeforeThePutAwayIsHeard(const QWidget& window)
        : m_window(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~RestoreBeforeThePutAwayIsHeard() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    RestoreBeforeThePutAwayIsHeard(const RestoreBeforeThePutAwayIsHeard&) = delete;
    RestoreBeforeThePutAwayIsHeard& operator=(const RestoreBeforeThePutAwayIsHeard&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (m_held || eventType != "xcb_generic_event_t" || m_window.isMinimized())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY
            || reinterpret_cast<const xcb_property_notify_event_t*>(event)->window != m_window.winId()
            || !WindowManagerHost::isIconic(m_window))
            return false;
        m_held = true;
        WindowManagerHost::restoreFromTaskbar(m_window);
        // Nothing of the display is handled meanwhile.
        const QDeadlineTimer bound(30000);
        while (WindowManagerHost::isIconic(m_window) && !bound.hasExpired())
            QThread::msleep(10);
        m_restored = !WindowManagerHost::isIconic(m_window);
        return false;
    }

    bool held() const { return m_held; }
    bool restored() const { return m_restored; }

private:
    const QWidget& m_window;
    bool m_held = false;
    bool m_restored = false;
};

// The window of a first start, which the window manager took as a normal window before it put it
// away, is restored from the taskbar while the panel lags: the panel hears of the put away only once
// the window is back, so the toolkit sees it normal throughout. It is the window the user can work
// in all the same, and stays on the screen.
TEST_F(PopupWindowTaskbarBusTest, ARestoreMadeBeforeThePanelHeardOfThePutAwayIsView)
{
    WindowManagerHost windowManager(WindowManagerHost::Kind::SlowToTakeAWindow);
    ASSERT_TRUE(windowManager.isRunning());
    startFirstTime();
    const RestoreBeforeThePutAwayIsHeard lag(*window());
    ASSERT_TRUE(waitFor([&] { return lag.held(); })) << "the window was never put away while the panel had it normal";
    ASSERT_TRUE(lag.restored()) << "the window manager did not restore the window";
    EXPECT_TRUE(waitFor([&] { return window()->state() == PopupStates::UnconfiguredVisible; }))
        << "the window stays in " << popupStateName(window()->state()).toStdString();
    EXPECT_FALSE(QTest::qWaitFor([&] { return WindowManagerHost::isIconic(*window()) || window()->isMinimized(); }, 1500));
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(control<QWidget>("picQuickSetup")->isVisible());
    EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Componants.StowletControl.Hidden")), QVariant(false));
}

// No window manager minimizes the window of a first start: it stays on the screen with the quick
// setup, and the user's OK there configures the engine as it would after a View.
TEST_F(PopupWindowTaskbarBusTest, OnABareDisplayTheQuickSetupsOkWorks)
{
    startFirstTime();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    typeFolders();
    // The predictive start closed by its close box: start later.
    ModalDialog::queueAnswer([](QDialog& dialog) { dialog.reject(); });
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdOK");
    EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(window()->engine().Configured());
    EXPECT_TRUE(control<QWidget>("tabControlOptions")->isVisible());
    EXPECT_FALSE(unexpectedEventLogged()) << s_log->lines().join(QLatin1Char('\n')).toStdString();
}

// On a bare display the window put away stays on the screen, and a click there is the user's at a
// window they see, which comes forward first. Not while the panel waits: a click that comes while
// the backup timer's call waits on an engine that does not answer is refused, and the window stays
// put away.
TEST_F(PopupWindowTaskbarBusTest, OnABareDisplayAClickInsideAWaitLeavesTheWindowPutAway)
{
    startRunningHidden();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    PopupStates stateInside = PopupStates::Unloaded;
    ASSERT_TRUE(actInsideTheBackupCheck(
        [&] {
            auto* tabs = control<QTabBar>("tabControlOptionsTabs");
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
            stateInside = window()->state();
        },
        10000));
    EXPECT_EQ(stateInside, PopupStates::RunningHidden);
    EXPECT_TRUE(QTest::qWaitFor([] { return !PanelWait::isWaiting(); }, 60000));
    EXPECT_EQ(window()->state(), PopupStates::RunningHidden);
}

} // namespace
