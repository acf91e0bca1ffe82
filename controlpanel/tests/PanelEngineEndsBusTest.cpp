// The control panel when its engine ends unasked (SIGKILL, as a crash or the out-of-memory killer
// ends it): while the panel is idle, while the engine files, and then started again by the bus for
// the panel or by another client. The panel shows the engine stopped at once, tells the person and
// the error log, and attaches to the new engine, whose Start and Stop it then works; where no engine
// can be started again, it ends with its message. The whole panel runs in this process against the
// real engine and store on the private bus, under Xvfb with a notification-area host.
#include "controlpanel/backup/BackupManagerForm.h"
#include "controlpanel/shell/PanelTrayIcon.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelTrayBusFixture.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/BusServices.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/OtherBusClient.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QMessageBox>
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
constexpr int waitMsecs = 60000;
// How soon the panel shows the engine's end at most: its stopped look, the notice and the log line.
constexpr int noticedWithinMsecs = 5000;

// Every look the tray icon shows, in order, polled often enough to see one that lasts a moment.
class TrayLooks
{
public:
    explicit TrayLooks(const PanelTrayIcon& tray)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this, &tray] {
            const QString look = tray.state() + (tray.isAnimating() ? QStringLiteral(" turning") : QString());
            if (m_looks.isEmpty() || m_looks.last() != look)
                m_looks << look;
        });
        m_poll.start();
    }
    const QStringList& looks() const { return m_looks; }

private:
    QTimer m_poll;
    QStringList m_looks;
};

class PanelEngineEndsBusTest : public PanelTrayBusFixture
{
protected:
    void TearDown() override
    {
        setServerEnvironment({ { QStringLiteral("QV_SERVE_REFUSE"), QString() },
            { QStringLiteral("QV_STORE_ROW_DELAY_US"), QString() } });
        PanelBusFixture::TearDown();
    }

    void start()
    {
        ASSERT_NO_FATAL_FAILURE(startPanel(s_programDir));
        ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
        ASSERT_TRUE(s_host->waitForItem());
    }

    // Kills the engine; its process id, 0 when none ran.
    static uint killEngine()
    {
        const uint engine = ScenarioEngine::pid();
        if (engine != 0)
            ::kill(pid_t(engine), SIGKILL);
        return engine;
    }

    QStringList noticesShown()
    {
        QStringList texts;
        for (const MessageBox::Prompt& prompt : MessageBox::takePrompts())
            texts << prompt.text;
        return texts;
    }

    // The window shows the engine the bus started again running, on a process other than the one killed.
    bool runsAgainOnAnotherEngine(uint killed)
    {
        return QTest::qWaitFor(
            [&] {
                const uint engine = ScenarioEngine::pid();
                return engine != 0 && engine != killed && window()->state() == PopupStates::RunningVisible
                    && window()->trayIcon()->state() == QLatin1String("Running");
            },
            waitMsecs);
    }

    // The person presses Stop: the engine that runs now stops, as its stored flag, its monitor and
    // another client reading it tell.
    void expectStopReachesTheEngine()
    {
        auto* stopStart = window()->findChild<QPushButton*>(QStringLiteral("cmdStopStart"));
        ASSERT_NE(stopStart, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        ASSERT_TRUE(DisplayInput::click(*stopStart));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window()->state() == PopupStates::ConfiguredVisible; }, waitMsecs));
        OtherBusClient other;
        EXPECT_EQ(other.engine(QStringLiteral("Run")), QVariant(false)) << "the Stop never reached the engine";
        EXPECT_FALSE(window()->engine().Monitor().Running());
        EXPECT_TRUE(trayShowsStopped());
    }

    // The icon's still stopped look, and its menu offering Start, as the notification area has it.
    bool trayShowsStopped() const
    {
        return QTest::qWaitFor(
            [&] {
                const PanelTrayIcon& tray = *window()->trayIcon();
                return tray.state() == QLatin1String("Stopped") && !tray.isAnimating() && trayOffers(QStringLiteral("Start"))
                    && !trayOffers(QStringLiteral("Stop"));
            },
            waitMsecs);
    }

    // The failures of the panel's own that the error log holds since its lines were last taken.
    static QStringList panelFailures() { return s_log->failureLines(QStringLiteral("StowletControl")); }

    static bool trayOffers(const QString& label)
    {
        for (const NotificationAreaHost::MenuEntry& entry : s_host->menu()) {
            if (entry.label == label)
                return entry.enabled;
        }
        return false;
    }
};

enum class Moment { Idle, DuringARun, StartedByAnotherClient };

class PanelEngineEndsAtBusTest : public PanelEngineEndsBusTest, public ::testing::WithParamInterface<Moment>
{
};

// The engine is killed; the panel shows it stopped within moments (the tray icon still, not turning),
// tells the person in a notice and the error log in a line, and follows the engine that runs next:
// the one the bus starts for the panel, or one another client starts and begins. The person's Stop
// then reaches that engine.
TEST_P(PanelEngineEndsAtBusTest, TheEnginesEndIsShownToldAndTheNextEngineFollowed)
{
    const Moment moment = GetParam();
    if (moment == Moment::DuringARun)
        setServerEnvironment({ { QStringLiteral("QV_STORE_ROW_DELAY_US"), QStringLiteral("50000") } });
    ASSERT_NO_FATAL_FAILURE(start());
    if (moment == Moment::DuringARun) {
        const QString inbox = ScenarioProfile::defaultFolderPaths({ outlook::NameSpace::FolderInbox })
                                  .value(outlook::NameSpace::FolderInbox);
        const AgentRef agent = window()->engine().History().CreateAgent(QStringLiteral("Received Emails"));
        ASSERT_FALSE(agent.isNull());
        agent.SetPurgeDisabled(true);
        agent.AddFolder(inbox);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window()->trayIcon()->isAnimating(); }, waitMsecs))
            << "the engine's run never showed";
    }
    noticesShown();
    s_log->takeLines();
    TrayLooks looks(*window()->trayIcon());
    QElapsedTimer sinceKill;
    sinceKill.start();
    const uint killed = killEngine();
    ASSERT_NE(killed, 0u);
    if (moment == Moment::StartedByAnotherClient) {
        // Once the killed engine has left the bus, so that the call starts or finds the next one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ScenarioEngine::pid() != killed; }, waitMsecs));
        OtherBusClient other;
        EXPECT_TRUE(OtherBusClient::answered(other.callEngine(QStringLiteral("Begin")), waitMsecs));
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return looks.looks().contains(QStringLiteral("Stopped")); }, noticedWithinMsecs))
        << "the panel did not show the engine stopped: " << looks.looks().join(u',').toStdString();
    EXPECT_LT(sinceKill.elapsed(), noticedWithinMsecs);
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("StowletControl frmPopup.mobjStowlet_Gone: The engine ended unexpectedly")))
        << s_log->lines().join(u'\n').toStdString();
    EXPECT_TRUE(noticesShown().contains(PopupWindow::engineEndedText));
    ASSERT_TRUE(runsAgainOnAnotherEngine(killed)) << "the window no longer follows an engine";
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("StowletControl frmPopup.mobjStowlet_Gone: Attached to the engine again")));
    EXPECT_TRUE(panelFailures().isEmpty()) << panelFailures().join(u'\n').toStdString();
    expectStopReachesTheEngine();
}

INSTANTIATE_TEST_SUITE_P(Moments, PanelEngineEndsAtBusTest,
    ::testing::Values(Moment::Idle, Moment::DuringARun, Moment::StartedByAnotherClient),
    [](const ::testing::TestParamInfo<Moment>& info) {
        switch (info.param) {
        case Moment::Idle:
            return std::string("WhileThePanelIsIdle");
        case Moment::DuringARun:
            return std::string("DuringARun");
        case Moment::StartedByAnotherClient:
            return std::string("StartedAgainByAnotherClient");
        }
        return std::string();
    });

// The engine is killed while the backup manager is open, attended and with no run: the manager
// offers what can be done without its engine, "Try Again Later", and the person clicks it once the
// panel follows the next engine: the window closes and the next backup is put off on that engine.
// The error log holds the engine's end, and no failure of the panel's own: nothing read the engine
// gone, neither the manager's tick nor its close nor the Backup tab after it.
TEST_F(PanelEngineEndsBusTest, AnEngineKilledUnderAnOpenManagerLeavesNoFailureInTheLog)
{
    ASSERT_NO_FATAL_FAILURE(start());
    window()->engine().History().SetBackupUnattended(false);
    window()->selectTab(int(PopupWindow::tabKeys.indexOf(QStringLiteral("Backup"))));
    auto* backupNow = window()->findChild<QPushButton*>(QStringLiteral("cmdBaBackupNow"));
    ASSERT_NE(backupNow, nullptr);
    noticesShown();
    uint killed = 0;
    bool followed = false;
    QString offered;
    ModalDialog::queueAnswer([&](QDialog& dialog) {
        auto* manager = qobject_cast<BackupManagerForm*>(&dialog);
        if (!manager || !QTest::qWaitFor([&] { return manager->mode() != BackupManagerForm::Mode::Neutral; }, waitMsecs))
            return;
        s_log->takeLines();
        killed = killEngine();
        followed = runsAgainOnAnotherEngine(killed);
        // Some ticks of the manager's after the end.
        QTest::qWait(3000);
        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("cmdBackup"));
        offered = button->text();
        QTest::mouseClick(button, Qt::LeftButton);
        if (dialog.isVisible())
            dialog.close();
    });
    QTimer::singleShot(0, backupNow, [backupNow] { backupNow->click(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ModalDialog::pendingAnswers() == 0 && !QApplication::activeModalWidget(); }, waitMsecs * 2));
    ASSERT_NE(killed, 0u);
    EXPECT_TRUE(followed) << "the window no longer follows an engine";
    EXPECT_EQ(offered, QStringLiteral("Try Again Later"));
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("StowletControl frmPopup.mobjStowlet_Gone: The engine ended unexpectedly")));
    const qint64 due = AutomationDateTime::toLinearMsecs(window()->engine().History().NextBackup()) / 1000
        - AutomationDateTime::toLinearMsecs(AutomationDateTime::now()) / 1000;
    EXPECT_GT(due, 200) << "the next backup was not put off on the next engine";
    EXPECT_LE(due, BackupManagerForm::closePostponement);
    EXPECT_TRUE(panelFailures().isEmpty()) << panelFailures().join(u'\n').toStdString();
    EXPECT_FALSE(window()->engine().Freeze());
}

// The engine is killed and cannot be started again (its service refused): the panel says why in its
// message, logs it, and ends.
TEST_F(PanelEngineEndsBusTest, AnEngineThatCannotBeStartedAgainEndsThePanelWithItsMessage)
{
    ASSERT_NO_FATAL_FAILURE(start());
    setServerEnvironment({ { QStringLiteral("QV_SERVE_REFUSE"), QStringLiteral("QVStowlet") } });
    QString read;
    MessageBox::queueAnswer([&read](QMessageBox& box) {
        read = box.text();
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    ASSERT_NE(killEngine(), 0u);
    ASSERT_TRUE(waitUnloaded()) << "the panel did not end";
    EXPECT_TRUE(read.startsWith(PopupWindow::engineLostText)) << read.toStdString();
    EXPECT_FALSE(window()->engineLost().isEmpty());
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("Fatal - Unable to connect to Stowlet again")));
}

} // namespace
