// File Now as a person meets it: the whole panel against the real engine and configuration store on
// the private bus, under a virtual X display with a notification-area host, clicked with real input.
// The press starts the run and the window answers at once; the run waits for a run of the engine's
// own timer to end (a new agent's first filing, its events held a while by a stopped stand-in
// listener, PanelEventsClient), then is carried out; its end is known also when the engine's events
// about it go unheard; and the engine's end while it runs (the engine's reads slowed, so that it
// lasts) is told and leaves the panel usable.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/agenttabs/AgentsTab.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelTrayBusFixture.h"
#include "interfaces/AgentRef.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"
#include "platform/desktop/MessageBox.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/BusServices.h"
#include "tests/support/ClientProcess.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace qv;
using namespace qv::test;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
constexpr int waitMsecs = 60000;
// A click made a second after an action takes effect within about a second; checked with room for
// a loaded machine.
constexpr int answeredWithinMsecs = 2500;

// Reads the client's output without serving this process's events, until the line comes.
bool readLineWithoutServing(QProcess& client, const QByteArray& line, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (client.canReadLine()) {
            if (client.readLine().trimmed() == line)
                return true;
        }
        if (!client.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return client.canReadLine() && client.readLine().trimmed() == line;
    }
    return false;
}

class PanelRunNowBusTest : public PanelTrayBusFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PanelTrayBusFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(startWithAnAgentToAsk(3));
        ASSERT_EQ(askedAgent().UnfiledItems(), m_mails);
    }

    // The panel started, and an agent over a folder of the test's own (the mail client's profile
    // stays from test to test), filed once by the engine's timer; the folder gains new mails
    // afterwards, and the agent is not due again: only File Now files them. The agent is shown on
    // the Agents page.
    void startWithAnAgentToAsk(int mails)
    {
        startPanel(s_programDir);
        ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
        ASSERT_TRUE(s_host->waitForItem());
        const auto application = outlook::Application::create();
        const auto folder = application->session()
                                ->getDefaultFolder(outlook::NameSpace::FolderSentMail)
                                ->folders()
                                ->add(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        const AgentRef asked = history().CreateAgent(QStringLiteral("Sent Emails"));
        ASSERT_FALSE(asked.isNull());
        asked.SetPurgeDisabled(true);
        asked.AddFolder(folder->folderPath());
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked.LastFile().days > 0 && !processing(); }, waitMsecs));
        for (int n = 0; n < mails; ++n) {
            const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(folder->items()->add());
            mail->setSubject(QStringLiteral("File Now %1").arg(n));
            mail->setReceivedTime(QDateTime(QDate(2023, 3, 1 + n % 28), QTime(10, n % 60)));
            mail->save();
        }
        application->quit();
        m_mails = mails;
        m_askedLastFile = asked.LastFile();

        clickTab(QStringLiteral("Agents"));
        auto* names = control<QComboBox>("cboAgName");
        const int shown = names->findText(QStringLiteral("Sent Emails"));
        ASSERT_GE(shown, 0);
        names->setCurrentIndex(shown);
        Q_EMIT names->activated(shown);
        ASSERT_TRUE(DisplayInput::runUntil([&] { return fileNow()->isVisible() && fileNow()->isEnabled(); }, waitMsecs));
        s_log->takeLines();
        MessageBox::takePrompts();
    }

    void TearDown() override
    {
        MessageBox::clearAnswers();
        PanelBusFixture::TearDown();
    }

    HistoryRef history() const { return window()->engine().History(); }
    AgentRef askedAgent() const { return history().Agent(QStringLiteral("Sent Emails")); }
    bool processing() const { return window()->engine().Monitor().Processing(); }
    AgentsTab* agentsTab() const { return dynamic_cast<AgentsTab*>(window()->tab(QStringLiteral("Agents"))); }
    QPushButton* fileNow() const { return control<QPushButton>("cmdAgFileNow"); }

    void clickTab(const QString& key) const
    {
        auto* strip = control<QTabBar>("tabControlOptionsTabs");
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(int(PopupWindow::tabKeys.indexOf(key))).center());
    }

    // A run of the engine's own timer, the first filing of a new agent over the inbox, its events
    // held a while by a listener that stopped answering.
    void startTheEnginesOwnRun(ClientProcess& listener)
    {
        ASSERT_TRUE(listener.isReady());
        listener.signal(SIGSTOP);
        const QString inbox = ScenarioProfile::defaultFolderPaths({ outlook::NameSpace::FolderInbox })
                                  .value(outlook::NameSpace::FolderInbox);
        const AgentRef received = history().CreateAgent(QStringLiteral("Received Emails"));
        ASSERT_FALSE(received.isNull());
        received.SetPurgeDisabled(true);
        received.AddFolder(inbox);
        ASSERT_TRUE(QTest::qWaitFor([&] { return processing(); }, waitMsecs)) << "the engine's timer ran nothing";
    }

    // File Now clicked as a person does; true once the press has taken effect (the page is busy).
    bool pressFileNow()
    {
        return DisplayInput::click(*fileNow())
            && DisplayInput::runUntil([&] { return agentsTab()->isRunningNow() && !fileNow()->isEnabled(); }, answeredWithinMsecs);
    }

    // A real click on another tab, a second after the last action took effect: the tab it asks for
    // shows, and how long that took.
    qint64 clickTabASecondLater(const QString& key)
    {
        DisplayInput::runUntil([] { return false; }, 1000);
        auto* strip = control<QTabBar>("tabControlOptionsTabs");
        const int index = int(PopupWindow::tabKeys.indexOf(key));
        QElapsedTimer clicked;
        clicked.start();
        if (!DisplayInput::click(*strip, strip->tabRect(index).center())
            || !DisplayInput::runUntil([&] { return strip->currentIndex() == index; }, waitMsecs))
            return waitMsecs;
        return clicked.elapsed();
    }

    // The asked run has been carried out: the agent's new mails are filed and its last run moved on.
    void expectTheAskedRunDone()
    {
        const AgentRef asked = askedAgent();
        EXPECT_EQ(asked.UnfiledItems(), 0);
        EXPECT_GT(asked.LastFile(), m_askedLastFile);
        EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("A run is in progress"))) << s_log->lines().join(u'\n').toStdString();
    }

    int m_mails = 0;
    AutomationDate m_askedLastFile;
};

// The same, with the engine's reads of the mail client's files slowed (a tenth of a second a row)
// and many new mails: the asked run lasts several seconds.
class PanelRunNowLongRunBusTest : public PanelRunNowBusTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PanelTrayBusFixture::SetUp());
        setServerEnvironment({ { QStringLiteral("QV_STORE_ROW_DELAY_US"), QStringLiteral("100000") } });
        ASSERT_NO_FATAL_FAILURE(startWithAnAgentToAsk(60));
    }
    void TearDown() override
    {
        setServerEnvironment({ { QStringLiteral("QV_STORE_ROW_DELAY_US"), QString() } });
        PanelRunNowBusTest::TearDown();
    }
};

// File Now pressed while a run of the engine's own timer is under way: the window takes a tab click
// made a second later at once; the asked run is carried out once the engine's run has ended, and
// the page comes back with nothing to tell.
TEST_F(PanelRunNowBusTest, FileNowDuringTheEnginesRunAnswersAtOnceAndRunsAfterIt)
{
    ClientProcess listener(QStringLiteral(QV_PANEL_EVENTS_CLIENT), {}, 30000);
    ASSERT_NO_FATAL_FAILURE(startTheEnginesOwnRun(listener));
    ASSERT_TRUE(pressFileNow()) << "the press took no effect";
    const bool pressedDuringTheRun = processing();
    EXPECT_LT(clickTabASecondLater(QStringLiteral("Summary")), answeredWithinMsecs);
    ASSERT_TRUE(DisplayInput::runUntil([&] { return !agentsTab()->isRunningNow(); }, waitMsecs)) << "the run never ended";
    listener.signal(SIGCONT);
    EXPECT_TRUE(pressedDuringTheRun);
    expectTheAskedRunDone();
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
    EXPECT_LT(clickTabASecondLater(QStringLiteral("Agents")), answeredWithinMsecs);
    EXPECT_TRUE(DisplayInput::runUntil([&] { return fileNow()->isEnabled(); }, answeredWithinMsecs));
}

// The engine's run ends while the panel's thread stands still (a store busy, a loaded machine): the
// engine gives up on the events that tell the panel, the end of its run among them. File Now
// pressed before still ends, once the engine says it no longer processes, and its run is carried
// out.
TEST_F(PanelRunNowBusTest, FileNowStillRunsWhenTheEnginesRunEndsUnheard)
{
    ClientProcess listener(QStringLiteral(QV_PANEL_EVENTS_CLIENT), {}, 30000);
    // A listener advised after the panel: it hears of the run's end once the engine is done with the
    // panel's listeners.
    QProcess teller;
    teller.start(QStringLiteral(QV_PANEL_EVENTS_CLIENT), { QStringLiteral("--advise-when-asked") });
    ASSERT_TRUE(readLineWithoutServing(teller, "ready", waitMsecs));
    ASSERT_NO_FATAL_FAILURE(startTheEnginesOwnRun(listener));
    ASSERT_TRUE(pressFileNow()) << "the press took no effect";
    teller.write("advise\n");
    const bool heardTheEnd
        = readLineWithoutServing(teller, "advised", waitMsecs) && readLineWithoutServing(teller, "ended", waitMsecs);
    listener.signal(SIGCONT);
    EXPECT_TRUE(heardTheEnd);
    EXPECT_TRUE(DisplayInput::runUntil([&] { return !agentsTab()->isRunningNow(); }, waitMsecs))
        << "the press did not end with the engine's run";
    teller.kill();
    teller.waitForFinished();
    expectTheAskedRunDone();
    // The panel that missed the events ends by itself, whatever the engine still tells it.
    window()->requestUnload();
    EXPECT_TRUE(waitUnloaded());
}

// The Agents tab shown again while File Now's run is in hand reads the agent's details afresh: the
// page still acts on nothing (no button, box or list of it takes a click) until the run has ended,
// and then comes back as the engine's state is.
TEST_F(PanelRunNowLongRunBusTest, ThePageStaysHeldWhenItsTabIsShownAgainDuringTheRun)
{
    ASSERT_TRUE(pressFileNow()) << "the press took no effect";
    // The engine serves the tab's reads between the pages of its walk.
    EXPECT_LT(clickTabASecondLater(QStringLiteral("Summary")), answeredWithinMsecs);
    clickTabASecondLater(QStringLiteral("Agents"));
    ASSERT_TRUE(agentsTab()->isRunningNow()) << "the run ended before the tab was shown again";
    QStringList enabled;
    for (const QWidget* control : agentsTab()->page()->findChildren<QWidget*>()) {
        if ((qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QLineEdit*>(control)
                || qobject_cast<const QComboBox*>(control) || qobject_cast<const QListWidget*>(control))
            && control->isEnabled())
            enabled << control->objectName();
    }
    EXPECT_TRUE(enabled.isEmpty()) << "taking clicks during the run: " << enabled.join(u' ').toStdString();
    ASSERT_TRUE(DisplayInput::runUntil([&] { return !agentsTab()->isRunningNow(); }, waitMsecs)) << "the run never ended";
    EXPECT_GT(askedAgent().LastFile(), m_askedLastFile);
    EXPECT_TRUE(DisplayInput::runUntil([&] { return fileNow()->isEnabled(); }, answeredWithinMsecs));
    EXPECT_FALSE(control<QPushButton>("cmdAgRemove")->isEnabled()) << "an editing control while the engine runs";
}

// The engine is killed while the run File Now asked for is under way: the panel tells the engine's
// end, the page comes back, and the window answers a click made a second later at once; once the
// panel follows the next engine, File Now is offered again.
TEST_F(PanelRunNowLongRunBusTest, TheEnginesEndDuringFileNowsRunIsToldAndThePanelStaysUsable)
{
    ASSERT_TRUE(pressFileNow()) << "the press took no effect";
    // The engine idle, the asked run begins at once; a second later it still goes.
    DisplayInput::runUntil([] { return false; }, 1000);
    ASSERT_TRUE(agentsTab()->isRunningNow());
    const uint engine = ScenarioEngine::pid();
    ASSERT_NE(engine, 0u);
    ::kill(pid_t(engine), SIGKILL);
    EXPECT_TRUE(DisplayInput::runUntil([&] { return !agentsTab()->isRunningNow(); }, 5000)) << "the page stays busy";
    EXPECT_LT(clickTabASecondLater(QStringLiteral("Summary")), answeredWithinMsecs);
    QStringList told;
    EXPECT_TRUE(DisplayInput::runUntil(
        [&] {
            for (const MessageBox::Prompt& prompt : MessageBox::takePrompts())
                told << prompt.text;
            return !told.isEmpty() && s_log->hasLineContaining(QStringLiteral("The engine ended unexpectedly"));
        },
        waitMsecs));
    EXPECT_EQ(told, QStringList { PopupWindow::engineEndedText });
    EXPECT_TRUE(s_log->failureLines(QStringLiteral("StowletControl")).isEmpty())
        << s_log->lines().join(u'\n').toStdString();
    ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->state() == PopupStates::RunningVisible; }, waitMsecs))
        << "the window no longer follows an engine";
    EXPECT_LT(clickTabASecondLater(QStringLiteral("Agents")), answeredWithinMsecs);
    EXPECT_TRUE(DisplayInput::runUntil([&] { return fileNow()->isEnabled(); }, waitMsecs));
}

} // namespace
