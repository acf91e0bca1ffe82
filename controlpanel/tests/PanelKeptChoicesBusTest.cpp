// The control panel while its engine is stopped (SIGSTOP): a person clicks Stop/Start and the
// Activity Log's levels in some order, the engine runs again, and the engine and the window end on
// the last run state and the last level the person chose. The whole panel runs in this process
// against the real engine and store on the private bus, under Xvfb, with the call bound shortened:
// a read of the stopped engine waits it out, and the engine counts as silent from then on.
#include "controlpanel/infotabs/LogTab.h"
#include "controlpanel/shell/PanelTrayIcon.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/RemoteObject.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/BusServices.h"
#include "tests/support/OtherBusClient.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
const int waitMsecs = 60000;

class PanelKeptChoicesBusTest : public PanelBusFixture
{
protected:
    static void SetUpTestSuite()
    {
        EngineBusFixture::SetUpTestSuite();
        ScenarioProfile::build(2);
    }

    // The panel on screen over an archive that is set up, its engine running or not, the Log tab shown.
    void startPanel(bool running)
    {
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
        MessageBox::clearAnswers();
        ASSERT_TRUE(configureRunningArchive(s_programDir, false));
        ConfigClient::root().SetContent(running, QStringLiteral("Componants.Stowlet.Run"));
        PanelBusFixture::startPanel(s_programDir);
        ASSERT_EQ(window()->state(), running ? PopupStates::RunningVisible : PopupStates::ConfiguredVisible);
        window()->selectTab(int(PopupWindow::tabKeys.indexOf(QStringLiteral("Log"))));
        // Read now: a read while the clicks are made would serve what is queued for the panel.
        for (const QString& action : { QStringLiteral("Start"), QStringLiteral("Stop") })
            m_captions.insert(action, caption(action));
    }

    void endPanel()
    {
        exitPanel();
        m_startup.reset();
        expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig" }, 30000);
    }

    QRadioButton* option(const QString& level) const
    {
        return window()->findChild<QRadioButton*>(QStringLiteral("optLo") + level);
    }
    static uint servicePid(const QString& service)
    {
        return QDBusConnection::sessionBus().interface()->servicePid(service).value();
    }
    QPushButton* stopStart() const { return window()->findChild<QPushButton*>(QStringLiteral("cmdStopStart")); }
    static QString caption(const QString& action)
    {
        return ConfigClient::root()
            .GetContent(QStringLiteral("Componants.StowletControl.Strings.ControlPanel.cmdStopStart.") + action)
            .toString();
    }

    // A person's click: "Start" or "Stop" on the button, which offers what the person asks next, or
    // a level on the Log tab.
    void click(const QString& step) const
    {
        if (step == QLatin1String("Start") || step == QLatin1String("Stop")) {
            ASSERT_EQ(stopStart()->text(), m_captions.value(step)) << step.toStdString();
            QTest::mouseClick(stopStart(), Qt::LeftButton);
        } else {
            option(step)->click();
        }
    }

    // The engine, the window (its state, level option, monitor binding, Start/Stop caption and backup
    // timer) and the tray all show the run state and level the test expects.
    void expectEndedOn(const StowletRef& engine, bool running, const QString& level) const
    {
        EXPECT_EQ(window()->state(), running ? PopupStates::RunningVisible : PopupStates::ConfiguredVisible);
        EXPECT_EQ(engine.Run(), running);
        EXPECT_EQ(engine.Logging(), level);
        EXPECT_TRUE(option(level)->isChecked());
        auto* logTab = dynamic_cast<LogTab*>(window()->tab(QStringLiteral("Log")));
        ASSERT_NE(logTab, nullptr);
        EXPECT_EQ(logTab->isMonitorBound(), level != QLatin1String("Off"));
        EXPECT_EQ(stopStart()->text(), caption(running ? QStringLiteral("Stop") : QStringLiteral("Start")));
        EXPECT_EQ(window()->backupTimer()->isActive(), running);
        if (running)
            EXPECT_NE(window()->trayIcon()->state(), QStringLiteral("Stopped"));
        else
            EXPECT_EQ(window()->trayIcon()->state(), QStringLiteral("Stopped"));
    }

    QHash<QString, QString> m_captions; // the Start/Stop button's caption for each
};

} // namespace

TEST_F(PanelKeptChoicesBusTest, TheLastRunStateAndLevelChosenWhileTheEngineIsStoppedAreWhereBothEnd)
{
    struct Case
    {
        bool running; // the engine as the panel starts
        QStringList clicks; // "Start" and "Stop" on the button, the levels on the Log tab
        bool endsRunning;
        QString endLevel;
        // Whether the first click's call is sent and runs out its bound, rather than the panel
        // finding the engine silent beforehand: the engine then carries that call out as it runs
        // again, and the kept clicks may reach it while it does.
        bool firstClickSent = false;
    };
    const Case cases[] = {
        // The kept Start is sent first; its Run row loads the Log page, which reads the engine's level.
        { false, { "On", "Start", "Verbose" }, true, "Verbose" },
        { true, { "Stop", "Start" }, true, "Off" },
        { true, { "Verbose", "Stop", "Off", "Start", "Stop" }, false, "Off" },
        { false, { "Start", "On", "Stop", "Verbose", "On" }, false, "On" },
        { false, { "Start", "Stop" }, false, "Off", true },
        { true, { "Stop", "Start" }, true, "Off", true },
        { false, { "Verbose", "On" }, false, "On", true },
        { false, { "On", "Start", "Off", "Stop", "Verbose" }, false, "Verbose", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks.join(QLatin1Char(' ')).toStdString());
        startPanel(c.running);
        ASSERT_TRUE(option(QStringLiteral("Off"))->isChecked());
        StowletRef engine = window()->engine();
        const QString engineProcess = engine.handle().remote()->owner();
        const uint enginePid = ScenarioEngine::pid();
        ASSERT_NE(enginePid, 0u);
        ::kill(pid_t(enginePid), SIGSTOP);
        auto resume = qScopeGuard([enginePid] { ::kill(pid_t(enginePid), SIGCONT); });
        // Unless the first click's call is to run out its bound, the panel finds the engine silent
        // first: a read of it runs out its bound, and every click then fails unsent and is kept.
        if (!c.firstClickSent) {
            try {
                static_cast<void>(engine.Run());
            } catch (const AutomationError&) {
            }
            ASSERT_TRUE(AutomationBus::instance().isSilent(engineProcess));
        }

        for (const QString& step : c.clicks)
            ASSERT_NO_FATAL_FAILURE(click(step));
        ASSERT_TRUE(AutomationBus::instance().isSilent(engineProcess));
        // A late first call: the configuration store stops as well for a moment as the engine runs
        // again, so that the engine is still carrying that call out, waiting on the store, when the
        // panel hears it answer and sends the kept changes, which the engine serves meanwhile.
        const uint storePid = c.firstClickSent ? servicePid(QStringLiteral("org.qv.QVConfig")) : 0;
        if (storePid)
            ::kill(pid_t(storePid), SIGSTOP);
        // Resumed 700 ms after the panel hears the engine again; the test reads nothing of the engine
        // until then, so that none of its own calls holds the kept changes back.
        const auto storeResumed = std::make_shared<bool>(storePid == 0);
        const auto resumeStore = [storePid, storeResumed] {
            if (storePid)
                ::kill(pid_t(storePid), SIGCONT);
            *storeResumed = true;
        };
        const auto storeStopped = qScopeGuard(resumeStore);
        const QMetaObject::Connection storeResumes = QObject::connect(&AutomationBus::instance(),
            &AutomationBus::answersAgain, window(), [resumeStore, engineProcess](const QString& process) {
                if (process == engineProcess)
                    QTimer::singleShot(700, resumeStore);
            });
        ::kill(pid_t(enginePid), SIGCONT);
        resume.dismiss();
        ASSERT_TRUE(QTest::qWaitFor([&] { return *storeResumed; }, waitMsecs));

        const PopupStates endState = c.endsRunning ? PopupStates::RunningVisible : PopupStates::ConfiguredVisible;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !AutomationBus::instance().isSilent(engineProcess) && window()->state() == endState
                    && engine.Run() == c.endsRunning && engine.Logging() == c.endLevel;
            },
            waitMsecs))
            << "the window shows " << popupStateName(window()->state()).toStdString()
            << ", the engine runs: " << engine.Run() << ", at the level " << engine.Logging().toStdString();
        // A moment more for anything still on its way to undo it.
        QTest::qWait(500);
        QObject::disconnect(storeResumes);
        resumeStore();
        ASSERT_NO_FATAL_FAILURE(expectEndedOn(engine, c.endsRunning, c.endLevel));
        // The engine ends with the panel once no one holds it.
        engine = {};
        endPanel();
    }
}

// The person's clicks while the engine is stopped, and another client's Run and level asked
// meanwhile (its calls wait for the engine and are answered once it runs again): the engine, the
// window and the tray end on the newest choice of either, whatever the order. A choice of the
// person's whose call ran out its bound was sent, and the engine carries it out when it runs again,
// once: it is never sent a second time behind the other client's newer choice. The other client's
// choice may also come while the person's first call still waits for the stopped engine.
TEST_F(PanelKeptChoicesBusTest, TheNewestChoiceOfThePersonOrAnotherClientIsWhereAllEnd)
{
    struct Case
    {
        bool running; // the engine as the panel starts
        // "Start" and "Stop" on the button, the levels on the Log tab; "other " and a Run or level
        // asked by the other client, with " meanwhile" once the person's next click waits on the
        // engine (before the engine counts as silent).
        QStringList steps;
        bool endsRunning;
        QString endLevel;
    };
    const Case cases[] = {
        { false, { "Start", "Stop", "other Start", "other On" }, true, "On" },
        { false, { "Start", "Verbose", "other Stop", "other Off" }, false, "Off" },
        { true, { "other Stop", "other Off", "Verbose" }, false, "Verbose" },
        { true, { "On", "other Off", "Stop", "other Start" }, true, "Off" },
        { true, { "other Start meanwhile", "Stop" }, true, "Off" },
        { false, { "other Verbose meanwhile", "On" }, false, "Verbose" },
        { false, { "other Stop meanwhile", "Start", "other On" }, false, "On" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.join(QStringLiteral(", ")).toStdString());
        startPanel(c.running);
        StowletRef engine = window()->engine();
        const QString engineProcess = engine.handle().remote()->owner();
        const uint enginePid = ScenarioEngine::pid();
        ASSERT_NE(enginePid, 0u);
        OtherBusClient other;
        QList<QDBusPendingCall> otherCalls;
        ::kill(pid_t(enginePid), SIGSTOP);
        auto resume = qScopeGuard([enginePid] { ::kill(pid_t(enginePid), SIGCONT); });

        const auto askOther = [&](const QString& choice) {
            if (choice == QLatin1String("Start") || choice == QLatin1String("Stop"))
                otherCalls << other.letEngine(QStringLiteral("Run"), choice == QLatin1String("Start"));
            else
                otherCalls << other.letEngine(QStringLiteral("Logging"), choice);
        };
        // Asks the other client's choice a moment after the panel's next call begins to wait.
        QTimer duringWait;
        duringWait.setInterval(20);
        QString askedDuringWait;
        QObject::connect(&duringWait, &QTimer::timeout, [&] {
            if (!AutomationBus::waitingOnCall())
                return;
            duringWait.stop();
            QTimer::singleShot(300, window(), [&, choice = askedDuringWait] { askOther(choice); });
        });
        for (const QString& step : c.steps) {
            if (step.endsWith(QLatin1String(" meanwhile"))) {
                askedDuringWait = step.section(QLatin1Char(' '), 1, 1);
                duringWait.start();
            } else if (step.startsWith(QLatin1String("other "))) {
                askOther(step.mid(6));
                // On its way to the engine before the person's next click.
                QTest::qWait(300);
            } else {
                ASSERT_NO_FATAL_FAILURE(click(step));
            }
        }
        EXPECT_FALSE(duringWait.isActive()) << "the panel's call did not wait on the engine";
        ::kill(pid_t(enginePid), SIGCONT);
        resume.dismiss();
        for (const QDBusPendingCall& call : std::as_const(otherCalls))
            EXPECT_TRUE(OtherBusClient::answered(call, waitMsecs)) << "the other client's call failed";

        const PopupStates endState = c.endsRunning ? PopupStates::RunningVisible : PopupStates::ConfiguredVisible;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !AutomationBus::instance().isSilent(engineProcess) && window()->state() == endState
                    && engine.Run() == c.endsRunning && engine.Logging() == c.endLevel
                    && option(c.endLevel)->isChecked();
            },
            waitMsecs))
            << "the window shows " << popupStateName(window()->state()).toStdString()
            << ", the engine runs: " << engine.Run() << ", at the level " << engine.Logging().toStdString();
        // A moment more for anything still on its way to undo it.
        QTest::qWait(4000);
        ASSERT_NO_FATAL_FAILURE(expectEndedOn(engine, c.endsRunning, c.endLevel));
        engine = {};
        endPanel();
    }
}
