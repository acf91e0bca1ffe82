// The control panel program stopped for longer than the engine's bounded wait on its events, then
// resumed: it follows the engine again. The real panel runs as its own process against the real
// engine and configuration store on the private bus, under Xvfb with a notification-area host that
// reads its tray icon and clicks its menu; this process stops and resumes it with signals and, as
// another client of the engine, starts and stops archiving and asks a purge question. A panel that no
// longer hears the engine at all still ends by Exit.
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelProgramFixture.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorEvents.h"
#include "interfaces/MonitorRef.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/EventSink.h"
#include "platform/desktop/AppFolders.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/BusMonitor.h"
#include "tests/support/BusServices.h"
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
using qv::test::setServerEnvironment;

namespace {

constexpr int waitMsecs = PanelProgramFixture::waitMsecs;
// How long the panel stays stopped: longer than the engine waits for it.
constexpr int stallMsecs = AutomationObject::informationalEventWait * 3 / 2;
// The purge notice's countdown, short so that the question answers itself soon.
constexpr int noticeMsecs = 1500;

class PanelResumeBusTest : public PanelProgramFixture
{
protected:
    void configurePanel(const ConfigEntryRef& root) override
    {
        root.SetContent(noticeMsecs, QStringLiteral("Componants.StowletControl.Strings.Timeout"));
    }

    // Asks the panel a purge question for a new agent and leaves it unanswered: the notice's
    // countdown keeps the items and writes the option it preselects ("ask next time") to the agent.
    // Without the panel the engine takes no answer as no consent and the agent keeps its setting.
    // Should the question hang, the panel is ended, which the engine takes as no answer.
    void askAPurgeQuestionLeftUnanswered(StowletRef& engine)
    {
        const AgentRef agent = engine.History().CreateAgent(QStringLiteral("Received Emails"));
        ASSERT_FALSE(agent.isNull());
        agent.SetPurgeNotify(slPurgeNotify::PNDontAsk);
        PurgeNotifyDetails details;
        details.ItemCount = 3;
        details.ItemType = QStringLiteral("Mail");
        details.Folder = QStringLiteral("\\\\Mailbox\\Inbox");
        details.AgentName = agent.Name();
        auto watchdog = std::make_unique<QObject>();
        QTimer::singleShot(waitMsecs, watchdog.get(), [&] { m_panel.kill(); });
        EXPECT_EQ(
            engine.Notify(SLNotifyType::NTPurgeWarning, details.toVariant()), slPurgeNotifyResult::PRDontContinue);
        watchdog.reset();
        EXPECT_EQ(agent.PurgeNotify(), slPurgeNotify::PNAsk) << "the purge question never reached the panel";
    }
};

TEST_F(PanelResumeBusTest, APanelStoppedLongerThanTheBoundedWaitFollowsTheEngineOnceResumed)
{
    StowletRef engine = EngineClient::stowlet();

    // The panel stops answering while another client stops archiving: the engine waits for it no
    // longer than its bounded wait, and the panel stays stopped a while longer.
    QElapsedTimer stalled;
    stalled.start();
    signalPanel(SIGSTOP);
    engine.SetRun(false);
    QTest::qWait(int(std::max<qint64>(0, stallMsecs - stalled.elapsed())));
    signalPanel(SIGCONT);
    EXPECT_TRUE(trayShows(QStringLiteral("Stopped.ico"))) << "the resumed panel missed the stop";

    // Resumed, it follows every start and stop again.
    engine.SetRun(true);
    EXPECT_TRUE(trayShows(QStringLiteral("Running.ico"))) << "the resumed panel no longer follows a start";
    engine.SetRun(false);
    EXPECT_TRUE(trayShows(QStringLiteral("Stopped.ico"))) << "the resumed panel no longer follows a stop";

    // A purge question reaches it: the notice shows and its countdown answers.
    askAPurgeQuestionLeftUnanswered(engine);

    // Exit from the tray ends the panel: the engine's "Shutdown" reaches it.
    ASSERT_EQ(m_panel.state(), QProcess::Running);
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Exit")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel.state() == QProcess::NotRunning; }, waitMsecs))
        << "the panel did not end after Exit";
    EXPECT_EQ(m_panel.exitStatus(), QProcess::NormalExit);
}

// An Exit that the engine accepts, whose "Shutdown" never reaches the panel (every listener of the
// engine's root disconnected behind the panel's back, as when its advising again failed), ends the
// panel all the same, once a run would have stopped.
TEST_F(PanelResumeBusTest, AnExitWhoseShutdownIsNeverHeardEndsThePanel)
{
    const ObjectHandle root = EngineClient::stowlet().handle();
    const auto own = EventSink::make([](const QString&, QVariantList&) {});
    const int ownCookie = root.advise(own->handle());
    for (int cookie = 1; cookie <= ownCookie; ++cookie)
        root.unadvise(cookie);

    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Exit")));
    constexpr int endMsecs = PopupWindow::shutdownHeardWithinMs + 2 * waitMsecs;
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel.state() == QProcess::NotRunning; }, endMsecs))
        << "the panel did not end after Exit";
    EXPECT_EQ(m_panel.exitStatus(), QProcess::NormalExit);
}

// The same panel and engine, the engine started with a backlog bound of a few seconds in place of
// its minute, so that a panel stopped for a long time is shown without the wait.
class PanelDroppedBusTest : public PanelResumeBusTest
{
protected:
    static constexpr int backlogSeconds = 2;

    void SetUp() override
    {
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QString::number(backlogSeconds) } });
        PanelResumeBusTest::SetUp();
    }
    void TearDown() override
    {
        PanelResumeBusTest::TearDown();
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QString() } });
    }
};

// A panel stopped past the engine's bound (its minute, here a few seconds) is dropped by the engine,
// which holds nothing more for it. Resumed, the panel learns it, advises again, shows the engine's
// state as it is now and follows it again.
TEST_F(PanelDroppedBusTest, APanelDroppedByTheEngineAdvisesAgainAndFollowsItOnceResumed)
{
    StowletRef engine = EngineClient::stowlet();
    BusMonitor dropped(QStringLiteral("Dropped"));
    ASSERT_TRUE(dropped.isReady());

    // Stopped, the panel misses a stop (the event on its way when the engine gives up waiting) and
    // the start after it.
    const auto stateEvents = [] {
        QStringList events;
        for (const QString& line : s_log->lines()) {
            if (line.contains(QStringLiteral("frmPopup.StateMonitor")))
                events.append(line.section(QStringLiteral("Event: "), 1));
        }
        return events;
    };
    const qsizetype before = stateEvents().size();
    signalPanel(SIGSTOP);
    engine.SetRun(false);
    engine.SetRun(true);
    EXPECT_TRUE(dropped.waitFor("member=Dropped")) << "the engine kept the stopped panel";
    signalPanel(SIGCONT);
    // Advised again, it reads that the engine runs (the start it missed was let go of).
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList events = stateEvents().mid(before);
            return !events.isEmpty() && events.last().startsWith(QStringLiteral("Run"));
        },
        waitMsecs))
        << "the resumed panel's states: " << stateEvents().mid(before).join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(trayShows(QStringLiteral("Running.ico"))) << "the resumed panel does not show the engine running";

    engine.SetRun(false);
    EXPECT_TRUE(trayShows(QStringLiteral("Stopped.ico"))) << "the resumed panel no longer follows a stop";
    engine.SetRun(true);
    EXPECT_TRUE(trayShows(QStringLiteral("Running.ico"))) << "the resumed panel no longer follows a start";

    // A purge question reaches it again.
    askAPurgeQuestionLeftUnanswered(engine);

    // Exit from the tray ends the panel.
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Exit")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel.state() == QProcess::NotRunning; }, waitMsecs))
        << "the panel did not end after Exit";
}

// A panel stopped while the engine files, and kept stopped long past the engine's bound (in the
// field ten minutes past its minute; here ten times its few seconds): the filing ends meanwhile and
// the engine drops the panel. Resumed, the panel shows the engine as it is now, and the tray's Stop
// and Start work and show again.
TEST_F(PanelDroppedBusTest, APanelStoppedDuringAFilingPastTheBoundFollowsStopAndStartOnceResumed)
{
    StowletRef engine = EngineClient::stowlet();
    BusMonitor dropped(QStringLiteral("Dropped"));
    ASSERT_TRUE(dropped.isReady());
    // At "On" the monitor reports the passes of a run, among them the filing's start.
    engine.SetLogging(QStringLiteral("On"));

    // This process hears the filing start (after the panel, which advised first) and stops the
    // panel there.
    QElapsedTimer stalled;
    MonitorEvents progress;
    progress.onProcessingStatus = [&](osProcessingEvents event) {
        if (event != osProcessingEvents::osFilingStarted || stalled.isValid())
            return;
        stalled.start();
        signalPanel(SIGSTOP);
    };
    progress.connect(engine.Monitor());

    // An agent over the inbox, whose items the engine's next tick files.
    const QString inbox = ScenarioProfile::defaultFolderPaths({ outlook::NameSpace::FolderInbox })
                              .value(outlook::NameSpace::FolderInbox);
    const AgentRef agent = engine.History().CreateAgent(QStringLiteral("Received Emails"));
    ASSERT_FALSE(agent.isNull());
    agent.SetPurgeDisabled(true);
    agent.AddFolder(inbox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled.isValid(); }, waitMsecs)) << "no filing started";

    // The filing ends without the panel, which the engine drops; the panel stays stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return agent.LastFile().days > 0 && !engine.Monitor().Processing(); }, waitMsecs))
        << "the filing did not end";
    EXPECT_TRUE(dropped.waitFor("member=Dropped")) << "the engine kept the stopped panel";
    progress.disconnect();
    QTest::qWait(int(std::max<qint64>(0, backlogSeconds * 10000 - stalled.elapsed())));
    signalPanel(SIGCONT);

    // Resumed, it shows the engine running, no filing under way.
    EXPECT_TRUE(trayShows(QStringLiteral("Running.ico"))) << "the resumed panel does not show the engine as it is";
    // The tray's Stop and Start reach the engine and show.
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Stop")));
    EXPECT_TRUE(trayShows(QStringLiteral("Stopped.ico"))) << "the resumed panel's Stop does not show";
    EXPECT_FALSE(engine.Run());
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Start")));
    EXPECT_TRUE(trayShows(QStringLiteral("Running.ico"))) << "the resumed panel's Start does not show";
    EXPECT_TRUE(engine.Run());
}

// A panel dropped by the engine (it got the engine's stop and missed the start after it) advises
// again, and another client's stop reaches the engine right behind that advice (the engine held
// meanwhile), so that the panel hears the stop around its reading of the engine's state again. The
// panel shows the engine stopped, follows it on, and its state machine is given no event that its
// state does not expect.
TEST_F(PanelDroppedBusTest, APanelAdvisedAgainWhileRunChangesFollowsTheNewestRunAndExpectsEveryEvent)
{
    StowletRef engine = EngineClient::stowlet();
    BusMonitor dropped(QStringLiteral("Dropped"));
    BusMonitor advised(QStringLiteral("Advise"));
    ASSERT_TRUE(dropped.isReady());
    ASSERT_TRUE(advised.isReady());
    s_log->takeLines();
    signalPanel(SIGSTOP);
    engine.SetRun(false);
    engine.SetRun(true);
    EXPECT_TRUE(dropped.waitFor("member=Dropped")) << "the engine kept the stopped panel";

    signalPanel(SIGCONT);
    ASSERT_TRUE(advised.waitFor("member=Advise")) << "the resumed panel did not advise again";
    const uint enginePid = ScenarioEngine::pid();
    ASSERT_NE(enginePid, 0u);
    ::kill(pid_t(enginePid), SIGSTOP);
    const auto resume = qScopeGuard([enginePid] { ::kill(pid_t(enginePid), SIGCONT); });
    engine.handle().post(QStringLiteral("put_Run"), { false });
    ::kill(pid_t(enginePid), SIGCONT);

    EXPECT_TRUE(trayShows(QStringLiteral("Stopped.ico"))) << "the panel does not show the engine's newest Run";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine.Run(); }, waitMsecs));
    // Followed to the end: a start raised now shows.
    engine.SetRun(true);
    EXPECT_TRUE(trayShows(QStringLiteral("Running.ico"))) << "the panel no longer follows a start";
    QStringList unexpected;
    for (const QString& line : s_log->lines()) {
        if (line.contains(QStringLiteral("Unexpected Event")))
            unexpected << line;
    }
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
}

} // namespace
