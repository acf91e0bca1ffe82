// Unattended backups with nobody at the desktop: the whole panel against the real engine and
// configuration store on the private bus, under a virtual X display with a notification-area host
// that opens the tray menu as a person at the desktop's panel does. The panel's backup timer opens
// the backup manager, whose countdown presses Backup Now; nothing is answered by the test.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/backup/BackupManagerForm.h"
#include "controlpanel/backup/BackupProblemsForm.h"
#include "controlpanel/backup/BackupProgressColumn.h"
#include "controlpanel/backup/tests/BackupPanelBus.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelTrayBusFixture.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/BusServices.h"
#include "tests/support/ClientProcess.h"
#include "tests/support/NotificationAreaHost.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

using namespace qv;
using namespace qv::test;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
constexpr int waitMsecs = 60000;

QString backupPath()
{
    return QDir(testHome()).filePath(QStringLiteral("backup"));
}

// A top-level window of the panel by its name, when it shows.
QWidget* shownWindow(const QString& name)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name && window->isVisible())
            return window;
    }
    return nullptr;
}

QStringList linesOf(QWidget& problems)
{
    QStringList lines;
    const auto* list = problems.findChild<QListWidget*>(QStringLiteral("lstMessages"));
    for (int row = 0; list && row < list->count(); ++row)
        lines << list->item(row)->text();
    return lines;
}

class BackupUnattendedPanelBusTest : public PanelTrayBusFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PanelTrayBusFixture::SetUp());
        const ConfigEntryRef root = ConfigClient::root();
        // The countdown presses on the manager's first tick.
        root.Entry(BackupManagerForm::sectionKey + QStringLiteral(".AutoDelay"), true, QStringLiteral("Integer"),
                qint16(30))
            .SetContent(QVariant::fromValue(qint16(1)));
        startPanel(s_programDir);
        ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
        ASSERT_TRUE(s_host->waitForItem());

        // One agent over the inbox, filed once by the engine's timer, makes the period stores.
        const QString inbox = ScenarioProfile::defaultFolderPaths({ outlook::NameSpace::FolderInbox })
                                  .value(outlook::NameSpace::FolderInbox);
        const AgentRef agent = history().CreateAgent(QStringLiteral("Received Emails"));
        ASSERT_FALSE(agent.isNull());
        agent.SetPurgeDisabled(true);
        agent.AddFolder(inbox);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return agent.LastFile().days > 0 && !window()->engine().Monitor().Processing(); }, waitMsecs));
    }

    void TearDown() override
    {
        // A dialog left waiting for a person (a failed test) goes, so that the panel can end.
        for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) {
            QApplication::activeModalWidget()->close();
            QTest::qWait(100);
        }
        ModalDialog::clearAnswers();
        PanelBusFixture::TearDown();
    }

    HistoryRef history() const { return window()->engine().History(); }
    // An unattended backup into the test's backup folder under the policy, due now, the interval
    // that many units.
    void setBackupDue(osBackupPolicy policy, const QString& everyUnits, qint32 everyCount) const
    {
        const HistoryRef archive = history();
        archive.SetBackupPath(backupPath());
        archive.SetBackupPolicy(policy);
        archive.SetBackupUnattended(true);
        archive.SetBackupEveryUnits(everyUnits);
        archive.SetBackupEveryCount(everyCount);
        archive.SetNextBackup(AutomationDate { AutomationDateTime::now().days - 1 });
    }
    static bool trayOffers(const QString& label)
    {
        for (const NotificationAreaHost::MenuEntry& entry : s_host->menu()) {
            if (entry.label == label)
                return entry.enabled;
        }
        return false;
    }

};

// With unattended operation on, a store whose copy keeps failing (a folder of its name in the backup
// folder) and nobody at the desktop: the backup timer opens the manager, the countdown presses, and
// the failed run closes the window. Its problems stay on the screen without waiting for anyone: the
// timer takes the next backup when it falls due, and the tray menu is on offer, while the problems
// are still unread. The interval between backups is none at first (each failed run makes the next
// due at once); the second opening makes it an hour, so that the timer then rests.
TEST_F(BackupUnattendedPanelBusTest, AFailedUnattendedRunLeavesTheTimerAndTheTrayGoing)
{
    const HistoryRef archive = history();
    const QList<PeriodRef> periods = archive.Periods().Items();
    ASSERT_FALSE(periods.isEmpty());
    const QString failing = QFileInfo(periods.first().FullFileName()).fileName();
    ASSERT_TRUE(QDir().mkpath(QDir(backupPath()).filePath(failing)));
    setBackupDue(osBackupPolicy::BPAlways, QStringLiteral("Minutes"), 0);

    const QString manager = BackupManagerForm::title;
    int openings = 0;
    // Each opening of the manager is met by nobody; the second one lengthens the interval.
    const auto nobody = [&](QDialog& dialog) {
        if (dialog.windowTitle() != manager)
            return;
        if (++openings == 2) {
            history().SetBackupEveryUnits(QStringLiteral("Hours"));
            history().SetBackupEveryCount(1);
        }
    };
    ModalDialog::queueAnswer(nobody);
    ModalDialog::queueAnswer(nobody);
    window()->backupTimer()->setInterval(200);

    const bool timerWentOn = QTest::qWaitFor(
        [&] { return openings >= 2 && !shownWindow(BackupManagerForm::module) && !history().BackupDue(); }, waitMsecs);
    EXPECT_TRUE(timerWentOn) << "the next backup was not taken while the problems were unread";
    QWidget* problems = shownWindow(BackupProblemsForm::module);
    ASSERT_NE(problems, nullptr) << "the problems are not on the screen";
    EXPECT_FALSE(problems->isModal());
    const QStringList lines = linesOf(*problems);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(failing + QStringLiteral(": "))) << lines.first().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The tray menu is on offer and opens the About box, the problems still unread. (Refused, the
    // click is not made: it would be held and open the box after the test.)
    const bool offered = trayOffers(QStringLiteral("About"));
    EXPECT_TRUE(offered) << "the tray menu is refused";
    if (offered) {
        bool aboutShown = false;
        ModalDialog::queueAnswer([&](QDialog& about) {
            aboutShown = true;
            about.close();
        });
        EXPECT_TRUE(s_host->clickMenuItem(QStringLiteral("About")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return aboutShown && !QApplication::activeModalWidget(); }, waitMsecs));
        ModalDialog::clearAnswers();
    }

    // A person comes at last and reads them.
    if (problems->isVisible())
        QTest::mouseClick(problems->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    EXPECT_EQ(shownWindow(BackupProblemsForm::module), nullptr);
    window()->backupTimer()->setInterval(60000);
}

// A close of the main window made while the manager's unattended run is on is held until the
// manager has closed, and then ends the panel, the problems window with it. Each store that the run
// could not copy stays in the error log with its reason, to be read after the panel has gone.
TEST_F(BackupUnattendedPanelBusTest, AHeldCloseLeavesEachStoreNotCopiedInTheErrorLog)
{
    const HistoryRef archive = history();
    const QList<PeriodRef> periods = archive.Periods().Items();
    ASSERT_FALSE(periods.isEmpty());
    const QString failing = periods.first().FullFileName();
    ASSERT_TRUE(QDir().mkpath(QDir(backupPath()).filePath(QFileInfo(failing).fileName())));
    setBackupDue(osBackupPolicy::BPAlways, QStringLiteral("Hours"), 1);
    s_log->takeLines();

    bool closeHeld = false;
    ModalDialog::queueAnswer([&](QDialog& dialog) {
        if (dialog.windowTitle() != BackupManagerForm::title)
            return;
        window()->close();
        closeHeld = window()->isVisible() && !window()->isUnloadRequested();
    });
    window()->backupTimer()->setInterval(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_unloaded->count() > 0; }, waitMsecs)) << "the held close never came";
    EXPECT_TRUE(closeHeld) << "the close was not held while the manager was open";
    EXPECT_EQ(shownWindow(BackupProblemsForm::module), nullptr);
    QStringList logged;
    for (const QString& line : s_log->lines()) {
        if (line.contains(failing))
            logged << line;
    }
    ASSERT_EQ(logged.size(), 1) << s_log->lines().join(u'\n').toStdString();
    EXPECT_TRUE(logged.first().contains(u' ' + BackupManagerForm::module + u'.')) << logged.first().toStdString();
    EXPECT_TRUE(logged.first().contains(QStringLiteral("Path/File access error"))) << logged.first().toStdString();
}

// Another program holds a period store open (a shared lock, as a mail client with that store open
// holds it) when an unattended backup falls due with nothing else to copy. The countdown presses
// "Save && Close Outlook" once, which closes only the system's own sessions, so the store stays
// held: the manager then puts the backup off by the backup interval, says why in the error log and
// closes, its countdown never running on past that press; the engine is no longer frozen and the
// tray's menu is on offer again, while the other program still holds the store.
TEST_F(BackupUnattendedPanelBusTest, AStoreHeldByAnotherProgramPutsTheBackupOffAndFreesTheEngine)
{
    const HistoryRef archive = history();
    const QList<PeriodRef> periods = archive.Periods().Items();
    ASSERT_FALSE(periods.isEmpty());
    // Every store backed up already, so that the store-checking policy finds nothing to copy.
    QDir(backupPath()).removeRecursively();
    QDir().mkpath(backupPath());
    for (const PeriodRef& period : periods) {
        const QString file = period.FullFileName();
        ASSERT_TRUE(QFile::copy(file, QDir(backupPath()).filePath(QFileInfo(file).fileName())));
    }
    const QString held = periods.first().FullFileName();
    const ClientProcess otherProgram(QStringLiteral("flock"),
        { QStringLiteral("--shared"), QStringLiteral("--no-fork"), held, QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("echo ready; exec sleep 600") },
        waitMsecs);
    ASSERT_TRUE(otherProgram.isReady()) << "the other program does not hold the store";
    ConfigClient::root()
        .Entry(BackupManagerForm::sectionKey + QStringLiteral(".AutoDelay"))
        .SetContent(QVariant::fromValue(qint16(3)));
    setBackupDue(osBackupPolicy::BPCheckStore, QStringLiteral("Minutes"), 2);
    s_log->takeLines();

    // Nobody answers; the manager is watched while it shows. Should it still show long after its
    // countdown, a person comes at last and closes it.
    QPointer<BackupManagerForm> manager;
    QElapsedTimer shown;
    ModalDialog::queueAnswer([&](QDialog& dialog) {
        manager = qobject_cast<BackupManagerForm*>(&dialog);
        shown.start();
    });
    int lowestCountdown = 0;
    bool closeOutlookShown = false;
    bool stillShownAtTheBound = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!manager || !manager->isLoaded())
            return;
        lowestCountdown = std::min(lowestCountdown, manager->countdown());
        closeOutlookShown = closeOutlookShown || manager->mode() == BackupManagerForm::Mode::CloseOutlook;
        if (shown.hasExpired(30000)) {
            stillShownAtTheBound = true;
            window()->backupTimer()->setInterval(60000);
            manager->close();
        }
    });
    watch.start(20);
    window()->backupTimer()->setInterval(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.isNull() && !manager->isLoaded(); }, waitMsecs))
        << "the manager did not open and close";
    window()->backupTimer()->setInterval(60000);
    EXPECT_FALSE(stillShownAtTheBound) << "the manager holds the engine frozen";
    EXPECT_TRUE(closeOutlookShown);
    EXPECT_EQ(manager ? manager->outlookCloses() : -1, 1);
    EXPECT_GE(lowestCountdown, -1) << "the countdown ran on past its press";
    EXPECT_FALSE(window()->engine().Freeze());

    QStringList logged;
    for (const QString& line : s_log->lines()) {
        if (line.contains(QDir::toNativeSeparators(held)))
            logged << line;
    }
    ASSERT_EQ(logged.size(), 1) << s_log->lines().join(u'\n').toStdString();
    EXPECT_TRUE(logged.first().contains(BackupManagerForm::module)) << logged.first().toStdString();
    EXPECT_TRUE(logged.first().contains(QStringLiteral("held by another program"))) << logged.first().toStdString();
    // The next backup falls due after the interval, not at once.
    const qint64 due = AutomationDateTime::toLinearMsecs(history().NextBackup()) / 1000
        - AutomationDateTime::toLinearMsecs(AutomationDateTime::now()) / 1000;
    EXPECT_GT(due, 60);
    EXPECT_LE(due, 120);
    EXPECT_TRUE(QTest::qWaitFor([] { return trayOffers(QStringLiteral("About")); }, 10000)) << "the tray menu is refused";
}

// Another program commits to a store some 59 times a second when an unattended backup falls due,
// and goes on through it: the copy of that store is the store as of one of its commits, whole, and
// recorded; or it is not copied, and neither it nor the run is recorded. The manager closes by
// itself either way, and none of that program's commits fails. (Copied as it stood, the store was a
// damaged copy, recorded as good.)
TEST_F(BackupUnattendedPanelBusTest, AnUnattendedBackupWhileAnotherProgramWritesAStoreCopiesItWholeOrNotAtAll)
{
    const HistoryRef archive = history();
    const QList<PeriodRef> periods = archive.Periods().Items();
    ASSERT_FALSE(periods.isEmpty());
    const PeriodRef period = periods.last();
    const QString written = period.FullFileName();
    ASSERT_EQ(
        QProcess::execute(OtherStoreProgram::path(), { QStringLiteral("grow"), written, QStringLiteral("64") }), 0);
    const auto shrink = qScopeGuard([&] {
        EXPECT_EQ(QProcess::execute(OtherStoreProgram::path(), { QStringLiteral("shrink"), written }), 0);
    });
    OtherStoreProgram other(QStringLiteral("commit-steadily"), written, { QStringLiteral("59") });
    ASSERT_TRUE(other.isReady());
    QDir(backupPath()).removeRecursively();
    QDir().mkpath(backupPath());
    period.SetBackupRecorded(AutomationDate { 0 });
    setBackupDue(osBackupPolicy::BPAlways, QStringLiteral("Hours"), 1);

    QPointer<BackupManagerForm> manager;
    ModalDialog::queueAnswer([&](QDialog& dialog) { manager = qobject_cast<BackupManagerForm*>(&dialog); });
    window()->backupTimer()->setInterval(200);
    const bool closed = QTest::qWaitFor([&] { return !manager.isNull() && !manager->isLoaded(); }, waitMsecs);
    window()->backupTimer()->setInterval(60000);
    ASSERT_TRUE(closed) << "the manager did not open and close by itself";
    EXPECT_FALSE(window()->engine().Freeze());

    const QString copy = QDir(backupPath()).filePath(QFileInfo(written).fileName());
    QWidget* problems = shownWindow(BackupProblemsForm::module);
    if (period.BackupRecorded().days > 0) {
        const OtherStoreProgram::CopyCheck check = OtherStoreProgram::checkCopy(copy);
        EXPECT_EQ(check.integrity, QStringLiteral("ok"));
        EXPECT_TRUE(check.oneCommit);
        EXPECT_EQ(problems, nullptr);
    } else {
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
        ASSERT_NE(problems, nullptr) << "the store not copied is not said";
        const QStringList lines = linesOf(*problems);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().startsWith(QFileInfo(written).fileName() + QStringLiteral(": ")));
    }
    if (problems && problems->isVisible())
        QTest::mouseClick(problems->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    EXPECT_FALSE(other.output().contains("failed")) << "a commit of the other program failed";
}

// The copies slowed, so that a run lasts while a store is copied.
class BackupUnattendedEngineEndsBusTest : public BackupUnattendedPanelBusTest
{
protected:
    void SetUp() override
    {
        setServerEnvironment({ { QStringLiteral("QV_STORE_BLOCK_DELAY_US"), QStringLiteral("400000") } });
        BackupUnattendedPanelBusTest::SetUp();
    }
    void TearDown() override
    {
        setServerEnvironment({ { QStringLiteral("QV_STORE_BLOCK_DELAY_US"), QString() } });
        BackupUnattendedPanelBusTest::TearDown();
    }
};

// Unattended, the engine is killed while the manager's run copies a store: the run ends as failed and
// the manager closes, the next backup is put off by the interval on the engine the panel attaches to
// next, and that engine runs; once a backup falls due again, the timer opens the manager on it.
TEST_F(BackupUnattendedEngineEndsBusTest, AfterTheEngineEndsDuringABackupBackupsComeBack)
{
    const HistoryRef archive = history();
    archive.SetBackupPath(backupPath());
    archive.SetBackupPolicy(osBackupPolicy::BPAlways);
    archive.SetBackupUnattended(true);
    archive.SetBackupEveryUnits(QStringLiteral("Hours"));
    archive.SetBackupEveryCount(1);
    const AutomationDate yesterday { AutomationDateTime::now().days - 1 };
    archive.SetNextBackup(yesterday);

    int openings = 0;
    uint killed = 0;
    QMetaObject::Connection copying;
    const auto nobody = [&](QDialog& dialog) {
        if (dialog.windowTitle() != BackupManagerForm::title || ++openings > 1)
            return;
        copying = BackupPanelBus::onProgress(dialog, [&](int, const QString& text) {
            if (killed != 0 || !text.endsWith(u'%'))
                return;
            killed = ScenarioEngine::pid();
            ::kill(pid_t(killed), SIGKILL);
        });
    };
    ModalDialog::queueAnswer(nobody);
    ModalDialog::queueAnswer(nobody);
    window()->backupTimer()->setInterval(200);
    const auto restoreTimer = qScopeGuard([&] { window()->backupTimer()->setInterval(60000); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return killed != 0 && !shownWindow(BackupManagerForm::module); }, waitMsecs))
        << "the run did not end without its engine";
    QObject::disconnect(copying);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const uint engine = ScenarioEngine::pid();
            return engine != 0 && engine != killed && window()->state() == PopupStates::RunningVisible;
        },
        waitMsecs))
        << "no engine runs after the one killed";
    const qint64 due = AutomationDateTime::toLinearMsecs(history().NextBackup()) / 1000
        - AutomationDateTime::toLinearMsecs(AutomationDateTime::now()) / 1000;
    EXPECT_GT(due, 3000) << "the next backup was not put off";
    EXPECT_LE(due, 3600);
    EXPECT_EQ(openings, 1);

    history().SetNextBackup(yesterday);
    EXPECT_TRUE(QTest::qWaitFor([&] { return openings == 2; }, waitMsecs)) << "the manager never opened again";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownWindow(BackupManagerForm::module) && !history().BackupDue(); }, waitMsecs * 3))
        << "the backup on the next engine did not end";
}

// The moments of an unattended run at which its engine is killed.
enum class RunMoment {
    // Backup Now pressed while the engine files: the copy waits for that run to end.
    StartWaitsForAFilingRun,
    // Some way into the copy of a store grown large, at the disk's pace.
    DuringTheCopy,
    // As the engine reports a store copied.
    AsTheCopyEnds,
    // As the engine is asked for the configuration's backup, the copies made.
    BeforeTheConfigurationBackup,
};

const char* nameOf(RunMoment moment)
{
    switch (moment) {
    case RunMoment::StartWaitsForAFilingRun:
        return "StartWaitsForAFilingRun";
    case RunMoment::DuringTheCopy:
        return "DuringTheCopy";
    case RunMoment::AsTheCopyEnds:
        return "AsTheCopyEnds";
    case RunMoment::BeforeTheConfigurationBackup:
        return "BeforeTheConfigurationBackup";
    }
    return "";
}

// The engine killed at one moment of an unattended run, nobody at the desktop. Only the engine that
// the panel starts with takes the set-up's kill point and slowed filing: the one the bus starts
// next has neither.
class BackupUnattendedEngineKilledBusTest : public BackupUnattendedPanelBusTest,
                                            public ::testing::WithParamInterface<RunMoment>
{
protected:
    void SetUp() override
    {
        QMap<QString, QString> environment;
        if (GetParam() == RunMoment::BeforeTheConfigurationBackup)
            environment.insert(QStringLiteral("QV_KILL_AT"), QStringLiteral("Stowlet.BackupTasks"));
        if (GetParam() == RunMoment::StartWaitsForAFilingRun)
            environment.insert(QStringLiteral("QV_STORE_ROW_DELAY_US"), QStringLiteral("50000"));
        setServerEnvironment(environment);
        BackupUnattendedPanelBusTest::SetUp();
        setServerEnvironment(clearedEnvironment());
    }
    void TearDown() override
    {
        setServerEnvironment(clearedEnvironment());
        BackupUnattendedPanelBusTest::TearDown();
    }
    static QMap<QString, QString> clearedEnvironment()
    {
        return { { QStringLiteral("QV_KILL_AT"), QString() }, { QStringLiteral("QV_STORE_ROW_DELAY_US"), QString() } };
    }
};

// The run ends as failed within moments of the engine's end, its reason on the screen; the manager
// closes, and the next backup is put off by the interval on the engine the panel runs next. Nothing
// is pressed against the engine gone, and the error log holds the engine's end and the stores not
// copied, but no failure of the panel's own. Exit is on offer in the tray menu at every look, and
// ends the panel at the end.
TEST_P(BackupUnattendedEngineKilledBusTest, TheRunEndsAsFailedAndTheNextBackupIsPutOff)
{
    const RunMoment moment = GetParam();
    const HistoryRef archive = history();
    const QList<PeriodRef> periods = archive.Periods().Items();
    ASSERT_FALSE(periods.isEmpty());
    const QString grown = periods.last().FullFileName();
    if (moment == RunMoment::DuringTheCopy) {
        ASSERT_EQ(QProcess::execute(OtherStoreProgram::path(), { QStringLiteral("grow"), grown, QStringLiteral("192") }), 0);
    }
    const auto shrink = qScopeGuard([&] {
        if (moment == RunMoment::DuringTheCopy)
            QProcess::execute(OtherStoreProgram::path(), { QStringLiteral("shrink"), grown });
    });
    QDir(backupPath()).removeRecursively();
    QDir().mkpath(backupPath());
    setBackupDue(osBackupPolicy::BPAlways, QStringLiteral("Hours"), 1);

    // The engine goes at the moment: killed by the test as the manager shows the run's progress, or
    // by its own kill point.
    const uint engine = ScenarioEngine::pid();
    ASSERT_NE(engine, 0u);
    QElapsedTimer sinceKill;
    const auto kill = [&] {
        if (sinceKill.isValid())
            return;
        sinceKill.start();
        ::kill(pid_t(engine), SIGKILL);
    };
    QPointer<BackupManagerForm> manager;
    ModalDialog::queueAnswer([&](QDialog& dialog) {
        manager = qobject_cast<BackupManagerForm*>(&dialog);
        if (!manager)
            return;
        BackupPanelBus::onProgress(*manager, [&](int, const QString& text) {
            if ((moment == RunMoment::DuringTheCopy && text.endsWith(u'%') && text != QStringLiteral("0%"))
                || (moment == RunMoment::AsTheCopyEnds && text == BackupProgressColumn::completeText))
                kill();
        });
    });
    // Exit is on offer at every look of the tray menu, from now to the end.
    int looks = 0;
    int exitRefused = 0;
    QTimer tray;
    QObject::connect(&tray, &QTimer::timeout, [&] {
        ++looks;
        if (!trayOffers(QStringLiteral("Exit")))
            ++exitRefused;
    });
    tray.start(250);

    // While the manager shows, the test acts from timers only: the manager waits in its own loop. A
    // manager still open a minute after its engine's end is closed, as a person would at last.
    bool stillShownAtTheBound = false;
    bool startWaited = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!manager)
            return;
        // The engine's own kill point: its name has left the bus. Seen also when the manager has
        // closed already, as it may on a loaded machine before this timer comes round.
        if (moment == RunMoment::BeforeTheConfigurationBackup && !sinceKill.isValid() && ScenarioEngine::pid() != engine)
            sinceKill.start();
        if (!manager->isLoaded())
            return;
        if (moment == RunMoment::StartWaitsForAFilingRun && !sinceKill.isValid() && manager->backupRunning()) {
            // Pressed, and no copy begun: the engine still files.
            startWaited = BackupPanelBus::progressColumn(*manager).join(QString()).isEmpty()
                && window()->engine().Monitor().Processing();
            kill();
        }
        if (sinceKill.isValid() && sinceKill.hasExpired(60000) && !stillShownAtTheBound) {
            stillShownAtTheBound = true;
            MessageBox::queueAnswer(MessageBox::Button::Ok);
            manager->close();
        }
    });
    watch.start(20);
    // Listeners of the engine's events that have stopped answering hold the engine's filing run some
    // seconds (the engine waits for each a while): long enough, on a loaded machine too, for the
    // manager to open and press while the engine files.
    std::vector<std::unique_ptr<ClientProcess>> listeners;
    if (moment == RunMoment::StartWaitsForAFilingRun) {
        // The agent files again, slowly; Backup Now on the Backup tab opens the manager meanwhile,
        // whose countdown presses at once.
        for (int i = 0; i < 8; ++i) {
            listeners.push_back(
                std::make_unique<ClientProcess>(QStringLiteral(QV_PANEL_EVENTS_CLIENT), QStringList {}, 30000));
            ASSERT_TRUE(listeners.back()->isReady());
            listeners.back()->signal(SIGSTOP);
        }
        history().Agent(QStringLiteral("Received Emails")).SetLastFile(AutomationDate {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return window()->engine().Monitor().Processing(); }, waitMsecs));
        window()->selectTab(int(PopupWindow::tabKeys.indexOf(QStringLiteral("Backup"))));
        auto* backupNow = window()->findChild<QPushButton*>(QStringLiteral("cmdBaBackupNow"));
        ASSERT_NE(backupNow, nullptr);
        QTimer::singleShot(0, backupNow, [backupNow] { backupNow->click(); });
    } else {
        window()->backupTimer()->setInterval(200);
    }
    const auto restoreTimer = qScopeGuard([&] { window()->backupTimer()->setInterval(60000); });
    const qsizetype failuresBefore = s_log->failureLines(QStringLiteral("StowletControl")).size();

    const bool closed = QTest::qWaitFor([&] { return sinceKill.isValid() && manager && !manager->isLoaded(); }, waitMsecs * 3);
    window()->backupTimer()->setInterval(60000);
    for (const auto& listener : listeners)
        listener->signal(SIGCONT);
    ASSERT_TRUE(sinceKill.isValid()) << "the engine was not killed";
    if (moment == RunMoment::StartWaitsForAFilingRun) {
        EXPECT_TRUE(startWaited) << "the copy did not wait for the filing run";
    }
    ASSERT_TRUE(closed) << "the manager did not close";
    EXPECT_FALSE(stillShownAtTheBound) << "the manager stayed open after its engine ended";
    EXPECT_LT(sinceKill.elapsed(), 10000) << "the manager closed " << sinceKill.elapsed() << " ms after its engine ended";

    // The next engine runs, and the next backup is put off by the interval on it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const uint now = ScenarioEngine::pid();
            return now != 0 && now != engine && window()->state() == PopupStates::RunningVisible
                && window()->engine().History().BackupDue() == false;
        },
        waitMsecs))
        << "the next backup was not put off on the next engine";
    const qint64 due = AutomationDateTime::toLinearMsecs(history().NextBackup()) / 1000
        - AutomationDateTime::toLinearMsecs(AutomationDateTime::now()) / 1000;
    EXPECT_GT(due, 3000) << "the next backup was not put off by the interval";
    EXPECT_LE(due, 3600);

    // The reason is on the screen.
    QWidget* problems = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = shownWindow(BackupProblemsForm::module)) != nullptr; }, 10000))
        << "the run's failure is not said";
    if (problems) {
        EXPECT_TRUE(linesOf(*problems).join(u'\n').contains(QStringLiteral("the engine ended")))
            << linesOf(*problems).join(u'\n').toStdString();
        QTest::mouseClick(problems->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    }

    // The log: the engine's end, and no failure of the panel's own.
    EXPECT_TRUE(s_log->hasLineContaining(QStringLiteral("StowletControl frmPopup.mobjStowlet_Gone: The engine ended unexpectedly")));
    const QStringList failures = s_log->failureLines(QStringLiteral("StowletControl")).mid(failuresBefore);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();

    // Exit: on offer throughout, and it ends the panel.
    tray.stop();
    EXPECT_GT(looks, 0);
    EXPECT_EQ(exitRefused, 0) << "Exit was refused at " << exitRefused << " of " << looks << " looks";
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Exit")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_unloaded->count() > 0; }, 30000)) << "Exit did not end the panel";
}

INSTANTIATE_TEST_SUITE_P(Moments, BackupUnattendedEngineKilledBusTest,
    ::testing::Values(RunMoment::StartWaitsForAFilingRun, RunMoment::DuringTheCopy, RunMoment::AsTheCopyEnds,
        RunMoment::BeforeTheConfigurationBackup),
    [](const ::testing::TestParamInfo<RunMoment>& info) { return std::string(nameOf(info.param)); });

} // namespace
