// The control panel's close box while its engine is stopped (SIGSTOP): the panel's call to the
// engine ends by the call bound, and the close box, pressed through the X display as the window
// manager reports it, ends the panel. The whole panel runs in this process against the real engine
// and store on the private bus, under Xvfb.
#include "controlpanel/ControlStartup.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/CallBound.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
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
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
        MessageBox::clearAnswers();
        ASSERT_TRUE(configureRunningArchive(s_programDir, false));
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

    // A person presses Stop, which asks the stopped engine whether it runs, then the close box.
    ASSERT_TRUE(DisplayInput::click(*stopStart));
    QTest::qWait(100);
    ASSERT_TRUE(DisplayInput::pressCloseBox(*window()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_unloaded->count() > 0 || heldTooLong; }, closeMsecs * 2));
    EXPECT_FALSE(heldTooLong) << "the close box did not end the panel while its engine was stopped";
    EXPECT_GT(m_unloaded->count(), 0);
}

} // namespace
