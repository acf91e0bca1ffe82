// The control panel program facing an engine that does not answer: the engine is stopped (SIGSTOP)
// while the panel runs. The panel's calls to it end by the call bound, its tray menu still opens, and
// Exit ends it; the engine ends by itself once it runs again. The real panel runs as its own process
// against the real engine and configuration store on the private bus, under Xvfb with a
// notification-area host that reads its tray icon and clicks its menu.
#include "controlpanel/tests/PanelProgramFixture.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/CallBound.h"
#include "platform/automation/RemoteObject.h"
#include "platform/desktop/AppFolders.h"
#include "tests/support/ClientProcess.h"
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
#include <functional>
#include <memory>
#include <vector>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMsecs = PanelProgramFixture::waitMsecs;
// How soon a call to the stopped engine ends at most.
const int callEndMsecs = CallBound::callMs() + 60000;

class PanelSilentEngineBusTest : public PanelProgramFixture
{
};

TEST_F(PanelSilentEngineBusTest, ExitEndsThePanelWhileItsEngineIsStopped)
{
    const uint engine = ScenarioEngine::pid();
    ASSERT_NE(engine, 0u);
    ::kill(pid_t(engine), SIGSTOP);
    const auto resume = qScopeGuard([engine] { ::kill(pid_t(engine), SIGCONT); });

    // The tray's Stop goes to the stopped engine; that call ends by its bound. Then the tray menu is
    // on offer again and its Exit ends the panel soon after, its engine still stopped.
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Stop")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failuresLogged("cmdStopStart_Click") > 0; }, callEndMsecs))
        << "the call to the stopped engine did not end";
    ASSERT_TRUE(QTest::qWaitFor([] { return menuOnOffer(); }, waitMsecs)) << "the tray menu is no longer on offer";
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Exit")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel.state() == QProcess::NotRunning; }, waitMsecs))
        << "the panel did not end after Exit";
    EXPECT_EQ(m_panel.exitStatus(), QProcess::NormalExit);

    // The engine was left to end by itself: once it runs again it answers and takes the Stop that
    // went to it (a run under way stops at its next item), and ends once its last client (this one)
    // lets go.
    ::kill(pid_t(engine), SIGCONT);
    StowletRef stowlet = EngineClient::stowlet();
    const QString owner = stowlet.handle().remote()->owner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AutomationBus::instance().isSilent(owner); }, waitMsecs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stowlet.Run(); }, waitMsecs)) << "the Stop never reached the engine";
}

// The panel started while its engine is slow to answer: the engine's Begin waits for listeners that
// stopped answering (the bounded wait for each), longer than the panel's call bound, which this test
// gives the panel program alone. The panel's Begin fails by its bound, yet the engine carries it out
// and its events bring the panel to its full start.
class PanelSlowEngineStartBusTest : public PanelProgramFixture
{
protected:
    static constexpr int stoppedListeners = 3;

    void SetUp() override
    {
        EngineBusFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(configure());
    }
};

TEST_F(PanelSlowEngineStartBusTest, APanelWhoseBeginRanOutItsBoundStartsFullyOnceTheEngineAnswers)
{
    std::vector<std::unique_ptr<ClientProcess>> listeners;
    for (int i = 0; i < stoppedListeners; ++i) {
        listeners.push_back(
            std::make_unique<ClientProcess>(QStringLiteral(QV_PANEL_EVENTS_CLIENT), QStringList {}, 30000));
        ASSERT_TRUE(listeners.back()->isReady());
        listeners.back()->signal(SIGSTOP);
    }
    const int panelBound = AutomationObject::informationalEventWait * stoppedListeners * 2 / 3;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QV_CALL_BOUND_MS"), QString::number(panelBound));
    ASSERT_NO_FATAL_FAILURE(startPanel(environment));

    ASSERT_NO_FATAL_FAILURE(waitForFullStart());
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("did not answer Begin within %1 ms").arg(panelBound)))
        << "the panel's Begin did not run out its bound";
    for (const auto& listener : listeners)
        listener->signal(SIGCONT);

    // Fully started, it follows the tray's Stop and Start.
    StowletRef engine = EngineClient::stowlet();
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Stop")));
    EXPECT_TRUE(trayShows(QStringLiteral("Stopped.ico")));
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Start")));
    EXPECT_TRUE(trayShows(QStringLiteral("Running.ico")));
}

// The tray menu while the engine is stopped (SIGSTOP), as a person opens it again and again: Exit is
// on offer at every look, and a notice at the menu's top says that the panel waits for the engine.
// A Stop or Start the engine has not answered is not shown as done: the icon keeps the engine's look
// and the notice says what waits, until the engine runs again and carries it out. Then, the engine
// stopped again, an Exit chosen while the panel's Stop waits for it ends the panel at once.
TEST_F(PanelSilentEngineBusTest, TheTrayMenuSaysThePanelWaitsAndExitEndsItWhileTheEngineIsStopped)
{
    const uint engine = ScenarioEngine::pid();
    ASSERT_NE(engine, 0u);
    auto resume = qScopeGuard([engine] { ::kill(pid_t(engine), SIGCONT); });
    // The notice: an entry shown that is none of the menu's items.
    const auto notice = [] {
        static const QStringList items { QStringLiteral("About"), QStringLiteral("Start"), QStringLiteral("Stop"),
            QStringLiteral("View"), QStringLiteral("Hide"), QStringLiteral("Exit") };
        for (const NotificationAreaHost::MenuEntry& entry : s_host->menu()) {
            if (entry.visible && entry.type.isEmpty() && !items.contains(entry.label))
                return entry.label;
        }
        return QString();
    };
    // Every look at the menu and the icon, until the condition holds: Exit on offer each time, the
    // notices and the icon's looks in the order shown.
    int looks = 0;
    int exitRefused = 0;
    QStringList notices;
    QStringList iconLooks;
    const auto lookUntil = [&](const std::function<bool()>& done, int msecs) {
        return QTest::qWaitFor(
            [&] {
                ++looks;
                if (!menuOffers(QStringLiteral("Exit")))
                    ++exitRefused;
                const QString now = notice();
                if (notices.isEmpty() || notices.last() != now)
                    notices << now;
                for (const QString& look : { QStringLiteral("Running.ico"), QStringLiteral("Stopped.ico") }) {
                    if (trayShows(look, 0) && (iconLooks.isEmpty() || iconLooks.last() != look))
                        iconLooks << look;
                }
                return done();
            },
            msecs);
    };
    const auto told = [](const QStringList& shown) { return shown.join(u'|').toStdString(); };
    const QString waitNotice = QStringLiteral("Waiting for the Stowlet engine to answer");
    const QString startNotice = QStringLiteral("Start asked: waiting for the Stowlet engine to answer");
    const QString stopNotice = QStringLiteral("Stop asked: waiting for the Stowlet engine to answer");

    // The engine stopped for heldMs at least: the tray's item waits on it, then runs out its bound.
    // Throughout, Exit is on offer, the notice says what waits and the icon keeps its look; then the
    // engine runs again and carries the change out, and the notice goes.
    const auto unanswered
        = [&](const QString& item, qint64 heldMs, const QString& kept, const QString& done, const QString& waits) {
              SCOPED_TRACE(item.toStdString());
              const int failures = failuresLogged("cmdStopStart_Click");
              looks = exitRefused = 0;
              notices.clear();
              iconLooks.clear();
              ::kill(pid_t(engine), SIGSTOP);
              QElapsedTimer stopped;
              stopped.start();
              ASSERT_TRUE(s_host->clickMenuItem(item));
              EXPECT_TRUE(lookUntil([&] { return failuresLogged("cmdStopStart_Click") > failures; }, callEndMsecs))
                  << "the call to the stopped engine did not end";
              EXPECT_TRUE(lookUntil([&] { return stopped.hasExpired(heldMs); }, callEndMsecs));
              EXPECT_EQ(exitRefused, 0) << "Exit was refused at " << exitRefused << " of " << looks << " looks";
              EXPECT_TRUE(notices.contains(waitNotice)) << told(notices);
              EXPECT_EQ(notices.last(), waits) << told(notices);
              EXPECT_EQ(iconLooks, QStringList { kept }) << "shown as done";
              ::kill(pid_t(engine), SIGCONT);
              EXPECT_TRUE(trayShows(done)) << "not carried out once the engine ran again";
              EXPECT_TRUE(QTest::qWaitFor([&] { return notice().isEmpty(); }, waitMsecs)) << notice().toStdString();
          };

    // Nothing waits yet: no notice.
    EXPECT_EQ(notice(), QString());
    // A Stop, the engine stopped for a minute; then a Start.
    unanswered(QStringLiteral("Stop"), 60000, QStringLiteral("Running.ico"), QStringLiteral("Stopped.ico"), stopNotice);
    ASSERT_TRUE(menuStaysOnOffer());
    unanswered(QStringLiteral("Start"), CallBound::callMs() + 2000, QStringLiteral("Stopped.ico"),
        QStringLiteral("Running.ico"), startNotice);

    // Stopped again: the tray's Stop waits on it, and Exit chosen meanwhile ends the panel well
    // before the call's bound, the engine still stopped.
    ASSERT_TRUE(menuStaysOnOffer());
    ::kill(pid_t(engine), SIGSTOP);
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Stop")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice() == waitNotice; }, 5000));
    EXPECT_TRUE(menuOffers(QStringLiteral("Exit")));
    QElapsedTimer sinceExit;
    sinceExit.start();
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Exit")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel.state() == QProcess::NotRunning; }, waitMsecs))
        << "the panel did not end after Exit";
    EXPECT_LT(sinceExit.elapsed(), CallBound::callMs() / 2) << "Exit waited for the engine";
    EXPECT_EQ(m_panel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_panel.exitCode(), 0);
    EXPECT_TRUE(s_log->hasLineContaining(
        QStringLiteral("StowletControl frmPopup.mPopExit_Click: Exit was chosen while the panel waited for the engine")));
}

} // namespace
