// The control panel program facing an engine that does not answer: the engine is stopped (SIGSTOP)
// while the panel runs. The panel's calls to it end by the call bound (shortened for every process of
// the bus, see CMakeLists.txt), its tray menu still opens, and Exit ends it; the engine ends by
// itself once it runs again. The real panel runs as its own process against the real engine and
// configuration store on the private bus, under Xvfb with a notification-area host that reads its
// tray icon and clicks its menu.
#include "controlpanel/tests/PanelProgramFixture.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/CallBound.h"
#include "platform/automation/RemoteObject.h"
#include "platform/desktop/AppFolders.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMsecs = PanelProgramFixture::waitMsecs;
// How soon Exit ends the panel at most.
constexpr int exitMsecs = 60000;

class PanelSilentEngineBusTest : public PanelProgramFixture
{
};

TEST_F(PanelSilentEngineBusTest, ExitEndsThePanelWhileItsEngineIsStopped)
{
    ASSERT_EQ(CallBound::callMs(), 10000) << "the test runs with its bound shortened";
    const uint engine = ScenarioEngine::pid();
    ASSERT_NE(engine, 0u);
    ::kill(pid_t(engine), SIGSTOP);
    const auto resume = qScopeGuard([engine] { ::kill(pid_t(engine), SIGCONT); });

    // The tray's Stop asks the stopped engine whether it runs; that call ends by its bound. Then the
    // tray menu opens again and its Exit ends the panel within a minute, its engine still stopped.
    QElapsedTimer exiting;
    exiting.start();
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Stop")));
    EXPECT_TRUE(QTest::qWaitFor([] { return s_host->clickMenuItem(QStringLiteral("Exit")); }, exitMsecs))
        << "the tray menu no longer opens";
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel.state() == QProcess::NotRunning; },
        int(std::max<qint64>(1, exitMsecs - exiting.elapsed()))))
        << "the panel did not end after Exit";
    EXPECT_EQ(m_panel.exitStatus(), QProcess::NormalExit);

    // The engine was left to end by itself: once it runs again it answers, and ends once its last
    // client (this one) lets go.
    ::kill(pid_t(engine), SIGCONT);
    StowletRef stowlet = EngineClient::stowlet();
    const QString owner = stowlet.handle().remote()->owner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AutomationBus::instance().isSilent(owner); }, waitMsecs));
    EXPECT_TRUE(stowlet.Run());
}

} // namespace
