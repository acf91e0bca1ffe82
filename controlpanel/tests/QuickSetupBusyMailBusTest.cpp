// The quick setup's OK while another program holds the mail client's mailbox or one of the
// archive's store files, under a virtual X display against the real engine and configuration store
// on the private bus, pressed with real clicks: the window answers a click at once, the person is
// told what is busy (the mail client's mailbox, or the store file by its period), and once the hold
// ends the same OK sets the archive up.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ReadyToType.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::DisplayInput;
using qv::test::OtherStoreProgram;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
const QString s_engineDir = QStringLiteral(QV_ENGINE_PROGRAM_DIR);
// "At once" on a loaded machine; the mail client holds its mailbox far longer.
constexpr qint64 s_atOnceMs = 2500;

class QuickSetupBusyMailBusTest : public test::PanelBusFixture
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

    static void SetUpTestSuite()
    {
        PanelBusFixture::SetUpTestSuite();
        test::ScenarioProfile::build(2);
    }

    // A first start: the window shows the quick setup, with the two folders typed in.
    void startWithQuickSetup()
    {
        ASSERT_TRUE(ConfigClient::attach());
        ASSERT_EQ(
            ConfigClient::seedSection(QStringLiteral("Stowlet"), QStringLiteral("StowletBootConfig.xml"), s_engineDir),
            ConfigClient::SeedResult::Seeded);
        startPanel(s_programDir);
        // No notification area: the window shows its quick setup.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        typeFolders();
    }

    // The store and backup folders typed into the quick setup's boxes.
    void typeFolders()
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

    // OK pressed while another program holds the file, then the calendar's box clicked at once: the
    // window answers that click within a moment. Where OK stops at the hold, the window takes the
    // click; where the setup goes on (setUpGoesOn), a dialog of its next step that is up by then
    // refuses it, as every modal dialog refuses a click outside it. What the person was told is
    // given back once the OK has ended (a setup done leaves its start for later).
    QList<MessageBox::Prompt> okWhileHeld(const QString& file, bool setUpGoesOn)
    {
        auto* ok = control<QPushButton>("cmdOK");
        auto* calendar = control<QCheckBox>("chkCalendar");
        const OtherStoreProgram held(QStringLiteral("exclusive"), file);
        EXPECT_TRUE(held.isReady());
        for (int i = 0; i < 3; ++i)
            MessageBox::queueAnswer(MessageBox::Button::Ok);
        ModalDialog::queueAnswer([](QDialog& dialog) { dialog.reject(); });
        PressesTaken presses;
        qApp->installEventFilter(&presses);
        EXPECT_TRUE(DisplayInput::click(*ok));
        EXPECT_TRUE(DisplayInput::click(*calendar));
        QElapsedTimer sinceClicks;
        sinceClicks.start();
        const auto answered = [&] {
            return presses.count() == 2
                || (setUpGoesOn && (ModalDialog::pendingAnswers() < 1 || MessageBox::pendingAnswers() < 3));
        };
        // Timed by the clock, not by the wait's own bound: the window's thread runs the wait.
        static_cast<void>(QTest::qWaitFor(answered, 15000));
        const qint64 takenMs = sinceClicks.elapsed();
        qApp->removeEventFilter(&presses);
        EXPECT_TRUE(answered()) << "the click never reached the window, and no dialog came";
        EXPECT_LT(takenMs, s_atOnceMs) << "the window answered the click " << takenMs << " ms after it was made";
        EXPECT_TRUE(QTest::qWaitFor([] { return MessageBox::pendingAnswers() < 3; }, 60000)) << "nothing was said";
        MessageBox::clearAnswers();
        ModalDialog::clearAnswers();
        return MessageBox::takePrompts();
    }

    // Counts the presses of the mouse that the window takes, each once however many widgets it
    // passes through.
    class PressesTaken : public QObject
    {
    public:
        qsizetype count() const { return m_stamps.size(); }

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonPress)
                m_stamps.insert(static_cast<QMouseEvent*>(event)->timestamp());
            return false;
        }

    private:
        QSet<quint64> m_stamps;
    };
};

// OK with the mailbox held: a box clicked just after OK changes within a moment, the one message is
// that the mail client is busy (what to do included) and nothing was set up; the hold over, OK sets
// the archive up.
TEST_F(QuickSetupBusyMailBusTest, OkWhileTheMailClientHoldsItsMailboxTellsItBusyAndKeepsTheWindowAnswering)
{
    startWithQuickSetup();
    ASSERT_FALSE(HasFatalFailure());
    auto* ok = control<QPushButton>("cmdOK");
    auto* calendar = control<QCheckBox>("chkCalendar");
    const bool calendarBefore = calendar->isChecked();
    const QList<MessageBox::Prompt> told = okWhileHeld(mailboxFile(), false);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().text,
        QStringLiteral("OK could not be done now: the mail client's mailbox is busy (close the mail client or try again)"));
    // The click went to the box.
    EXPECT_NE(calendar->isChecked(), calendarBefore);
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_TRUE(control<QWidget>("picQuickSetup")->isVisible());
    EXPECT_FALSE(window()->engine().Configured());

    // The hold over, the same OK sets the archive up: start later.
    ModalDialog::queueAnswer([](QDialog& dialog) { dialog.reject(); });
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    ASSERT_TRUE(DisplayInput::click(*ok));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window()->state() == PopupStates::ConfiguredVisible; }, 60000))
        << popupStateName(window()->state()).toStdString();
    EXPECT_TRUE(window()->engine().Configured());
    EXPECT_EQ(MessageBox::pendingAnswers(), 0);
    EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
    // The calendar's box, as clicked during the first OK, counted for the agents made.
    const int expectedAgents = 2 * int(control<QCheckBox>("chkEmails")->isChecked()) + int(calendar->isChecked())
        + int(control<QCheckBox>("chkTasks")->isChecked()) + int(control<QCheckBox>("chkContacts")->isChecked())
        + int(control<QCheckBox>("chkNotes")->isChecked());
    EXPECT_EQ(window()->engine().History().Agents().Count(), expectedAgents);
}


// The quick setup asked for again from a running archive of several period stores, its OK pressed
// while another program holds one of the archive's store files: the mail client's session leaves
// that store out and the quick setup reads nothing of it, so the setup is done, the window takes a
// click at once, and the person is told of the setup done and of nothing busy.
TEST_F(QuickSetupBusyMailBusTest, OkWhileAnArchiveStoreIsHeldSetsTheArchiveUp)
{
    configureFresh(s_programDir);
    startPanel(s_programDir);
    ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
    fileIntoSeveralPeriods();
    ASSERT_FALSE(HasFatalFailure());
    const QString storeFile = window()->engine().History().Periods().Items().value(0).FullFileName();

    // Stopped, then the Summary tab's Setup Wizard, agreed to.
    ASSERT_TRUE(DisplayInput::click(*control<QPushButton>("cmdStopStart")));
    ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->state() == PopupStates::ConfiguredVisible; }, 60000));
    auto* wizard = control<QPushButton>("cmdSuSetupWiz");
    ASSERT_TRUE(DisplayInput::runUntil([&] { return wizard->isVisible(); }, 10000));
    MessageBox::queueAnswer(MessageBox::Button::Yes);
    ASSERT_TRUE(DisplayInput::click(*wizard));
    ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->state() == PopupStates::UnconfiguredVisible; }, 60000));
    MessageBox::takePrompts();
    typeFolders();
    ASSERT_FALSE(HasFatalFailure());
    s_log->takeLines();

    const QList<MessageBox::Prompt> told = okWhileHeld(storeFile, true);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().text, QStringLiteral("Stowlet is set up and waits to be started from its control panel."));
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(window()->engine().Configured());
    QStringList lines = s_log->takeLines();
    lines.removeIf([](const QString& line) { return line.contains(QStringLiteral(".StateMonitor: ")); });
    EXPECT_EQ(lines, QStringList());
}

} // namespace
