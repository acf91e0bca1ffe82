// The control panel acts only on what a person sees: the whole panel against the real engine and
// configuration store on the private bus, under a virtual X display with a notification-area host
// that clicks the tray menu as a person at the desktop's panel does. One table: each row is one kind
// of wait (a call to an engine slow to answer, made by the backup timer's check or by Stop, and a
// modal dialog of the panel's own) met by one source of input (clicks on the window, a tray command,
// a timer of the panel's left to fire). Inside the wait the input changes nothing, and the busy look
// is gone once the wait is. Then what else meets a wait: the engine's end, the close box (also when
// a window opens after the wait), clicks the display kept until a call returned, a second start of
// the program, and the Import tab's own timer. The display's clock runs behind this machine's, as a
// remote display's does (ssh -X): the panel compares the display's time stamps with the display's
// own time only.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/backup/BackupManagerForm.h"
#include "controlpanel/agenttabs/ImportTab.h"
#include "controlpanel/shell/BackupManager.h"
#include "controlpanel/shell/PanelWait.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelTrayBusFixture.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"
#include "platform/automation/AutomationBus.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/NotificationAreaHost.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace qv;
using namespace qv::test;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
constexpr int waitMsecs = 60000;

enum class Wait { BackupCheck, Call, Dialog };
enum class Input { Click, Tray, Timer, ImportProgress };

const char* name(Wait wait)
{
    switch (wait) {
    case Wait::BackupCheck:
        return "the backup check's call to a slow engine";
    case Wait::Call:
        return "Stop's call to a slow engine";
    case Wait::Dialog:
        return "a modal dialog";
    }
    return "";
}

const char* name(Input input)
{
    switch (input) {
    case Input::Click:
        return "clicks";
    case Input::Tray:
        return "a tray command";
    case Input::Timer:
        return "a timer";
    case Input::ImportProgress:
        return "the Import tab's progress timer";
    }
    return "";
}

// Counts the events of a type that reach an object; on the application, those that reach a window
// from the display (before its widgets). Made after the panel's own filter, so asked before it: it
// sees input the panel then drops.
class SeenEvents : public QObject
{
public:
    SeenEvents(QObject* watched, QEvent::Type type)
        : m_type(type)
        , m_windowsOnly(watched == qApp)
    {
        watched->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == m_type && (!m_windowsOnly || watched->isWindowType()))
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
    bool m_windowsOnly;
};

// What a row found inside its wait and after it.
struct Seen
{
    bool metTheWait = false; // the input came while the panel waited
    bool busyLookInside = false; // the busy cursor showed (waits on the engine)
    bool trayOnOfferInside = true; // the host's menu offered the item the input chose
    bool changedInside = true; // the input changed what the wait is about
};

class PanelWaitsBusTest : public PanelTrayBusFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PanelTrayBusFixture::SetUp());
        startPanel(s_programDir);
        ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
        ASSERT_TRUE(s_host->waitForItem());

        // One agent over the inbox, filed once by the engine's timer before the rows begin.
        const QString inbox = ScenarioProfile::defaultFolderPaths({ outlook::NameSpace::FolderInbox })
                                  .value(outlook::NameSpace::FolderInbox);
        const AgentRef agent = history().CreateAgent(QStringLiteral("Received Emails"));
        ASSERT_FALSE(agent.isNull());
        agent.SetPurgeDisabled(true);
        agent.AddFolder(inbox);
        ASSERT_TRUE(QTest::qWaitFor([&] { return agent.LastFile().days > 0 && !processing(); }, waitMsecs));
        clickTab(QStringLiteral("Agents"));
        auto* names = window()->findChild<QComboBox*>(QStringLiteral("cboAgName"));
        names->setCurrentIndex(0);
        Q_EMIT names->activated(0);
        s_log->takeLines();
    }

    void TearDown() override
    {
        if (const uint engine = ScenarioEngine::pid())
            ::kill(pid_t(engine), SIGCONT);
        MessageBox::clearAnswers();
        ModalDialog::clearAnswers();
        PanelBusFixture::TearDown();
    }

    HistoryRef history() const { return window()->engine().History(); }
    bool processing() const { return window()->engine().Monitor().Processing(); }
    template <typename T> T* control(const char* name) const
    {
        return window()->findChild<T*>(QString::fromLatin1(name));
    }

    void clickTab(const QString& key) const
    {
        auto* strip = control<QTabBar>("tabControlOptionsTabs");
        const int index = int(PopupWindow::tabKeys.indexOf(key));
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(index).center());
    }

    static bool busyLook() { return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor; }
    static bool trayOffers(const QString& label)
    {
        for (const NotificationAreaHost::MenuEntry& entry : s_host->menu()) {
            if (entry.label == label)
                return entry.enabled;
        }
        return false;
    }

    // The backup timer's check, due to ask the engine, while the engine does not answer: the input
    // acts once the call has lasted long enough to look busy, and the engine answers after it. The
    // check finds no backup due.
    void waitInTheBackupCheck(const std::function<void(Seen&)>& input, Seen& seen)
    {
        const uint engine = ScenarioEngine::pid();
        ASSERT_NE(engine, 0u);
        history().SetNextBackup(AutomationDate { AutomationDateTime::now().days + 1 });
        bool acted = false;
        QTimer person;
        person.setInterval(20);
        QObject::connect(&person, &QTimer::timeout, [&] {
            if (!AutomationBus::waitingOnCall() || !busyLook())
                return;
            person.stop();
            window()->backupTimer()->start(60000);
            seen.metTheWait = true;
            seen.busyLookInside = true;
            input(seen);
            acted = true;
            ::kill(pid_t(engine), SIGCONT);
        });
        person.start();
        ::kill(pid_t(engine), SIGSTOP);
        window()->backupTimer()->start(100);
        const bool met = QTest::qWaitFor([&] { return acted; }, waitMsecs);
        person.stop();
        ::kill(pid_t(engine), SIGCONT);
        window()->backupTimer()->start(60000);
        ASSERT_TRUE(met) << "the backup check never waited on the stopped engine";
    }

    // Start/Stop pressed while the engine does not answer; the input acts once the busy look has had
    // time to show, and the engine answers after it.
    void waitOnASlowEngine(const std::function<void(Seen&)>& input, Seen& seen)
    {
        const uint engine = ScenarioEngine::pid();
        ASSERT_NE(engine, 0u);
        QObject timers;
        QTimer::singleShot(PanelWait::busyLookDelay * 3, &timers, [&] {
            seen.metTheWait = AutomationBus::waitingOnCall();
            seen.busyLookInside = busyLook();
            input(seen);
            ::kill(pid_t(engine), SIGCONT);
        });
        ::kill(pid_t(engine), SIGSTOP);
        QTest::mouseClick(control<QPushButton>("cmdStopStart"), Qt::LeftButton);
    }

    // The close box pressed, through the display, while the Periods tab's load waits on an engine
    // that does not answer; a backup falls due meanwhile, and the backup timer's tick inside the call
    // puts its check off until the call has returned; then the engine goes on. The display hands the
    // close to the panel only once the call has returned, and the check opens the backup manager
    // (unattended or not), where the person acts as given.
    void closeInsideACallThatPutsTheBackupOff(bool unattended, const ModalDialog::Answer& atTheManager)
    {
        const uint engine = ScenarioEngine::pid();
        ASSERT_NE(engine, 0u);
        history().SetBackupUnattended(unattended);
        ConfigClient::root()
            .Entry(BackupManagerForm::sectionKey + QStringLiteral(".AutoDelay"), true, QStringLiteral("Integer"),
                qint16(30))
            .SetContent(QVariant::fromValue(qint16(2)));
        history().SetNextBackup(AutomationDateTime::now());
        window()->backupTimer()->start(60000);
        ModalDialog::queueAnswer(atTheManager);
        // The person and the clock act from timers of the call's own loop, which holds input back.
        QSignalSpy ticks(window()->backupTimer(), &QTimer::timeout);
        bool closed = false;
        bool ticked = false;
        QTimer person;
        person.setInterval(20);
        QObject::connect(&person, &QTimer::timeout, [&] {
            if (!closed) {
                if (!AutomationBus::waitingOnCall())
                    return;
                closed = DisplayInput::pressCloseBox(*window());
                window()->backupTimer()->start(100);
                return;
            }
            if (ticks.isEmpty())
                return;
            person.stop();
            ticked = AutomationBus::waitingOnCall();
            window()->backupTimer()->start(60000);
            ::kill(pid_t(engine), SIGCONT);
        });
        person.start();
        ::kill(pid_t(engine), SIGSTOP);
        clickTab(QStringLiteral("Periods"));
        person.stop();
        ::kill(pid_t(engine), SIGCONT);
        ASSERT_TRUE(closed);
        ASSERT_TRUE(ticked);
    }

    BackupManager* backupManager() const { return window()->context().backupManager(); }

    // The machine's monotonic clock now, in milliseconds.
    static qint64 machineNow()
    {
        QElapsedTimer now;
        now.start();
        return now.msecsSinceReference();
    }

    // The About box open from the tray; the input acts while it shows, then it is closed.
    void waitInADialog(const std::function<void(Seen&)>& input, Seen& seen)
    {
        ModalDialog::queueAnswer([&](QDialog& about) {
            seen.metTheWait = QApplication::activeModalWidget() == &about;
            input(seen);
            about.close();
        });
        ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("About")));
        ASSERT_TRUE(QTest::qWaitFor([] { return ModalDialog::pendingAnswers() == 0 && !QApplication::activeModalWidget(); }));
    }

};

TEST_F(PanelWaitsBusTest, NoClickTrayCommandOrTimerActsInsideAWait)
{
    struct Row
    {
        Wait wait;
        Input input;
    };
    const Row rows[] = {
        { Wait::BackupCheck, Input::Click },
        { Wait::BackupCheck, Input::Tray },
        { Wait::Call, Input::Tray },
        { Wait::Dialog, Input::Tray },
        { Wait::Dialog, Input::Timer },
        // Last: it leaves the Import tab in front.
        { Wait::Dialog, Input::ImportProgress },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(name(row.wait)) + " against " + name(row.input));
        ASSERT_FALSE(window()->isUnloadRequested());
        Seen seen;
        const int agentsBefore = history().Agents().Count();
        const PopupStates stateBefore = window()->state();

        // The input of the row, as a person (or the clock) gives it.
        std::function<void(Seen&)> input;
        switch (row.input) {
        case Input::Click:
            // Away to the Summary tab and back, which would load the Agents page afresh and offer its
            // editors, then Delete, answered Yes. The engine is not asked inside: it may not answer.
            input = [&](Seen& inside) {
                QSignalSpy switched(control<QTabBar>("tabControlOptionsTabs"), &QTabBar::currentChanged);
                clickTab(QStringLiteral("Summary"));
                clickTab(QStringLiteral("Agents"));
                MessageBox::queueAnswer(MessageBox::Button::Yes);
                QTest::mouseClick(control<QPushButton>("cmdAgDelete"), Qt::LeftButton);
                inside.changedInside = !switched.isEmpty() || MessageBox::pendingAnswers() == 0;
            };
            break;
        case Input::Tray: {
            // Hide while the window shows; Stop while the engine runs.
            const QString item = row.wait == Wait::Call ? QStringLiteral("Hide") : QStringLiteral("Stop");
            input = [&, item](Seen& inside) {
                inside.trayOnOfferInside = trayOffers(item);
                s_host->clickMenuItem(item);
                inside.changedInside = window()->state() != stateBefore || window()->isUnloadRequested();
            };
            break;
        }
        case Input::Timer:
            // The backup timer, due now and left to fire (at a short interval here): it would open the
            // backup manager over the dialog.
            input = [&](Seen& inside) {
                history().SetNextBackup(AutomationDateTime::now());
                ModalDialog::queueAnswer([](QDialog& manager) { manager.close(); });
                QSignalSpy ticks(window()->backupTimer(), &QTimer::timeout);
                window()->backupTimer()->start(100);
                EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 3; }, 10000));
                inside.changedInside = ModalDialog::pendingAnswers() == 0;
                ModalDialog::clearAnswers();
                // Put off again, so that no later tick opens the manager.
                history().SetNextBackup(AutomationDate { AutomationDateTime::now().days + 1 });
                window()->backupTimer()->start(60000);
            };
            break;
        case Input::ImportProgress:
            // The tab's bar follows the engine's counters while it shows: with the About box over it
            // and the engine not answering, a tick that asked the engine would hold the dialog.
            clickTab(QStringLiteral("Import"));
            input = [&](Seen& inside) {
                const uint engine = ScenarioEngine::pid();
                bool asked = false;
                QTimer watch;
                watch.setInterval(10);
                QObject::connect(&watch, &QTimer::timeout, [&] {
                    if (!AutomationBus::waitingOnCall())
                        return;
                    asked = true;
                    ::kill(pid_t(engine), SIGCONT);
                });
                watch.start();
                ::kill(pid_t(engine), SIGSTOP);
                QTest::qWait(ImportTab::progressIntervalMsecs * 4);
                ::kill(pid_t(engine), SIGCONT);
                inside.changedInside = asked;
            };
            break;
        }

        switch (row.wait) {
        case Wait::BackupCheck:
            waitInTheBackupCheck(input, seen);
            break;
        case Wait::Call:
            waitOnASlowEngine(input, seen);
            break;
        case Wait::Dialog:
            waitInADialog(input, seen);
            break;
        }
        ASSERT_FALSE(HasFatalFailure());

        EXPECT_TRUE(seen.metTheWait);
        EXPECT_FALSE(seen.changedInside);
        if (row.wait != Wait::Dialog) {
            EXPECT_TRUE(seen.busyLookInside);
        }
        if (row.input == Input::Tray) {
            EXPECT_FALSE(seen.trayOnOfferInside);
        }
        // Whichever way the wait ended, its look is gone and the tray offers again what the state
        // machine offers.
        EXPECT_FALSE(busyLook());
        EXPECT_TRUE(QTest::qWaitFor([] { return trayOffers(QStringLiteral("About")); }));
        MessageBox::clearAnswers();
        ModalDialog::clearAnswers();
        // Nothing held over the wait acts after it: the agent is there.
        EXPECT_EQ(history().Agents().Count(), agentsBefore);
        if (row.wait == Wait::Call) {
            // The press itself went through once the engine answered: the engine is stopped now, and
            // started again for the next row.
            ASSERT_TRUE(QTest::qWaitFor([&] { return window()->state() == PopupStates::ConfiguredVisible; }));
            QTest::mouseClick(control<QPushButton>("cmdStopStart"), Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return window()->state() == PopupStates::RunningVisible; }));
    }
}

// The busy look goes with a wait that ends because the engine has gone: the backup check's call on
// an engine that does not answer, when the engine is killed.
TEST_F(PanelWaitsBusTest, TheBusyLookGoesWhenTheEngineGoesInsideTheWait)
{
    Seen seen;
    waitInTheBackupCheck(
        [&](Seen&) {
            const uint engine = ScenarioEngine::pid();
            ASSERT_NE(engine, 0u);
            ::kill(pid_t(engine), SIGKILL);
        },
        seen);
    EXPECT_TRUE(seen.metTheWait);
    EXPECT_TRUE(seen.busyLookInside);
    EXPECT_FALSE(AutomationBus::waitingOnCall());
    EXPECT_FALSE(busyLook());
    EXPECT_FALSE(PanelWait::instance().isRefusing());
    EXPECT_TRUE(QTest::qWaitFor([] { return trayOffers(QStringLiteral("About")); }));
    if (!window()->isUnloadRequested())
        window()->requestUnload();
    EXPECT_TRUE(m_unloaded->count() > 0 || m_unloaded->wait(30000));
}

// The close box pressed while a modal dialog of the panel's own shows (the About box): the close
// comes in while the dialog shows and is held there; the panel ends once the dialog has gone, not
// while it shows.
TEST_F(PanelWaitsBusTest, TheCloseBoxInsideAWaitEndsThePanelAfterIt)
{
    SeenEvents closes(window(), QEvent::Close);
    bool closeCame = false;
    bool unloadedInside = false;
    bool shownInside = false;
    bool dialogAtUnload = true;
    QObject watching;
    QObject::connect(window(), &PopupWindow::unloaded, &watching,
        [&] { dialogAtUnload = QApplication::activeModalWidget() != nullptr; });
    Seen seen;
    waitInADialog(
        [&](Seen&) {
            ASSERT_TRUE(DisplayInput::pressCloseBox(*window()));
            // Whatever the close does inside the wait is done once it has come.
            closeCame = QTest::qWaitFor([&] { return closes.count > 0; }, waitMsecs);
            unloadedInside = m_unloaded->count() > 0;
            shownInside = window()->isVisible();
        },
        seen);
    EXPECT_TRUE(seen.metTheWait);
    EXPECT_TRUE(closeCame);
    EXPECT_FALSE(unloadedInside);
    EXPECT_TRUE(shownInside);
    // Held work runs from the event loop the panel returns to.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_unloaded->count() > 0; }, waitMsecs));
    EXPECT_FALSE(dialogAtUnload);
}

// Clicks that a person makes on Stop and then on Delete while the backup check waits on an engine
// that does not answer: the call's loop keeps them until it returns, and they reach the panel after
// the wait. They are dropped then: the engine still runs and the agent is still there.
TEST_F(PanelWaitsBusTest, ClicksMadeInsideAWaitAreDroppedWhenTheyComeAfterIt)
{
    const int agentsBefore = history().Agents().Count();
    SeenEvents released(qApp, QEvent::MouseButtonRelease);
    bool clicked = false;
    MessageBox::queueAnswer(MessageBox::Button::Yes);
    Seen seen;
    waitInTheBackupCheck(
        [&](Seen&) {
            clicked = DisplayInput::click(*control<QPushButton>("cmdStopStart"))
                && DisplayInput::click(*control<QPushButton>("cmdAgDelete"));
        },
        seen);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(seen.busyLookInside);
    // Both clicks come in once the panel takes input again; whatever they do is done then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return released.count >= 2; }, waitMsecs));
    QCoreApplication::processEvents();
    EXPECT_EQ(window()->state(), PopupStates::RunningVisible);
    EXPECT_TRUE(window()->engine().Run());
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
    EXPECT_EQ(history().Agents().Count(), agentsBefore);
}

// A click on the Periods tab made a while after a wait, when the display's clock, which runs behind
// this machine's, shows the time this machine's showed during the wait: it acts. Compared with this
// machine's clock, its time stamp fell inside the wait.
TEST_F(PanelWaitsBusTest, AClickMadeAfterAWaitActsWhateverTheDisplaysClock)
{
    const uint engine = ScenarioEngine::pid();
    ASSERT_NE(engine, 0u);
    // The wait: the Summary tab's load on an engine that does not answer, the busy look showing for a
    // few seconds, read on this machine's clock.
    qint64 busyFrom = 0;
    qint64 busyTo = 0;
    bool busyAll = false;
    QObject timers;
    QTimer::singleShot(PanelWait::busyLookDelay * 3, &timers, [&] {
        busyFrom = machineNow();
        busyAll = busyLook() && AutomationBus::waitingOnCall();
        QTimer::singleShot(3000, &timers, [&] {
            busyAll = busyAll && busyLook() && AutomationBus::waitingOnCall();
            busyTo = machineNow();
            ::kill(pid_t(engine), SIGCONT);
        });
    });
    ::kill(pid_t(engine), SIGSTOP);
    clickTab(QStringLiteral("Summary"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return busyTo != 0; }, waitMsecs));
    ::kill(pid_t(engine), SIGCONT);
    ASSERT_TRUE(busyAll);
    ASSERT_EQ(window()->context().currentTab(), QStringLiteral("Summary"));
    EXPECT_FALSE(busyLook());

    // The click, once the display's clock shows the middle of the wait on this machine's.
    const auto displayAhead = qint64(qint32(DisplayInput::serverTime() - quint32(machineNow())));
    const qint64 clickAt = (busyFrom + busyTo) / 2 - displayAhead;
    const qint64 wait = std::max<qint64>(0, clickAt - machineNow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return machineNow() >= clickAt; }, int(wait) + waitMsecs));
    auto* strip = control<QTabBar>("tabControlOptionsTabs");
    const int periods = int(PopupWindow::tabKeys.indexOf(QStringLiteral("Periods")));
    ASSERT_TRUE(DisplayInput::click(*strip, strip->tabRect(periods).center()));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window()->context().currentTab() == QStringLiteral("Periods"); }, waitMsecs));
}

// The close box pressed while a call waits, and the backup manager, unattended, opening after the
// call before the close reaches the panel: nobody is at the manager, and the panel ends once the
// manager has done its backup and closed.
TEST_F(PanelWaitsBusTest, ACloseMadeInsideACallEndsThePanelAfterTheWindowThatOpenedAfterIt)
{
    bool managerShownAtUnload = true;
    QObject watching;
    QObject::connect(window(), &PopupWindow::unloaded, &watching,
        [&] { managerShownAtUnload = backupManager() && backupManager()->isShown(); });
    closeInsideACallThatPutsTheBackupOff(true, [](QDialog&) {
        // Nobody there: the countdown presses Backup Now, and the run's end closes the window.
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_unloaded->count() > 0; }, waitMsecs * 2));
    EXPECT_TRUE(ModalDialog::takeShown().contains(BackupManagerForm::title));
    EXPECT_FALSE(managerShownAtUnload);
}

// The same close, the manager opening attended: the person reads it and closes it with its close
// box. What they did answered the window that came up after their close, which no longer stands:
// the panel stays.
TEST_F(PanelWaitsBusTest, ACloseMadeInsideACallLapsesOnceThePersonAnswersTheWindowThatOpenedAfterIt)
{
    bool answered = false;
    closeInsideACallThatPutsTheBackupOff(false, [&](QDialog& manager) {
        auto* form = dynamic_cast<BackupManagerForm*>(&manager);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->mode() != BackupManagerForm::Mode::Neutral; }, waitMsecs));
        answered = DisplayInput::pressCloseBox(manager);
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !backupManager()->isShown(); }, waitMsecs));
    EXPECT_FALSE(QTest::qWaitFor([&] { return window()->isUnloadRequested() || m_unloaded->count() > 0; }, 3000));
    EXPECT_EQ(window()->state(), PopupStates::RunningVisible);
    EXPECT_TRUE(window()->isVisible());
}

// A second start of the program while the panel, put away in the tray, waits on an engine that does
// not answer (the backup timer's check): the first panel comes forward once the wait has ended, not
// inside it.
TEST_F(PanelWaitsBusTest, ASecondStartComesForwardAfterTheWait)
{
    QTest::mouseClick(control<QPushButton>("cmdHide"), Qt::LeftButton);
    ASSERT_EQ(window()->state(), PopupStates::RunningHidden);
    bool secondEnded = false;
    PopupStates stateInside = PopupStates::Unloaded;
    bool shownInside = true;
    ASSERT_TRUE(actInsideTheBackupCheck(
        [&] {
            QProcess second;
            second.start(QDir(s_programDir).filePath(QStringLiteral("QVStowletControl")));
            // Its request to come forward is served meanwhile, and what it asks for runs now if at all.
            secondEnded = QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, waitMsecs);
            QCoreApplication::processEvents();
            stateInside = window()->state();
            shownInside = window()->isVisible();
        },
        waitMsecs));
    EXPECT_TRUE(secondEnded);
    EXPECT_EQ(stateInside, PopupStates::RunningHidden);
    EXPECT_FALSE(shownInside);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window()->state() == PopupStates::RunningVisible && window()->isVisible(); }, waitMsecs));
}

} // namespace
