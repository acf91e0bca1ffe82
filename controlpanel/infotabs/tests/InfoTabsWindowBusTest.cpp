// The summary, periods, backup and log pages in the panel's main window, started as the program
// starts it against the real engine and configuration store on the private bus: the Summary page in
// front when the tabs first show, and the backup timer (at a short interval) opening the backup
// manager when a backup is due, with the Backup page showing the next backup it set.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/infotabs/tests/InfoTabsBusFixture.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/EngineBusFixture.h"
#include "tests/support/PrintQString.h"
#include "tests/support/TestHome.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
const QString s_engineDir = QStringLiteral(QV_ENGINE_PROGRAM_DIR);

class InfoTabsWindowBusTest : public test::EngineBusFixture
{
protected:
    void SetUp() override
    {
        EngineBusFixture::SetUp();
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
        MessageBox::clearAnswers();
        MessageBox::takePrompts();
    }
    void TearDown() override
    {
        if (m_startup && window() && !window()->isUnloadRequested()) {
            window()->Visible(PopupEvents::Exit);
            EXPECT_TRUE(m_unloaded->count() > 0 || m_unloaded->wait(30000));
        }
        m_startup.reset();
        ConfigClient::detach();
        EngineBusFixture::TearDown();
    }

    // A configured engine that runs, with a backup folder whose backup is due.
    void startRunning()
    {
        ASSERT_TRUE(ConfigClient::attach());
        const ConfigEntryRef root = ConfigClient::root();
        ASSERT_EQ(ConfigClient::seedSection(QStringLiteral("Stowlet"), QStringLiteral("StowletBootConfig.xml"), s_engineDir),
            ConfigClient::SeedResult::Seeded);
        ASSERT_EQ(ConfigClient::seedSection(QStringLiteral("StowletControl"), ControlStartup::bootFileName, s_programDir),
            ConfigClient::SeedResult::Seeded);
        const QString backup = QDir(test::testHome()).filePath(QStringLiteral("backup"));
        QDir().mkpath(backup);
        root.SetContent(true, QStringLiteral("Componants.Stowlet.Configured"));
        root.SetContent(true, QStringLiteral("Componants.Stowlet.Run"));
        root.SetContent(false, QStringLiteral("Componants.StowletControl.Hidden"));
        root.SetContent(backup, QStringLiteral("Componants.Stowlet.History.BackupPath"));
        root.SetContent(QVariant::fromValue(*AutomationDateTime::make(2001, 1, 1)),
            QStringLiteral("Componants.Stowlet.History.NextBackup"));
        m_startup = std::make_unique<ControlStartup>();
        m_startup->setBootFolder(s_programDir);
        ASSERT_TRUE(m_startup->main());
        m_unloaded = std::make_unique<QSignalSpy>(window(), &PopupWindow::unloaded);
    }

    PopupWindow* window() const { return m_startup->mainWindow(); }

    std::unique_ptr<ControlStartup> m_startup;
    std::unique_ptr<QSignalSpy> m_unloaded;
};

TEST_F(InfoTabsWindowBusTest, TheSummaryIsInFrontAndTheTimerOpensTheManagerWhenABackupIsDue)
{
    startRunning();
    ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
    auto* tree = window()->findChild<QTreeWidget*>(QStringLiteral("tvwSuSelector"));
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(tree->isHidden());
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));

    test::RecordingBackupManager manager;
    // An hour ahead: within one interval, so not due again.
    const QDateTime hourAhead = QDateTime::currentDateTime().addSecs(3600);
    const AutomationDate later = *AutomationDateTime::fromDateTime(
        QDateTime(hourAhead.date(), QTime(hourAhead.time().hour(), hourAhead.time().minute())));
    manager.onShow = [&] { window()->engine().History().SetNextBackup(later); };
    window()->context().setBackupManager(&manager);
    window()->backupTimer()->setInterval(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.shown > 0; }, 20000));
    EXPECT_EQ(window()->findChild<QDateTimeEdit*>(QStringLiteral("dtpBaNextBackup"))->dateTime(),
        AutomationDateTime::toDateTime(later));
    EXPECT_FALSE(window()->engine().History().BackupDue())
        << AutomationDateTime::toDateTime(window()->engine().History().NextBackup()).toString().toStdString() << " shown "
        << manager.shown;
    window()->backupTimer()->setInterval(60000);
    window()->context().setBackupManager(nullptr);
}

} // namespace
