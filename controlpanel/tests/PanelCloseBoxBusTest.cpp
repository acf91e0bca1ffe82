// The control panel while its engine is stopped (SIGSTOP): the panel's call to the engine ends by
// the call bound, and the close box, pressed through the X display as the window manager reports it,
// ends the panel; a Stop and a logging level asked meanwhile reach the engine once it runs again. The
// whole panel runs in this process against the real engine and store on the private bus, under Xvfb.
#include "controlpanel/ControlStartup.h"
#include "controlpanel/infotabs/LogTab.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigEntryRef.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/CallBound.h"
#include "platform/automation/RemoteObject.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace qv;
using namespace qv::test;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
// How soon the close box ends the panel at most, after a call that waits out its bound.
const int closeMsecs = CallBound::callMs() + 60000;

class PanelCloseBoxBusTest : public PanelBusFixture
{
protected:
    static void SetUpTestSuite()
    {
        EngineBusFixture::SetUpTestSuite();
        ScenarioProfile::build(2);
    }

    void SetUp() override
    {
        PanelBusFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(configureFresh(s_programDir));
        startPanel(s_programDir);
        ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
    }
};

TEST_F(PanelCloseBoxBusTest, TheCloseBoxEndsThePanelWhileItsEngineIsStopped)
{
    auto* stopStart = window()->findChild<QPushButton*>(QStringLiteral("cmdStopStart"));
    ASSERT_NE(stopStart, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    const uint engine = ScenarioEngine::pid();
    ASSERT_NE(engine, 0u);
    ::kill(pid_t(engine), SIGSTOP);
    const auto resume = qScopeGuard([engine] { ::kill(pid_t(engine), SIGCONT); });
    // Should the panel wait on the engine for good, the engine runs again after that time.
    QObject watchdog;
    bool heldTooLong = false;
    QTimer::singleShot(closeMsecs, &watchdog, [&] {
        heldTooLong = true;
        ::kill(pid_t(engine), SIGCONT);
    });

    // A person presses Stop, which waits on the stopped engine, then the close box.
    ASSERT_TRUE(DisplayInput::click(*stopStart));
    QTest::qWait(100);
    ASSERT_TRUE(DisplayInput::pressCloseBox(*window()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_unloaded->count() > 0 || heldTooLong; }, closeMsecs * 2));
    EXPECT_FALSE(heldTooLong) << "the close box did not end the panel while its engine was stopped";
    ASSERT_GT(m_unloaded->count(), 0);
    // What still comes for the ended window (a second start's View, say) finds it ending and runs
    // nothing: the window has let go of its engine and configuration.
    EXPECT_TRUE(window()->isUnloadRequested());
    s_log->takeLines();
    EXPECT_NO_THROW(window()->Visible(PopupEvents::View));
    EXPECT_EQ(s_log->takeLines(), QStringList());
}

// The engine stopped, a person picks the Activity Log's "On": the engine does not answer within the
// bound and is silent from then on. Stop and then "Verbose", asked next, fail at once unsent and are
// kept. Either the engine runs again while the panel runs: it gets the Stop and the newest level, and
// the window shows what the engine has (stopped, "Verbose", its monitor bound). Or the person exits
// first: the panel ends, and the engine, once it runs again, has the Stop and the level all the same.
class PanelKeptChangesBusTest : public PanelCloseBoxBusTest, public ::testing::WithParamInterface<bool>
{
protected:
    QRadioButton* option(const char* name) const
    {
        return window()->findChild<QRadioButton*>(QString::fromLatin1(name));
    }
};

TEST_P(PanelKeptChangesBusTest, AStopAndALevelAskedOfAStoppedEngineReachIt)
{
    const bool exitFirst = GetParam();
    window()->selectTab(int(PopupWindow::tabKeys.indexOf(QStringLiteral("Log"))));
    auto* stopStart = window()->findChild<QPushButton*>(QStringLiteral("cmdStopStart"));
    auto* logTab = dynamic_cast<LogTab*>(window()->tab(QStringLiteral("Log")));
    ASSERT_TRUE(stopStart && logTab && option("optLoOn") && option("optLoVerbose"));
    ASSERT_TRUE(option("optLoOff")->isChecked());
    StowletRef engine = window()->engine();
    const QString engineProcess = engine.handle().remote()->owner();
    const uint enginePid = ScenarioEngine::pid();
    ASSERT_NE(enginePid, 0u);
    ::kill(pid_t(enginePid), SIGSTOP);
    const auto resume = qScopeGuard([enginePid] { ::kill(pid_t(enginePid), SIGCONT); });

    option("optLoOn")->click();
    ASSERT_TRUE(AutomationBus::instance().isSilent(engineProcess));
    stopStart->click();
    option("optLoVerbose")->click();
    if (exitFirst) {
        window()->Visible(PopupEvents::Exit);
        ASSERT_TRUE(waitUnloaded()) << "Exit did not end the panel";
        // Held here, the configuration outlasts the engine, to be read once the engine has ended.
        ASSERT_TRUE(ConfigClient::attach().isAttached());
    }
    ::kill(pid_t(enginePid), SIGCONT);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !AutomationBus::instance().isSilent(engineProcess); }, closeMsecs));
    if (exitFirst) {
        // With the panel gone the engine ends once it has done what it was sent; what it stored is
        // what it had.
        engine = {};
        ASSERT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, closeMsecs)) << "the engine did not end";
        // The panel let go of the changes on their way as it ended: the engine answering again
        // made it read nothing.
        EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("StowletControl frmPopup.LoadLog"))) << s_log->lines().join(u'\n').toStdString();
        const ConfigEntryRef config = ConfigClient::root();
        EXPECT_FALSE(config.GetContent(QStringLiteral("Componants.Stowlet.Run")).toBool()) << "the Stop was lost";
        EXPECT_EQ(config.GetContent(QStringLiteral("Componants.Stowlet.Logging")).toString(), QStringLiteral("Verbose"));
        return;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return window()->state() == PopupStates::ConfiguredVisible; }, closeMsecs))
        << "the window does not show the engine stopped";
    EXPECT_FALSE(engine.Run());
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.Logging() == QLatin1String("Verbose"); }, closeMsecs))
        << "the engine's level: " << engine.Logging().toStdString();
    EXPECT_TRUE(option("optLoVerbose")->isChecked());
    EXPECT_TRUE(logTab->isMonitorBound());
}

INSTANTIATE_TEST_SUITE_P(ResumedOrExited, PanelKeptChangesBusTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) {
        return std::string(info.param ? "AfterThePanelHasEnded" : "WhileThePanelRuns");
    });

} // namespace
