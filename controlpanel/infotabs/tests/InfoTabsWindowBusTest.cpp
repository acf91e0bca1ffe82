// The summary, periods, backup and log pages in the panel's main window, started as the program
// starts it against the real engine and configuration store on the private bus: the Summary page in
// front when the tabs first show, and the backup timer (at a short interval) opening the backup
// manager when a backup is due, with the Backup page showing the next backup it set, but not while
// the engine processes.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/infotabs/tests/InfoTabsBusFixture.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/AgentRef.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"
#include "platform/automation/EventSink.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"
#include "tests/support/YearlyArchiveSettings.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::writeYearlyArchiveSettings;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
const QString s_engineDir = QStringLiteral(QV_ENGINE_PROGRAM_DIR);

class InfoTabsWindowBusTest : public test::PanelBusFixture
{
protected:
    void SetUp() override
    {
        PanelBusFixture::SetUp();
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
        MessageBox::clearAnswers();
        MessageBox::takePrompts();
    }

    // A configured engine that runs, with a backup folder whose backup is due; the archive's
    // settings, when asked for, are a yearly archive in the test's home, its file timer ticking
    // at the given interval (five times a second unless told).
    void startRunning(bool archive = false, qint16 engineTickMs = 200)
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
        if (archive) {
            writeYearlyArchiveSettings(root, QStringLiteral("Componants.Stowlet.History"),
                QDir(test::testHome()).filePath(QStringLiteral("stores")), backup);
            root.SetContent(QVariant::fromValue(engineTickMs), QStringLiteral("Componants.Stowlet.TimerInterval"));
        }
        startPanel(s_programDir);
    }


    // The window's backup manager: it notes whether the engine processed when it opened, and
    // moves the next backup an hour ahead, as a backup would.
    void recordOpenings(test::RecordingBackupManager& manager, bool& processingAtShow)
    {
        const QDateTime hourAhead = QDateTime::currentDateTime().addSecs(3600);
        manager.onShow = [this, &processingAtShow, hourAhead] {
            processingAtShow = window()->engine().Monitor().Processing();
            window()->engine().History().SetNextBackup(*AutomationDateTime::fromDateTime(hourAhead));
        };
        window()->context().setBackupManager(&manager);
    }

    // A new agent whose filing of the notes folder is due at the engine's next tick.
    void addNotesAgent()
    {
        const AgentRef notes = window()->engine().History().CreateAgent(QStringLiteral("Notes"));
        ASSERT_FALSE(notes.isNull());
        notes.SetPurgeDisabled(true);
        ASSERT_TRUE(notes.AddFolder(test::ScenarioProfile::defaultFolderPaths({ outlook::NameSpace::FolderNotes })
                .value(outlook::NameSpace::FolderNotes)));
    }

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

    // Opened from the backup tab's button while a backup is due, the manager stays open over
    // several ticks: none of them opens it a second time.
    window()->engine().History().SetNextBackup(
        *AutomationDateTime::fromDateTime(QDateTime::currentDateTime().addSecs(-60)));
    manager.shown = 0;
    manager.onShow = [&] {
        QTest::qWait(400);
        window()->engine().History().SetNextBackup(later);
    };
    manager.showModal();
    EXPECT_EQ(manager.shown, 1);

    window()->backupTimer()->setInterval(60000);
    window()->context().setBackupManager(nullptr);
}

// While the engine processes (held in its run by answering its Activity "Start" only after several
// ticks), a due backup opens no manager; the first tick once the run has ended opens it. The Log
// tab's level stays "Off": the tick asks the monitor itself.
TEST_F(InfoTabsWindowBusTest, TheTimerOpensNoManagerWhileTheEngineProcessesAndOneOnceItHasEnded)
{
    test::ScenarioProfile::build(1);
    startRunning(true);
    ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
    ASSERT_TRUE(window()->engine().History().BackupDue());
    EXPECT_EQ(window()->engine().Logging(), QStringLiteral("Off"));

    test::RecordingBackupManager manager;
    bool processingAtShow = true;
    recordOpenings(manager, processingAtShow);

    QTimer* timer = window()->backupTimer();
    int ticks = 0;
    // Connected after the window's own handler, so each count follows a tick that has run.
    const QMetaObject::Connection counting = QObject::connect(timer, &QTimer::timeout, [&] { ++ticks; });
    int ticksWhileHeld = 0;
    int shownWhileHeld = -1;
    bool processingAfterHold = false;
    bool held = false;
    EventConnection activity(window()->engine().handle(), [&](const QString& event, QVariantList& args) {
        if (held || event != QLatin1String("Activity") || args.value(0).toString() != QLatin1String("Start"))
            return;
        held = true;
        // The engine waits for this answer (up to three seconds), its monitor saying it processes.
        ticks = 0;
        timer->setInterval(50);
        if (QTest::qWaitFor([&] { return ticks >= 3; }, 2000))
            ticksWhileHeld = ticks;
        shownWhileHeld = manager.shown;
        processingAfterHold = window()->engine().Monitor().Processing();
    });

    ASSERT_NO_FATAL_FAILURE(addNotesAgent());

    ASSERT_TRUE(QTest::qWaitFor([&] { return held; }, 30000));
    EXPECT_GE(ticksWhileHeld, 3);
    EXPECT_TRUE(processingAfterHold) << "the engine did not wait for the hold";
    EXPECT_EQ(shownWhileHeld, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.shown > 0; }, 30000));
    EXPECT_EQ(manager.shown, 1);
    EXPECT_FALSE(processingAtShow);

    activity.disconnect();
    QObject::disconnect(counting);
    timer->setInterval(60000);
    window()->context().setBackupManager(nullptr);
}

// A backup falls due while the engine files, and the panel's once-a-minute check lands in that run
// (the engine answering its Activity "Start" only after the check): the check finds the engine
// processing, and the next one is a minute away. The manager opens as soon as the run has ended,
// with the engine ticking at its shipped five seconds and the panel's timer at its minute.
TEST_F(InfoTabsWindowBusTest, ADueBackupFoundDuringARunIsTakenOnceTheRunHasEnded)
{
    test::ScenarioProfile::build(1);
    startRunning(true, 5000);
    ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
    ASSERT_TRUE(window()->engine().History().BackupDue());
    QTimer* timer = window()->backupTimer();
    ASSERT_EQ(timer->interval(), 60000);

    test::RecordingBackupManager manager;
    bool processingAtShow = true;
    recordOpenings(manager, processingAtShow);

    int ticks = 0;
    const QMetaObject::Connection counting = QObject::connect(timer, &QTimer::timeout, [&] { ++ticks; });
    bool held = false;
    int ticksInRun = 0;
    QElapsedTimer sinceRun;
    EventConnection activity(window()->engine().handle(), [&](const QString& event, QVariantList& args) {
        if (held || event != QLatin1String("Activity") || args.value(0).toString() != QLatin1String("Start"))
            return;
        held = true;
        // One check while the engine processes, then the timer back at its minute, restarted.
        timer->setInterval(10);
        if (QTest::qWaitFor([&] { return ticks > 0; }, 2000))
            ticksInRun = ticks;
        timer->setInterval(60000);
        sinceRun.start();
    });

    ASSERT_NO_FATAL_FAILURE(addNotesAgent());

    ASSERT_TRUE(QTest::qWaitFor([&] { return held; }, 30000));
    EXPECT_EQ(ticksInRun, 1);
    EXPECT_EQ(manager.shown, 0);
    // Well before the timer's next minute.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.shown > 0; }, 20000)) << "no backup manager";
    EXPECT_LT(sinceRun.elapsed(), 30000);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(manager.shown, 1);
    EXPECT_FALSE(processingAtShow);

    activity.disconnect();
    QObject::disconnect(counting);
    window()->context().setBackupManager(nullptr);
}

} // namespace
