// The quick setup's OK while another program holds the mail client's mailbox, under a virtual X
// display against the real engine and configuration store on the private bus, pressed with real
// clicks: the window answers a click at once, the person is told that the mail client is busy, and
// once the hold ends the same OK sets the archive up.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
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
#include "tests/support/TestHome.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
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

    auto held = std::make_unique<OtherStoreProgram>(QStringLiteral("exclusive"), mailboxFile());
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    ASSERT_TRUE(DisplayInput::click(*ok));
    ASSERT_TRUE(DisplayInput::click(*calendar));
    QElapsedTimer sinceClicks;
    sinceClicks.start();
    // Timed by the clock, not by the wait's own bound: the window's thread runs the wait.
    static_cast<void>(QTest::qWaitFor([&] { return calendar->isChecked() != calendarBefore; }, 15000));
    const qint64 answeredMs = sinceClicks.elapsed();
    EXPECT_NE(calendar->isChecked(), calendarBefore) << "the click never reached the box";
    EXPECT_LT(answeredMs, s_atOnceMs) << "the box changed " << answeredMs << " ms after it was clicked";

    ASSERT_TRUE(QTest::qWaitFor([] { return MessageBox::pendingAnswers() == 0; }, 15000)) << "nothing was said";
    const QList<MessageBox::Prompt> told = MessageBox::takePrompts();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().text.contains(QStringLiteral("mail client is busy"))) << told.first().text.toStdString();
    EXPECT_TRUE(told.first().text.contains(QStringLiteral("Close the mail client"))) << told.first().text.toStdString();
    EXPECT_FALSE(told.first().text.contains(QStringLiteral("could not be opened"))) << told.first().text.toStdString();
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_TRUE(control<QWidget>("picQuickSetup")->isVisible());
    EXPECT_FALSE(window()->engine().Configured());

    // The hold over, the same OK sets the archive up: start later.
    held.reset();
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

} // namespace
