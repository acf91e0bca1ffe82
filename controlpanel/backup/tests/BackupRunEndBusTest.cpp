// How a backup run ends in the backup manager when its last event meets the manager's ask of the
// copy server (after missed events, or while a run that a close cancelled drains), and what such a
// run leaves for the person and the error log however the manager was closed. Against the real
// servers on the private bus, over a demo profile filed by the engine, with this process's call
// bound and the engine's backlog bound shortened and the copy slowed; the engine is stopped
// (SIGSTOP) where a run must wait at a given step.
#include "controlpanel/backup/BackupManagerForm.h"
#include "controlpanel/backup/BackupProblemsForm.h"
#include "controlpanel/backup/tests/BackupPanelBus.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PanelWait.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/RemoteObject.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/BusMonitor.h"
#include "tests/support/BusServices.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

#include <functional>
#include <memory>

using namespace qv;
using namespace qv::test;
using Mode = BackupManagerForm::Mode;

namespace {

constexpr int waitMsecs = BackupPanelBus::waitMsecs;

QString storePath()
{
    return QDir(testHome()).filePath(QStringLiteral("stores"));
}

QString backupPath()
{
    return QDir(testHome()).filePath(QStringLiteral("backup"));
}

QString backupOf(const QString& storeFile)
{
    return QDir(backupPath()).filePath(QFileInfo(storeFile).fileName());
}

bool backedUp(const QString& storeFile)
{
    const QFileInfo backup(backupOf(storeFile));
    return backup.isFile() && backup.size() == QFileInfo(storeFile).size();
}

// The error log's lines that the backup manager wrote.
// The manager's lines of the log file, but the asks of a stopped engine that ran out their bound,
// which the tests bring about on purpose.
QStringList managerLogLines()
{
    QFile log(ErrorLogClient::errorObject().get(QStringLiteral("LogFilePath")).toString());
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString marker = QStringLiteral(" : ") + BackupManagerForm::module + QStringLiteral(" : ");
    QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n').filter(marker);
    lines.removeIf([](const QString& line) { return line.endsWith(QStringLiteral("(%1)").arg(AutomationError::CallFailed)); });
    return lines;
}

QStringList readProblems(const QDialog& dialog)
{
    QStringList lines;
    const QListWidget* messages = dialog.findChild<QListWidget*>(QStringLiteral("lstMessages"));
    for (int row = 0; messages && row < messages->count(); ++row)
        lines << messages->item(row)->text();
    return lines;
}

// The problems as they stay on the screen once the manager has closed, closed by OK once read;
// empty when none show.
QStringList takeProblemsLeftShown()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (!dialog || window->objectName() != BackupProblemsForm::module || !window->isVisible() || window->isModal())
            continue;
        const QStringList lines = readProblems(*dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        return lines;
    }
    return {};
}

// Waits, without serving anything, until the process has ended (gone, or a zombie not yet reaped).
bool waitStalledForProcessEnd(uint pid)
{
    QElapsedTimer waiting;
    waiting.start();
    while (waiting.elapsed() < waitMsecs) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const qsizetype state = line.lastIndexOf(')') + 2;
        if (state < 2 || state >= line.size() || line.at(state) == 'Z')
            return true;
        QThread::msleep(20);
    }
    return false;
}

// A stopped engine, continued once the backup manager asks it again after an ask that ran out its
// bound: such an ask first waits for the engine's answer to a ping, so the engine's first work when
// it runs again meets the manager inside the ask. The window's timers that ask (the status tick,
// the check while a cancelled run drains) arm the continue once an ask of theirs has run out; the
// manager's other calls in that tick go to the configuration store.
class EngineHeldUntilAsked
{
public:
    explicit EngineHeldUntilAsked(const QObject& window)
    {
        for (QTimer* timer : window.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
            QObject::connect(timer, &QTimer::timeout, &m_check, [this] {
                m_armed = m_pid != 0 && AutomationBus::instance().isSilent(m_engine);
            });
        }
        m_check.setInterval(20);
        QObject::connect(&m_check, &QTimer::timeout, [this] {
            if (!m_armed || !AutomationBus::waitingOnCall() || !AutomationBus::instance().isSilent(m_engine))
                return;
            m_check.stop();
            m_resumed = ::kill(pid_t(m_pid), SIGCONT) == 0;
        });
    }
    ~EngineHeldUntilAsked()
    {
        if (m_pid != 0)
            ::kill(pid_t(m_pid), SIGCONT);
    }
    EngineHeldUntilAsked(const EngineHeldUntilAsked&) = delete;
    EngineHeldUntilAsked& operator=(const EngineHeldUntilAsked&) = delete;

    // Stops the engine that owns the object.
    void stop(const ObjectHandle& engineObject)
    {
        m_engine = engineObject.remote()->owner();
        m_pid = ScenarioEngine::pid();
        ASSERT_NE(m_pid, 0u);
        ASSERT_EQ(::kill(pid_t(m_pid), SIGSTOP), 0);
        m_check.start();
    }
    bool stopped() const { return m_pid != 0; }
    bool resumed() const { return m_resumed; }

private:
    QTimer m_check;
    QString m_engine;
    uint m_pid = 0;
    bool m_armed = false;
    bool m_resumed = false;
};

class BackupRunEndBusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The manager's asks of a stopped engine run out within two seconds; the servers keep the
        // usual bound, so that the engine waits its full while on each answer of the manager.
        qputenv("QV_CALL_BOUND_MS", "2000");
        BackupPanelBus::attachFiled(30, storePath(), backupPath(), s_engine);
        if (HasFatalFailure())
            return;
        // From here on the engine drops a listener that leaves three events unanswered, and each
        // block of a backup copy takes a while, so that a run goes on past such a drop.
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QStringLiteral("3") },
            { QStringLiteral("QV_STORE_BLOCK_DELAY_US"), QStringLiteral("400000") } });
        ::kill(pid_t(ScenarioEngine::pid()), SIGKILL);
        ASSERT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, waitMsecs));
        s_engine->release();
        ASSERT_TRUE(s_engine->attach());
        s_engine->start();
        ASSERT_TRUE(QTest::qWaitFor([] { return !s_engine->root().Monitor().Processing(); }, waitMsecs));
    }

    static void TearDownTestSuite() { BackupPanelBus::release(s_engine); }

    void SetUp() override
    {
        m_context.setConfig(ConfigClient::root());
        m_context.setEngine(s_engine->root());
        history().SetBackupPath(backupPath());
        history().SetBackupPolicy(osBackupPolicy::BPAlways);
        m_form = std::make_unique<BackupManagerForm>(m_context);
        m_files = storeFiles();
        ASSERT_GE(m_files.size(), 3);
        ASSERT_GT(QFileInfo(m_files.first()).size(), 2 * 65400) << "the store must span several copy blocks";
    }

    void TearDown() override
    {
        BackupPanelBus::expectManagerDone(*m_form, s_engine->root());
        EXPECT_FALSE(m_form->isDraining());
        m_form.reset();
    }

    // A fresh backup folder, nothing recorded, unattended operation as given.
    void prepareRun(bool unattended, int autoDelay) const
    {
        QDir(backupPath()).removeRecursively();
        QDir().mkpath(backupPath());
        history().SetBackupRecorded(AutomationDate { 0 });
        for (const PeriodRef& period : history().Periods().Items())
            period.SetBackupRecorded(AutomationDate { 0 });
        history().SetBackupUnattended(unattended);
        ConfigClient::root()
            .Entry(BackupManagerForm::sectionKey + QStringLiteral(".AutoDelay"), true, QStringLiteral("Integer"), qint16(30))
            .SetContent(QVariant::fromValue(qint16(autoDelay)));
    }

    static HistoryRef history() { return s_engine->root().History(); }
    // After the engine was killed: a new engine, started, with nothing due, and the panel holding it.
    void restartEngine()
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, waitMsecs));
        s_engine->release();
        ASSERT_TRUE(s_engine->attach());
        s_engine->start();
        ASSERT_TRUE(QTest::qWaitFor([] { return !s_engine->root().Monitor().Processing(); }, waitMsecs));
        m_context.setEngine(s_engine->root());
    }
    static QStringList storeFiles()
    {
        QStringList files;
        for (const PeriodRef& period : history().Periods().Items())
            files << period.FullFileName();
        return files;
    }
    // Whether each period's backup is recorded, in the periods' order.
    static QList<bool> recordedPeriods()
    {
        QList<bool> recorded;
        for (const PeriodRef& period : history().Periods().Items())
            recorded << (period.BackupRecorded() != AutomationDate { 0 });
        return recorded;
    }

    void open(const ModalDialog::Answer& person)
    {
        ModalDialog::queueAnswer([person](QDialog& window) {
            PanelWait::whenAdmitted(&window, [person, target = QPointer<QDialog>(&window)] {
                if (target)
                    person(*target);
            });
        });
        m_form->showModal();
    }
    // Closes the window if it is still open, answering OK to the question a run asks.
    void closeIfOpen(QDialog& window) const
    {
        if (!window.isVisible())
            return;
        if (m_form->backupRunning())
            MessageBox::queueAnswer(MessageBox::Button::Ok);
        window.close();
    }

    // Opens the manager and presses Backup Now; what the test hooks into the run closes the window
    // (else it is closed once the run has ended).
    void backUpUntilClosed()
    {
        open([&](QDialog& window) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->mode() == Mode::BackupNow; }, waitMsecs));
            clickBackup();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, waitMsecs));
            closeIfOpen(window);
        });
    }
    Grid& grid() const { return *m_form->findChild<Grid*>(QStringLiteral("fgcPeriods")); }
    QString cell(int row, int column) const { return grid().text(row, column); }
    QStringList progressColumn() const { return BackupPanelBus::progressColumn(*m_form); }
    void clickBackup() const { m_form->findChild<QPushButton*>(QStringLiteral("cmdBackup"))->click(); }
    // Runs the handler at each write of a Progress cell (row, text) until the connection goes.
    QMetaObject::Connection onProgress(const std::function<void(int, const QString&)>& handler) const
    {
        return BackupPanelBus::onProgress(*m_form, handler);
    }

    static inline std::unique_ptr<ScenarioEngine> s_engine;
    PanelContext m_context;
    std::unique_ptr<BackupManagerForm> m_form;
    QStringList m_files;
};

// The manager stalls early in a run until the engine drops it (the run's events missed), then asks
// the copy server on each tick whether the run has ended. The engine is stopped right after the
// manager has heard the last store's copy, so that the run's end event, raised as soon as it runs
// again, meets the manager inside such an ask. The run ends once: one configuration checkpoint,
// nothing in the error log, the run recorded; unattended, the window closes itself.
TEST_F(BackupRunEndBusTest, ARunWhoseEndMeetsTheAskAfterMissedEventsEndsOnce)
{
    for (const bool unattended : { false, true }) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        prepareRun(unattended, unattended ? 1 : 30);
        const QStringList logBefore = managerLogLines();
        const AutomationDate before = AutomationDateTime::now();
        BusMonitor dropped(QStringLiteral("Dropped"));
        BusMonitor checkpoints(QStringLiteral("BackupTasks"));
        ASSERT_TRUE(dropped.isReady() && checkpoints.isReady());
        bool stalled = false;
        bool droppedWhileStalled = false;
        EngineHeldUntilAsked engine(*m_form);
        const QMetaObject::Connection stall = onProgress([&](int row, const QString& text) {
            if (stalled || row != 1 || !text.endsWith(u'%'))
                return;
            stalled = true;
            // No event loop runs here: the engine goes on copying and drops the manager.
            droppedWhileStalled = dropped.waitStalledFor("member=Dropped");
        });
        // The last store's copy heard and its period recorded: the engine waits on the answer.
        const QMetaObject::Connection lastCopy = QObject::connect(grid().selectionModel(),
            &QItemSelectionModel::currentChanged, m_form.get(), [&](const QModelIndex& current) {
                if (stalled && !engine.stopped() && current.row() == int(m_files.size()) - 1
                    && cell(int(m_files.size()), 8) == BackupProgressColumn::completeText)
                    engine.stop(s_engine->root().handle());
            });
        QStringList rowsAtTheEnd;
        open([&](QDialog& window) {
            if (!unattended) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->mode() == Mode::BackupNow; }, waitMsecs));
                clickBackup();
                EXPECT_TRUE(QTest::qWaitFor([&] { return !m_form->backupRunning(); }, waitMsecs));
                rowsAtTheEnd = progressColumn();
            }
            // Unattended, nobody acts: the countdown presses and the run's end closes the window.
            EXPECT_TRUE(QTest::qWaitFor([&] { return unattended ? !window.isVisible() : engine.resumed(); }, waitMsecs));
            closeIfOpen(window);
        });
        QObject::disconnect(stall);
        QObject::disconnect(lastCopy);
        ASSERT_TRUE(droppedWhileStalled) << "the engine did not drop the stalled manager";
        ASSERT_TRUE(engine.resumed()) << "the manager never asked the stopped engine";
        EXPECT_TRUE(checkpoints.waitFor("member=BackupTasks"));
        // A second checkpoint would have gone out before the window closed; the monitor is given a
        // moment to print it.
        EXPECT_FALSE(QTest::qWaitFor([&] { return checkpoints.count("member=BackupTasks") > 1; }, 1000));
        EXPECT_EQ(managerLogLines(), logBefore);
        EXPECT_GE(history().BackupRecorded(), before);
        EXPECT_EQ(recordedPeriods(), QList<bool>(m_files.size(), true));
        if (!unattended) {
            EXPECT_EQ(rowsAtTheEnd, QStringList(m_files.size(), BackupProgressColumn::completeText));
        }
    }
}

// Unattended with an "AutoDelay" of 0, so that any decision of the window would press Backup Now at
// once. The window is closed (OK to the question) as the last store's copy is heard, and the engine
// stops before it reads the answer; the run then drains with the window closed, the manager asking
// each second whether it has ended, and its end event comes inside such an ask. The run ends once:
// the engine is free again, and the closed window neither decides anything nor presses, nor writes
// to the error log.
TEST_F(BackupRunEndBusTest, ARunDrainingAfterACloseEndsOnceWhenItsEndMeetsTheAsk)
{
    prepareRun(true, 0);
    const QStringList logBefore = managerLogLines();
    EngineHeldUntilAsked engine(*m_form);
    Mode modeAtTheClose = Mode::Neutral;
    const QMetaObject::Connection lastCopy = QObject::connect(grid().selectionModel(),
        &QItemSelectionModel::currentChanged, m_form.get(), [&](const QModelIndex& current) {
            if (engine.stopped() || current.row() != int(m_files.size()) - 1)
                return;
            MessageBox::queueAnswer(MessageBox::Button::Ok);
            m_form->close();
            modeAtTheClose = m_form->mode();
            engine.stop(s_engine->root().handle());
        });
    open([&](QDialog& window) {
        // Nobody acts: the countdown presses Backup Now.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, waitMsecs));
        closeIfOpen(window);
    });
    EXPECT_TRUE(m_form->isDraining());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_form->isDraining(); }, waitMsecs));
    QObject::disconnect(lastCopy);
    ASSERT_TRUE(engine.resumed()) << "the manager never asked the stopped engine";
    EXPECT_EQ(modeAtTheClose, Mode::Running);
    // A tick's worth of time for anything the closed window would still do.
    QTest::qWait(1500);
    EXPECT_EQ(m_form->mode(), modeAtTheClose);
    EXPECT_FALSE(m_form->backupRunning());
    EXPECT_EQ(managerLogLines(), logBefore);
    EXPECT_EQ(recordedPeriods(), QList<bool>(m_files.size(), true));
    EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
}

// A run that a close cancelled (OK to the question) with the second store failing (a folder of its
// name in the backup folder). What the run did reaches the person and the error log although the
// window has closed: each store copied has its backup recorded, and the failure is logged and
// listed in a problems window that waits for nobody. Either way the run's end is learnt:
//  - heard while draining: the window closes as the failing store starts, and its failure is the
//    event that the cancel answers;
//  - missed in a drop: the manager stalls right after the close until the engine has dropped it and
//    the copy has gone on to its end (the cancel came too late to count), and learns the run's end
//    and each store's outcome from the copy server once it runs again.
TEST_F(BackupRunEndBusTest, WhatARunCancelledByACloseDidReachesThePersonAndTheLog)
{
    struct Case
    {
        const char* name;
        bool dropped;
    };
    const Case cases[] = { { "heard while draining", false }, { "missed in a drop", true } };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Heard while draining, only the first store was copied; the run that went on copied all
        // but the failing one.
        QList<bool> recorded(m_files.size(), test.dropped);
        recorded[0] = true;
        recorded[1] = false;
        prepareRun(false, 30);
        const QString failing = m_files.at(1);
        ASSERT_TRUE(QDir().mkpath(backupOf(failing)));
        const qsizetype loggedBefore = managerLogLines().size();
        BusMonitor dropped(QStringLiteral("Dropped"));
        ASSERT_TRUE(dropped.isReady());
        bool closed = false;
        bool droppedWhileStalled = false;
        bool endedWhileStalled = false;
        const auto closeMidRun = [&] {
            closed = true;
            MessageBox::queueAnswer(MessageBox::Button::Ok);
            m_form->close();
        };
        const QMetaObject::Connection watch = onProgress([&](int row, const QString& text) {
            if (closed)
                return;
            if (!test.dropped && row == 2 && text == BackupProgressColumn::startedText)
                closeMidRun();
            if (test.dropped && row == 1 && text.endsWith(u'%')) {
                closeMidRun();
                // No event loop runs here: the answer that asks the stop comes too late.
                droppedWhileStalled = dropped.waitStalledFor("member=Dropped");
                QElapsedTimer stalling;
                stalling.start();
                while (!(endedWhileStalled = backedUp(m_files.last())) && stalling.elapsed() < waitMsecs)
                    QThread::msleep(50);
            }
        });
        backUpUntilClosed();
        EXPECT_TRUE(closed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_form->isDraining(); }, waitMsecs));
        QObject::disconnect(watch);
        if (test.dropped) {
            EXPECT_TRUE(droppedWhileStalled) << "the engine did not drop the stalled manager";
            EXPECT_TRUE(endedWhileStalled) << "the copy waited for the stalled manager";
        }
        const QStringList problems = takeProblemsLeftShown();
        EXPECT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
        EXPECT_TRUE(problems.value(0).startsWith(QFileInfo(failing).fileName() + QStringLiteral(": ")))
            << problems.value(0).toStdString();
        const QString logged = QDir::toNativeSeparators(failing) + QStringLiteral(" was not backed up: ");
        const QStringList logLines = managerLogLines().mid(loggedBefore);
        EXPECT_EQ(logLines.filter(logged).size(), 1) << logLines.join(u'\n').toStdString();
        EXPECT_EQ(recordedPeriods(), recorded);
        EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
        QDir(backupOf(failing)).removeRecursively();
    }
}

// A run that a close cancelled (OK to the question) whose engine is killed (SIGKILL) before the run
// has ended: the drain learns of the engine's end and ends the run as failed. Each store whose copy
// the engine had confirmed is recorded (when the engine went before it took the record, at the next
// opening, by the engine then serving); each store not confirmed is listed in a problems window that
// waits for nobody and written to the error log; the departed copy server is asked nothing more. The
// next opening, with a new engine, works. The engine dies either as the first store's copy is heard
// (the window closed there, the record of that copy not yet made) or while the second store is
// copied.
TEST_F(BackupRunEndBusTest, AnEngineKilledWhileACancelledRunDrainsEndsTheRunAsFailed)
{
    struct Case
    {
        const char* name;
        int row;
        bool atTheCopysReport;
    };
    const Case cases[] = { { "killed as a copy's report is heard", 1, true }, { "killed mid-copy", 2, false } };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        prepareRun(false, 30);
        const qsizetype loggedBefore = managerLogLines().size();
        BusMonitor asks(QStringLiteral("Running"));
        ASSERT_TRUE(asks.isReady());
        bool killed = false;
        const QMetaObject::Connection watch = onProgress([&](int row, const QString& text) {
            const bool moment = test.atTheCopysReport ? text == BackupProgressColumn::completeText : text.endsWith(u'%');
            if (killed || row != test.row || !moment)
                return;
            MessageBox::queueAnswer(MessageBox::Button::Ok);
            m_form->close();
            // The engine waits on this event; it dies before the manager goes on.
            const uint engine = ScenarioEngine::pid();
            killed = engine != 0 && ::kill(pid_t(engine), SIGKILL) == 0 && waitStalledForProcessEnd(engine);
        });
        backUpUntilClosed();
        QObject::disconnect(watch);
        ASSERT_TRUE(killed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_form->isDraining(); }, waitMsecs)) << "the drain goes on";
        // Nothing more is asked of the departed server: a few of the drain's seconds pass.
        const int asked = asks.count("member=Running");
        QTest::qWait(2500);
        EXPECT_EQ(asks.count("member=Running"), asked);

        QStringList notCopied;
        for (const QString& file : m_files.mid(1))
            notCopied << QFileInfo(file).fileName() + QStringLiteral(": Not copied: the engine ended during the backup");
        EXPECT_EQ(takeProblemsLeftShown(), notCopied);
        const QStringList logLines = managerLogLines().mid(loggedBefore);
        for (const QString& file : m_files.mid(1))
            EXPECT_EQ(logLines.filter(QDir::toNativeSeparators(file) + QStringLiteral(" was not backed up: ")).size(), 1)
                << logLines.join(u'\n').toStdString();

        ASSERT_NO_FATAL_FAILURE(restartEngine());
        bool reopened = false;
        open(BackupPanelBus::closeOnceDecided(*m_form, s_engine->root(), reopened));
        EXPECT_TRUE(reopened);
        QList<bool> recorded(m_files.size(), false);
        recorded[0] = true;
        EXPECT_EQ(recordedPeriods(), recorded);
        EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
    }
}

// Problems of a run listed when the window closes stay listed when a later failure of that run
// shows the list again: the first store fails before the close, which comes as the second (failing
// too) starts; that failure is heard while the run drains.
TEST_F(BackupRunEndBusTest, ProblemsListedAtACloseStayWhenTheDrainAddsMore)
{
    prepareRun(false, 30);
    const QStringList failing = m_files.mid(0, 2);
    for (const QString& file : failing)
        ASSERT_TRUE(QDir().mkpath(backupOf(file)));
    bool closed = false;
    const QMetaObject::Connection watch = onProgress([&](int row, const QString& text) {
        if (closed || row != 2 || text != BackupProgressColumn::startedText)
            return;
        closed = true;
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        m_form->close();
    });
    backUpUntilClosed();
    QObject::disconnect(watch);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_form->isDraining(); }, waitMsecs));
    const QStringList problems = takeProblemsLeftShown();
    ASSERT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();
    for (int row = 0; row < 2; ++row)
        EXPECT_TRUE(problems.at(row).startsWith(QFileInfo(failing.at(row)).fileName() + QStringLiteral(": ")))
            << problems.at(row).toStdString();
    for (const QString& file : failing)
        QDir(backupOf(file)).removeRecursively();
}

} // namespace
