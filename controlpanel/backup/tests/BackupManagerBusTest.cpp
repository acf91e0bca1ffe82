// The backup manager against the real servers on the private bus. A demo profile is filed once for
// the suite into yearly period stores; each test then opens the manager over those store files,
// answering it as a person would (or letting the countdown act) through ModalDialog's queue. The
// engine keeps running with nothing due, frozen while the manager is open.
#include "controlpanel/backup/BackupManagerForm.h"
#include "controlpanel/backup/BackupProblemsForm.h"
#include "controlpanel/backup/tests/BackupPanelBus.h"
#include "controlpanel/shell/BusyAnswer.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PanelWait.h"
#include "controlpanel/tests/RefusedFolder.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/UpDownTextBox.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/BusMonitor.h"
#include "tests/support/BusServices.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/TestHome.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace qv;
using namespace qv::test;
using Mode = BackupManagerForm::Mode;

namespace {

constexpr int waitMsecs = BackupPanelBus::waitMsecs;
// A block of a copy made slow enough to be stopped in the middle of a store (see slowCopies).
constexpr int slowBlockUs = 200000;
const QString sectionKey = BackupManagerForm::sectionKey;
const QString historyKey = QStringLiteral("Componants.Stowlet.History");

// Chooses in a folder picker as a person does. Where the typed name completes, the completion's
// list may be open, and a click beside it may only close it: the person clicks again until the
// picker has gone.
void chooseFolder(QFileDialog& picker, QPushButton* choose)
{
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (picker.isVisible())
                QTest::mouseClick(choose, Qt::LeftButton);
            return QTest::qWaitFor([&] { return !picker.isVisible(); }, 500);
        },
        waitMsecs));
}

QString storePath()
{
    return QDir(testHome()).filePath(QStringLiteral("stores"));
}

QString backupPath()
{
    return QDir(testHome()).filePath(QStringLiteral("backup"));
}

void screenshot(QWidget& window, const QString& name)
{
    BackupPanelBus::screenshot(window, name);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString backupOf(const QString& storeFile)
{
    return QDir(backupPath()).filePath(QFileInfo(storeFile).fileName());
}

// Puts a store file set aside back; the engine makes an empty store where it finds none, which goes.
void putBack(const QString& aside, const QString& store)
{
    QFile::remove(store);
    EXPECT_TRUE(QFile::rename(aside, store));
}

QStringList configBackups()
{
    static const QRegularExpression dated(QStringLiteral("^\\d{8}-\\d{6}-Config\\.xml$"));
    return QDir(backupPath()).entryList(QDir::Files).filter(dated);
}

// A person acts on a window once it is what the panel waits in. Should the window's first moment
// fall inside a call of the panel (a tick's, on a loaded machine), the person waits until that call
// has returned: input made meanwhile would be refused, as it is for anyone.
template <typename Window> std::function<void(Window&)> onceAdmitted(std::function<void(Window&)> person)
{
    return [person = std::move(person)](Window& window) {
        PanelWait::whenAdmitted(&window, [person, target = QPointer<Window>(&window)] {
            if (target)
                person(*target);
        });
    };
}

// A shared lock on a store file, as another mail session holds it.
class HeldFile
{
public:
    explicit HeldFile(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(::flock(m_fd, LOCK_SH), 0);
    }
    ~HeldFile() { ::close(m_fd); }

private:
    int m_fd;
};

// A store file made larger by another program (that much attached to its newest item), for a copy
// that spans many of that program's commits; made small again at the end.
class GrownStore
{
public:
    GrownStore(const QString& path, int mebibytes)
        : m_path(path)
    {
        EXPECT_EQ(
            QProcess::execute(OtherStoreProgram::path(), { QStringLiteral("grow"), path, QString::number(mebibytes) }),
            0);
    }
    ~GrownStore() { EXPECT_EQ(QProcess::execute(OtherStoreProgram::path(), { QStringLiteral("shrink"), m_path }), 0); }

private:
    QString m_path;
};

class BackupManagerBusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Enough items that each yearly store spans several copy blocks.
        BackupPanelBus::attachFiled(30, storePath(), backupPath(), s_engine);
    }

    static void TearDownTestSuite() { BackupPanelBus::release(s_engine); }

    void SetUp() override
    {
        m_context.setConfig(ConfigClient::root());
        m_context.setEngine(s_engine->root());
        QDir(backupPath()).removeRecursively();
        QDir().mkpath(backupPath());
        const HistoryRef archive = history();
        archive.SetBackupPath(backupPath());
        archive.SetBackupPolicy(osBackupPolicy::BPAlways);
        archive.SetBackupUnattended(false);
        forgetBackups();
        setAutoDelay(30);
        m_form = std::make_unique<BackupManagerForm>(m_context);
    }

    void TearDown() override
    {
        BackupPanelBus::expectManagerDone(*m_form, s_engine->root());
        m_form.reset();
    }

    static HistoryRef history() { return s_engine->root().History(); }
    // After the engine was killed: a new engine, started, with nothing due, and the panel holding it.
    void restartEngine()
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, waitMsecs));
        s_engine->release();
        ASSERT_TRUE(s_engine->attach());
        s_engine->start();
        const StowletRef engine = s_engine->root();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.Monitor().Processing(); }, waitMsecs));
        m_context.setEngine(engine);
    }
    // Kills the engine and starts a new one, which takes the servers' environment as it is now.
    void startEngineAfresh()
    {
        if (const uint engine = ScenarioEngine::pid())
            ::kill(pid_t(engine), SIGKILL);
        ASSERT_NO_FATAL_FAILURE(restartEngine());
    }
    // Each block of the engine's copies takes that long from here on (0: no longer), the engine
    // started afresh with it: a copy then lasts long enough to be stopped in its middle, where its
    // progress shows a few times a second.
    void slowCopies(int microseconds)
    {
        setServerEnvironment({ { QStringLiteral("QV_STORE_BLOCK_DELAY_US"),
            microseconds > 0 ? QString::number(microseconds) : QString() } });
        ASSERT_NO_FATAL_FAILURE(startEngineAfresh());
    }
    // No backup recorded, for the archive and for each period.
    static void forgetBackups()
    {
        history().SetBackupRecorded(AutomationDate { 0 });
        for (const PeriodRef& period : history().Periods().Items())
            period.SetBackupRecorded(AutomationDate { 0 });
    }
    static QStringList storeFiles()
    {
        QStringList files;
        for (const PeriodRef& period : history().Periods().Items())
            files << period.FullFileName();
        return files;
    }
    static void setAutoDelay(int seconds)
    {
        ConfigClient::root()
            .Entry(sectionKey + QStringLiteral(".AutoDelay"), true, QStringLiteral("Integer"), qint16(30))
            .SetContent(QVariant::fromValue(qint16(seconds)));
    }

    // Opens the manager; the person acts once it shows.
    void open(const ModalDialog::Answer& person)
    {
        ModalDialog::queueAnswer(onceAdmitted(person));
        m_form->showModal();
    }

    bool waitForMode(Mode mode, int msecs = waitMsecs) const
    {
        return QTest::qWaitFor([&] { return m_form->mode() == mode; }, msecs);
    }
    bool waitForRunEnd() const
    {
        return QTest::qWaitFor([&] { return !m_form->backupRunning(); }, waitMsecs);
    }
    Grid& grid() const { return *m_form->findChild<Grid*>(QStringLiteral("fgcPeriods")); }
    // Every cell's text, by the font's metrics, fits its column within the cell's text margins;
    // the columns fit the grid, which does not scroll sideways, and the button stays inside the
    // window.
    void expectCellsWhole() const
    {
        const Grid& periods = grid();
        const int margin = periods.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &periods) + 1;
        for (int column = 0; column < periods.columns(); ++column) {
            for (int row = 1; row < periods.rows(); ++row) {
                const QString text = periods.text(row, column);
                EXPECT_LE(periods.fontMetrics().horizontalAdvance(text), periods.columnWidth(column) - 1 - 2 * margin)
                    << text.toStdString();
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return periods.horizontalScrollBar()->maximum() == 0; }));
        const QWidget* button = m_form->findChild<QPushButton*>(QStringLiteral("cmdBackup"));
        EXPECT_LE(button->x() + button->width(), m_form->width());
    }
    QString cell(int row, int column) const { return grid().text(row, column); }
    QStringList progressColumn() const { return BackupPanelBus::progressColumn(*m_form); }
    void clickBackup() const { m_form->findChild<QPushButton*>(QStringLiteral("cmdBackup"))->click(); }
    QString buttonText() const { return m_form->findChild<QPushButton*>(QStringLiteral("cmdBackup"))->text(); }

    // Runs the person's part at each write of a Progress cell (row, text).
    void onProgress(const std::function<void(int, const QString&)>& handler)
    {
        BackupPanelBus::onProgress(*m_form, handler);
    }

    static inline std::unique_ptr<ScenarioEngine> s_engine;
    PanelContext m_context;
    std::unique_ptr<BackupManagerForm> m_form;
};

// Under each policy a backup copies the stores the policy names, with progress, and records the run
// with a configuration backup; the engine is frozen while the manager is open. Under the two
// checking policies a second opening finds nothing to do.
TEST_F(BackupManagerBusTest, EachPolicyCopiesWhatItShould)
{
    const QStringList files = storeFiles();
    ASSERT_GE(files.size(), 2);
    QStringList percentages;
    onProgress([&](int, const QString& text) {
        if (text.endsWith(QLatin1Char('%')))
            percentages << text;
    });
    for (const osBackupPolicy policy :
        { osBackupPolicy::BPAlways, osBackupPolicy::BPCheckStore, osBackupPolicy::BPCheckHistory }) {
        SCOPED_TRACE(int(policy));
        QDir(backupPath()).removeRecursively();
        QDir().mkpath(backupPath());
        history().SetBackupPolicy(policy);
        forgetBackups();
        percentages.clear();
        const AutomationDate before = AutomationDateTime::now();
        open([&](QDialog& window) {
            EXPECT_TRUE(s_engine->root().Freeze());
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvane Stowlet Backup Manager"));
            ASSERT_TRUE(waitForMode(Mode::BackupNow));
            EXPECT_EQ(buttonText(), QStringLiteral("Backup Now"));
            if (policy == osBackupPolicy::BPAlways)
                screenshot(window, QStringLiteral("backup-manager-backup-now"));
            clickBackup();
            ASSERT_TRUE(waitForRunEnd());
            EXPECT_EQ(progressColumn(), QStringList(files.size(), QStringLiteral("Complete")));
            window.close();
        });
        EXPECT_FALSE(percentages.isEmpty());
        for (const QString& file : files)
            EXPECT_EQ(contents(backupOf(file)), contents(file)) << file.toStdString();
        EXPECT_GE(history().BackupRecorded(), before);
        EXPECT_EQ(configBackups().size(), 1);

        if (policy == osBackupPolicy::BPAlways)
            continue;
        open([&](QDialog& window) {
            EXPECT_TRUE(waitForMode(Mode::NothingToDo));
            EXPECT_EQ(buttonText(), QStringLiteral("Close"));
            expectCellsWhole();
            screenshot(window, QStringLiteral("backup-manager-nothing-to-do"));
            window.close();
        });
    }
}

// A cancel while a file is being copied leaves the earlier backup of that file under its name and
// records nothing; the row reads "Cancelled".
TEST_F(BackupManagerBusTest, CancelMidFileKeepsTheEarlierBackup)
{
    ASSERT_NO_FATAL_FAILURE(slowCopies(slowBlockUs));
    const auto usualCopies = qScopeGuard([this] { slowCopies(0); });
    const QStringList files = storeFiles();
    const QString first = files.first();
    ASSERT_GT(QFileInfo(first).size(), 2 * 65400) << "the store must span several copy blocks";
    const QByteArray earlier("an earlier backup of the store");
    {
        QFile copy(backupOf(first));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(earlier);
    }
    bool cancelled = false;
    onProgress([&](int row, const QString& text) {
        if (row == 1 && text.endsWith(QLatin1Char('%')) && !cancelled) {
            cancelled = true;
            screenshot(*m_form, QStringLiteral("backup-manager-running"));
            EXPECT_EQ(buttonText(), QStringLiteral("Cancel Backup"));
            clickBackup();
        }
    });
    open([&](QDialog& window) {
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        clickBackup();
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_EQ(cell(1, 8), QStringLiteral("Cancelled"));
        window.close();
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(contents(backupOf(first)), earlier);
    EXPECT_EQ(QDir(backupPath()).entryList(QDir::Files).filter(QFileInfo(first).fileName()).size(), 1);
    EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
    EXPECT_TRUE(configBackups().isEmpty());
}

// The lines of the problems dialog, read as it shows; OK then closes it.
QStringList readProblems(QDialog& dialog)
{
    QStringList lines;
    const QListWidget* messages = dialog.findChild<QListWidget*>(QStringLiteral("lstMessages"));
    for (int row = 0; messages && row < messages->count(); ++row)
        lines << messages->item(row)->text();
    return lines;
}

// Each line of the problems dialog is read whole without scrolling: the list scrolls neither
// sideways nor, for the few lines of a test, down, and each line's item lies within it; the window
// is no wider than the screen.
void expectLinesReadWhole(QDialog& dialog)
{
    const QListWidget* lines = dialog.findChild<QListWidget*>(QStringLiteral("lstMessages"));
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lines->horizontalScrollBar()->maximum() == 0 && lines->verticalScrollBar()->maximum() == 0; },
        2000))
        << "the list scrolls";
    for (int row = 0; row < lines->count(); ++row) {
        const QRect place = lines->visualItemRect(lines->item(row));
        EXPECT_TRUE(lines->viewport()->rect().contains(place)) << lines->item(row)->text().toStdString();
    }
    EXPECT_LE(dialog.frameGeometry().width(), dialog.screen()->availableGeometry().width());
}

void clickOk(QDialog& dialog)
{
    QPushButton* ok = dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"));
    ASSERT_NE(ok, nullptr) << dialog.windowTitle().toStdString();
    QTest::mouseClick(ok, Qt::LeftButton);
}

// The problems dialog, once it shows: its lines read into the list, each checked to be read whole,
// the window saved under the name when one is given, and OK clicked.
void queueProblemsReading(QStringList& lines, const QString& screenshotName = {})
{
    ModalDialog::queueAnswer(onceAdmitted<QDialog>([&lines, screenshotName](QDialog& dialog) {
        lines = readProblems(dialog);
        expectLinesReadWhole(dialog);
        if (!screenshotName.isEmpty())
            screenshot(dialog, screenshotName);
        clickOk(dialog);
    }));
}

// The problems as they stay on the screen once the manager has closed: a window that waits for
// nobody; null when none shows.
QDialog* problemsLeftShown()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == BackupProblemsForm::module && window->isVisible() && !window->isModal())
            return qobject_cast<QDialog*>(window);
    }
    return nullptr;
}

// A file that the server refuses (gone since the window opened) and a copy made to fail (its
// destination is a folder) show in the grid and in the problems dialog; the run is not recorded
// (its configuration is backed up all the same), and the window stays for the person who pressed
// Backup Now.
TEST_F(BackupManagerBusTest, RefusedAndFailedCopiesShowAndAreNotRecorded)
{
    const QStringList files = storeFiles();
    ASSERT_GE(files.size(), 3);
    const QString refused = files.at(0);
    const QString failing = files.at(1);
    const QString aside = refused + QStringLiteral(".aside");
    ASSERT_TRUE(QDir().mkpath(backupOf(failing)));
    QStringList problems;
    open([&](QDialog& window) {
        // After the run the problems dialog lists each file with its reason.
        queueProblemsReading(problems, QStringLiteral("backup-problems"));
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        ASSERT_TRUE(QFile::rename(refused, aside));
        clickBackup();
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_EQ(cell(1, 8), QStringLiteral("Not copied: the store file is missing"));
        EXPECT_FALSE(cell(2, 8).isEmpty());
        EXPECT_NE(cell(2, 8), QStringLiteral("Complete"));
        EXPECT_EQ(cell(3, 8), QStringLiteral("Complete"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !problems.isEmpty(); }, waitMsecs));
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(m_form->backupRunning());
        window.close();
    });
    ASSERT_EQ(problems.size(), 2);
    EXPECT_EQ(
        problems.first(), QFileInfo(refused).fileName() + QStringLiteral(": Not copied: the store file is missing"));
    EXPECT_TRUE(problems.last().startsWith(QFileInfo(failing).fileName() + QStringLiteral(": ")))
        << problems.last().toStdString();
    putBack(aside, refused);
    EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
    // Not recorded, but the configuration is saved aside after every complete run.
    EXPECT_EQ(configBackups().size(), 1);
    EXPECT_EQ(contents(backupOf(files.at(2))), contents(files.at(2)));
}

// Unattended, with one store's copy failing (a folder of its name in the backup folder) and nobody
// there: the countdown presses Backup Now, and at the run's end the window closes itself, the
// engine no longer frozen. The failure shows in a problems window that waits for nobody; the run is
// not recorded (its configuration is backed up), and the next backup falls due after the backup
// interval.
TEST_F(BackupManagerBusTest, AnUnattendedRunWithAFailedCopyClosesAndFreesTheEngine)
{
    const QStringList files = storeFiles();
    ASSERT_GE(files.size(), 2);
    const QString failing = files.last();
    ASSERT_TRUE(QDir().mkpath(backupOf(failing)));
    history().SetBackupUnattended(true);
    setAutoDelay(2);
    const qint32 interval = history().BackupSeconds();
    open([&](QDialog& window) {
        // Nobody acts. Should the window stay, it is closed after a bounded wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, waitMsecs));
        if (window.isVisible())
            window.close();
    });
    EXPECT_FALSE(m_form->isLoaded());
    EXPECT_FALSE(s_engine->root().Freeze());
    QDialog* problems = problemsLeftShown();
    ASSERT_NE(problems, nullptr) << "the problems did not stay on the screen";
    const QStringList lines = readProblems(*problems);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QFileInfo(failing).fileName() + QStringLiteral(": ")))
        << lines.first().toStdString();
    clickOk(*problems);
    EXPECT_EQ(problemsLeftShown(), nullptr);
    EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
    EXPECT_EQ(configBackups().size(), 1);
    EXPECT_FALSE(history().BackupDue());
    const double secondsToNext = double(AutomationDateTime::toLinearMsecs(history().NextBackup())
                                     - AutomationDateTime::toLinearMsecs(AutomationDateTime::now()))
        / 1000.0;
    EXPECT_NEAR(secondsToNext, double(interval), 120.0);
}

// One store that keeps failing (a folder of its name in the backup folder): no run is recorded,
// and every run still saves the configuration aside, each copy under its own name.
TEST_F(BackupManagerBusTest, AStoreThatKeepsFailingLeavesAConfigurationBackupAfterEachRun)
{
    const QString failing = storeFiles().last();
    ASSERT_TRUE(QDir().mkpath(backupOf(failing)));
    qint64 lastRunEnded = 0;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        // A copy names the second it was made in: each run starts in a second of its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > lastRunEnded; }, 5000));
        QStringList problems;
        open([&](QDialog& window) {
            ModalDialog::queueAnswer(onceAdmitted<QDialog>([&](QDialog& dialog) {
                problems = readProblems(dialog);
                clickOk(dialog);
            }));
            ASSERT_TRUE(waitForMode(Mode::BackupNow));
            QTest::mouseClick(m_form->findChild<QPushButton*>(QStringLiteral("cmdBackup")), Qt::LeftButton);
            ASSERT_TRUE(waitForRunEnd());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !problems.isEmpty(); }, waitMsecs));
            window.close();
        });
        lastRunEnded = QDateTime::currentSecsSinceEpoch();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems.first().startsWith(QFileInfo(failing).fileName() + QStringLiteral(": ")));
        EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
        EXPECT_EQ(configBackups().size(), run);
    }
}

// The engine killed (SIGKILL) while it copies the first store: the manager stops waiting on the run.
// The run ends as failed, every store not copied listed among the problems with the reason, and
// nothing recorded. Attended, the problems dialog comes up and the button offers what can be done
// without an engine ("Try Again Later"), which closes the window when clicked; unattended, the
// window closes by itself and the problems stay on the screen, waiting for nobody.
TEST_F(BackupManagerBusTest, TheEnginesDeathDuringACopyEndsTheRunAsFailed)
{
    const QString reason = QStringLiteral("Not copied: the engine ended during the backup");
    bool armed = false;
    bool killed = false;
    onProgress([&](int row, const QString& text) {
        if (!armed || row != 1 || !text.endsWith(QLatin1Char('%')))
            return;
        armed = false;
        // The engine waits on this event: it dies in the middle of the store's copy.
        if (const uint engine = ScenarioEngine::pid())
            killed = ::kill(pid_t(engine), SIGKILL) == 0;
    });
    for (const bool unattended : { false, true }) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        killed = false;
        QDir(backupPath()).removeRecursively();
        QDir().mkpath(backupPath());
        forgetBackups();
        history().SetBackupUnattended(unattended);
        setAutoDelay(1);
        const QStringList files = storeFiles();
        ASSERT_GE(files.size(), 2);
        ASSERT_GT(QFileInfo(files.first()).size(), 2 * 65400) << "the store must span several copy blocks";
        QStringList expected;
        for (const QString& file : files)
            expected << QFileInfo(file).fileName() + QStringLiteral(": ") + reason;
        armed = true;

        QStringList problems;
        QStringList rowsAtTheEnd;
        QString offered;
        bool closedByTheOffer = false;
        open([&](QDialog& window) {
            const auto closeIfStill = [&] {
                if (!window.isVisible())
                    return;
                MessageBox::queueAnswer(MessageBox::Button::Ok);
                window.close();
            };
            if (unattended) {
                // Nobody acts: the countdown presses, and the engine's death closes the window.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, waitMsecs));
                closeIfStill();
                return;
            }
            ModalDialog::queueAnswer(onceAdmitted<QDialog>([&](QDialog& dialog) {
                problems = readProblems(dialog);
                clickOk(dialog);
            }));
            ASSERT_TRUE(waitForMode(Mode::BackupNow));
            auto* button = m_form->findChild<QPushButton*>(QStringLiteral("cmdBackup"));
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([&] { return killed && !problems.isEmpty(); }, waitMsecs));
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_form->mode() == Mode::Later; }, 10000));
            offered = buttonText();
            rowsAtTheEnd = progressColumn();
            QTest::mouseClick(button, Qt::LeftButton);
            closedByTheOffer = QTest::qWaitFor([&] { return !window.isVisible(); }, 10000);
            closeIfStill();
        });
        EXPECT_TRUE(killed);
        EXPECT_FALSE(m_form->isLoaded());
        if (unattended) {
            QDialog* shown = problemsLeftShown();
            EXPECT_NE(shown, nullptr) << "the problems did not stay on the screen";
            if (shown) {
                problems = readProblems(*shown);
                clickOk(*shown);
            }
            rowsAtTheEnd = progressColumn();
        } else {
            EXPECT_EQ(offered, QStringLiteral("Try Again Later"));
            EXPECT_TRUE(closedByTheOffer);
        }
        EXPECT_EQ(problems, expected);
        EXPECT_EQ(rowsAtTheEnd, QStringList(files.size(), reason));
        EXPECT_FALSE(m_form->isDraining());
        ASSERT_NO_FATAL_FAILURE(restartEngine());
        EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
    }
}

// A configuration backup that fails (the backup folder gone once the last store is copied) shows
// among the run's problems; the stores' copy is recorded.
TEST_F(BackupManagerBusTest, AFailedConfigurationBackupShowsAmongTheProblems)
{
    const QString gone = backupPath() + QStringLiteral("-gone");
    QDir(gone).removeRecursively();
    onProgress([&](int row, const QString& text) {
        if (row == grid().rows() - 1 && text == QStringLiteral("Complete")) {
            EXPECT_TRUE(QDir().rename(backupPath(), gone));
        }
    });
    QStringList problems;
    const AutomationDate before = AutomationDateTime::now();
    open([&](QDialog& window) {
        ModalDialog::queueAnswer(onceAdmitted<QDialog>([&](QDialog& dialog) {
            problems = readProblems(dialog);
            clickOk(dialog);
        }));
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        clickBackup();
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !problems.isEmpty(); }, waitMsecs));
        window.close();
    });
    EXPECT_EQ(problems, QStringList { QStringLiteral("Configuration: Not copied; the error log says why") });
    EXPECT_GE(history().BackupRecorded(), before);
    EXPECT_TRUE(QDir(gone).entryList(QDir::Files).filter(QStringLiteral("-Config.xml")).isEmpty());
    QDir(gone).removeRecursively();
}

// Unattended with "AutoDelay" 2: the countdown presses Backup Now and a clean run closes the window,
// recorded and with the next backup moved on.
TEST_F(BackupManagerBusTest, UnattendedCountdownRunsAndCloses)
{
    history().SetBackupUnattended(true);
    setAutoDelay(2);
    const AutomationDate before = AutomationDateTime::now();
    open([&](QDialog&) {
        // Nobody acts: the countdown presses, the run ends and the window closes itself.
    });
    EXPECT_GE(history().BackupRecorded(), before);
    EXPECT_GE(history().NextBackup(), before);
    EXPECT_EQ(configBackups().size(), 1);
    for (const QString& file : storeFiles())
        EXPECT_EQ(contents(backupOf(file)), contents(file)) << file.toStdString();
}

// A store file held by another session leads to the close-Outlook mode, which the countdown presses
// once only; the store still held at the next tick, the backup is put off by the backup interval
// and the window closes. A missing store file does not lead to the mode at all.
TEST_F(BackupManagerBusTest, HeldStoreClosesOutlookOnceAndAMissingOneNever)
{
    // Every store backed up, so that under BPCheckStore nothing needs a backup.
    for (const QString& file : storeFiles())
        ASSERT_TRUE(QFile::copy(file, backupOf(file)));
    history().SetBackupPolicy(osBackupPolicy::BPCheckStore);
    history().SetBackupUnattended(true);
    setAutoDelay(3);
    {
        const HeldFile held(storeFiles().first());
        open([&](QDialog& window) {
            ASSERT_TRUE(waitForMode(Mode::CloseOutlook));
            // "&&" shows as one ampersand.
            EXPECT_EQ(buttonText(), QStringLiteral("Save && Close Outlook"));
            screenshot(window, QStringLiteral("backup-manager-close-outlook"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
            if (window.isVisible())
                window.close();
        });
    }
    EXPECT_EQ(m_form->mode(), Mode::CloseOutlook);
    EXPECT_EQ(m_form->outlookCloses(), 1);
    EXPECT_EQ(m_form->countdown(), -1);
    EXPECT_NEAR(double(AutomationDateTime::toLinearMsecs(history().NextBackup())
                    - AutomationDateTime::toLinearMsecs(AutomationDateTime::now()))
            / 1000.0,
        double(history().BackupSeconds()), 30.0);
    history().SetBackupUnattended(false);
    const QString missing = storeFiles().first();
    ASSERT_TRUE(QFile::rename(missing, missing + QStringLiteral(".aside")));
    open([&](QDialog& window) {
        EXPECT_TRUE(waitForMode(Mode::NothingToDo));
        window.close();
    });
    putBack(missing + QStringLiteral(".aside"), missing);
    EXPECT_EQ(m_form->outlookCloses(), 0);
}

// Another program commits to a store some 59 times a second throughout an attended backup: its
// copy is the store as of one of that program's commits, whole, and recorded; or it is not copied,
// its row and the problems say why, and it is not recorded. That program's commits wait for the
// copy, none failing. (Copied as it stood, it was a damaged copy, recorded as good.)
TEST_F(BackupManagerBusTest, AStoreAnotherProgramWritesDuringABackupIsCopiedAsOfOneCommitOrNotAtAll)
{
    const QStringList files = storeFiles();
    const int row = int(files.size());
    const QString written = files.last();
    const GrownStore grown(written, 64);
    OtherStoreProgram other(QStringLiteral("commit-steadily"), written, { QStringLiteral("59") });
    ASSERT_TRUE(other.isReady());
    QStringList problems;
    open([&](QDialog& window) {
        queueProblemsReading(problems);
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        clickBackup();
        ASSERT_TRUE(waitForRunEnd());
        if (cell(row, 8) != QStringLiteral("Complete")) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !problems.isEmpty(); }, waitMsecs));
        }
        window.close();
    });
    ModalDialog::clearAnswers();
    const PeriodRef period = history().Periods().Items().value(row - 1);
    if (cell(row, 8) == QStringLiteral("Complete")) {
        const OtherStoreProgram::CopyCheck copy = OtherStoreProgram::checkCopy(backupOf(written));
        EXPECT_EQ(copy.integrity, QStringLiteral("ok"));
        EXPECT_TRUE(copy.oneCommit);
        EXPECT_GT(period.BackupRecorded().days, 0);
    } else {
        EXPECT_FALSE(QFileInfo::exists(backupOf(written)));
        EXPECT_EQ(period.BackupRecorded(), AutomationDate { 0 });
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems.first().startsWith(QFileInfo(written).fileName() + QStringLiteral(": ")));
    }
    for (const QString& file : files.mid(0, row - 1))
        EXPECT_EQ(contents(backupOf(file)), contents(file)) << file.toStdString();
    EXPECT_FALSE(other.output().contains("failed")) << "a commit of the other program failed";
}

// A store that another session holds (a shared flock), the grid showing it not free, is not copied
// when the other stores are: its row and the problems say why, no copy of it is made, and neither
// it nor the run is recorded. (It was copied as it stood, and recorded.)
TEST_F(BackupManagerBusTest, AStoreHeldUnderAFlockIsNotCopiedWhenAnotherNeedsABackup)
{
    const QStringList files = storeFiles();
    ASSERT_GE(files.size(), 2);
    const QString held = files.first();
    const QString reason = QStringLiteral("Not copied: the store file is held by another program");
    QStringList problems;
    {
        const HeldFile lock(held);
        open([&](QDialog& window) {
            queueProblemsReading(problems);
            ASSERT_TRUE(waitForMode(Mode::BackupNow));
            EXPECT_EQ(cell(1, 4), BusyAnswer::shortText());
            clickBackup();
            ASSERT_TRUE(waitForRunEnd());
            EXPECT_EQ(cell(1, 8), reason);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !problems.isEmpty(); }, waitMsecs));
            window.close();
        });
    }
    EXPECT_EQ(problems, QStringList { QFileInfo(held).fileName() + QStringLiteral(": ") + reason });
    EXPECT_FALSE(QFileInfo::exists(backupOf(held)));
    EXPECT_EQ(history().Periods().Items().first().BackupRecorded(), AutomationDate { 0 });
    EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
    for (const QString& file : files.mid(1))
        EXPECT_EQ(contents(backupOf(file)), contents(file)) << file.toStdString();
}

// Another program's SQLite lock on a store that stays (a read transaction; an uncommitted write
// spilled into the file: the exclusive lock, which keeps every read of the file waiting) shows the
// store as held: the window decides its mode well within its countdown, the store's contents left
// unread, and the store is not copied when the others are. A store that program merely keeps open
// is free, and copied whole. (Under the exclusive lock each of the engine's reads of the store
// waited out its 10 s busy time-out, 30 s and more before the window decided, and the grid showed
// the store free; under a read transaction it was copied.)
TEST_F(BackupManagerBusTest, AStoreUnderAnotherProgramsLockIsFoundHeldAtOnce)
{
    const QStringList files = storeFiles();
    ASSERT_GE(files.size(), 2);
    const QString store = files.first();
    const struct
    {
        const char* mode;
        bool held;
    } cases[] = { { "open", false }, { "read", true }, { "exclusive", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QDir(backupPath()).removeRecursively();
        QDir().mkpath(backupPath());
        forgetBackups();
        const OtherStoreProgram other(QString::fromLatin1(c.mode), store);
        ASSERT_TRUE(other.isReady());
        QStringList problems;
        qint64 decidedAfter = -1;
        QElapsedTimer opened;
        opened.start();
        open([&](QDialog& window) {
            if (c.held)
                queueProblemsReading(problems);
            ASSERT_TRUE(waitForMode(Mode::BackupNow));
            decidedAfter = opened.elapsed();
            EXPECT_EQ(cell(1, 4), c.held ? BusyAnswer::shortText() : QStringLiteral("Yes"));
            clickBackup();
            ASSERT_TRUE(waitForRunEnd());
            if (c.held) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !problems.isEmpty(); }, waitMsecs));
            }
            window.close();
        });
        EXPECT_GE(decidedAfter, 0);
        EXPECT_LT(decidedAfter, 20000) << "the window waited on the store's reads";
        if (c.held) {
            EXPECT_FALSE(QFileInfo::exists(backupOf(store)));
            EXPECT_EQ(problems.size(), 1);
        } else {
            EXPECT_EQ(OtherStoreProgram::checkCopy(backupOf(store)).integrity, QStringLiteral("ok"));
            EXPECT_EQ(contents(backupOf(store)), contents(store));
        }
        for (const QString& file : files.mid(1))
            EXPECT_EQ(contents(backupOf(file)), contents(file)) << file.toStdString();
    }
}

// While the mail client holds its mailbox exclusively, each store's contents (watermark, valid,
// needs a backup) show as they show without the hold, or as busy where the engine cannot read them
// now: never a value they do not have ("Valid" blank, no watermark, "Error"). An engine that answers
// a default in place of what it cannot read leaves the panel nothing to tell apart.
TEST_F(BackupManagerBusTest, AStoresContentsTheEngineCannotReadNowShowAsBusyNotAsValues)
{
    const QStringList files = storeFiles();
    ASSERT_GE(files.size(), 2);
    constexpr int contentColumns[] = { 3, 5, 7 };
    const auto contents = [&] {
        QList<QStringList> rows;
        for (int row = 1; row <= files.size(); ++row) {
            QStringList texts;
            for (const int column : contentColumns)
                texts << cell(row, column);
            rows << texts;
        }
        return rows;
    };
    QList<QStringList> unheld;
    open([&](QDialog& window) {
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        unheld = contents();
        window.close();
    });
    ASSERT_EQ(unheld.size(), files.size());
    for (const QStringList& row : unheld)
        ASSERT_EQ(row.at(1), QStringLiteral("Yes")) << "a store not valid without the hold";

    QString mailbox;
    {
        const std::shared_ptr<outlook::Application> application = outlook::Application::create();
        mailbox = application->session()->folders()->item(1)->storeFilePath();
        application->quit();
    }
    const OtherStoreProgram held(QStringLiteral("exclusive"), mailbox);
    ASSERT_TRUE(held.isReady());
    bool answersDefault = false;
    try {
        answersDefault = !history().Periods().Items().first().IntegrityCheck();
    } catch (const AutomationError&) {
    }
    if (answersDefault)
        GTEST_SKIP() << "the engine answers a default for a store it cannot read now";
    QList<QStringList> during;
    open([&](QDialog& window) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !cell(files.size(), 0).isEmpty(); }, waitMsecs));
        during = contents();
        window.close();
    });
    ASSERT_EQ(during.size(), unheld.size());
    for (qsizetype row = 0; row < during.size(); ++row) {
        for (qsizetype column = 0; column < during.at(row).size(); ++column) {
            const QString& shown = during.at(row).at(column);
            EXPECT_TRUE(shown == unheld.at(row).at(column) || shown == BusyAnswer::shortText())
                << "row " << row + 1 << ": " << shown.toStdString() << " for "
                << unheld.at(row).at(column).toStdString();
        }
    }
}

// Another program changes a store after its backup in a way its items' times do not show: a commit
// of items stamped before the copy (an edit saved late, a transaction opened before the copy), or a
// twin of the store renamed over it (the same size, change counter and items' times, one subject
// changed). Under either checking policy the next opening finds that store needing a backup, and
// its copy is the file now at the store's path. (Its items' times, and for the twin its counter
// too, said it was backed up, and the backup stayed behind the store.)
TEST_F(BackupManagerBusTest, AChangeAfterTheBackupThatItemsTimesDoNotShowNeedsTheNextBackup)
{
    const QString store = storeFiles().first();
    const struct
    {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        { "a commit of items stamped before",
            [&] {
                const QString stampedBefore = QString::number(QDateTime::currentSecsSinceEpoch() - 3600);
                const OtherStoreProgram other(QStringLiteral("commit-stamped"), store, { stampedBefore });
                ASSERT_TRUE(other.isReady());
            } },
        { "a twin renamed over it",
            [&] {
                ASSERT_EQ(
                    QProcess::execute(OtherStoreProgram::path(), { QStringLiteral("replace-with-twin"), store }), 0);
                ASSERT_EQ(contents(store).size(), contents(backupOf(store)).size());
            } },
    };
    for (const auto& change : changes) {
        for (const osBackupPolicy policy : { osBackupPolicy::BPCheckStore, osBackupPolicy::BPCheckHistory }) {
            SCOPED_TRACE(std::string(change.name) + " " + std::to_string(int(policy)));
            QDir(backupPath()).removeRecursively();
            QDir().mkpath(backupPath());
            forgetBackups();
            history().SetBackupPolicy(policy);
            open([&](QDialog& window) {
                ASSERT_TRUE(waitForMode(Mode::BackupNow));
                clickBackup();
                ASSERT_TRUE(waitForRunEnd());
                window.close();
            });
            ASSERT_EQ(contents(backupOf(store)), contents(store));
            ASSERT_NO_FATAL_FAILURE(change.change());
            ASSERT_NE(contents(backupOf(store)), contents(store));
            open([&](QDialog& window) {
                EXPECT_TRUE(waitForMode(Mode::BackupNow));
                EXPECT_EQ(cell(1, 7), QStringLiteral("Yes"));
                clickBackup();
                EXPECT_TRUE(waitForRunEnd());
                window.close();
            });
            EXPECT_EQ(contents(backupOf(store)), contents(store));
        }
    }
}

// A backup folder that is the store folder, as a configuration written by hand (or by a version
// that took it) may hold, while another program commits some 59 times a second to a store: the run
// copies no store over itself, each row and the problems say why, and that program's commits go on
// landing in the very file it writes, none failing. (Each copy took its store's place: a commit of
// that program was lost, and all its later ones failed.)
TEST_F(BackupManagerBusTest, ABackupFolderThatIsTheStoreFolderCopiesNoStoreOverItself)
{
    const QStringList files = storeFiles();
    const QString written = files.first();
    ConfigClient::root().SetContent(storePath(), historyKey + QStringLiteral(".BackupPath"));
    ASSERT_EQ(history().BackupPath(), storePath());
    const auto configBackupsGo = qScopeGuard([] {
        for (const QString& file : QDir(storePath()).entryList({ QStringLiteral("*-Config.xml") }, QDir::Files))
            QFile::remove(QDir(storePath()).filePath(file));
    });
    const quint64 original = OtherStoreProgram::fileAt(written);
    OtherStoreProgram other(QStringLiteral("commit-steadily"), written, { QStringLiteral("59") });
    ASSERT_TRUE(other.isReady());
    const QString reason = QStringLiteral("Not copied: the backup folder is the store's own folder");
    QStringList problems;
    open([&](QDialog& window) {
        queueProblemsReading(problems);
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        clickBackup();
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_EQ(progressColumn(), QStringList(files.size(), reason));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !problems.isEmpty(); }, waitMsecs));
        window.close();
    });
    ModalDialog::clearAnswers();
    EXPECT_EQ(problems.size(), files.size());
    for (const QString& problem : std::as_const(problems))
        EXPECT_TRUE(problem.endsWith(reason)) << problem.toStdString();
    EXPECT_EQ(OtherStoreProgram::fileAt(written), original) << "the store was replaced";
    const qint64 landed = OtherStoreProgram::newestCommit(written);
    EXPECT_GT(landed, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return OtherStoreProgram::newestCommit(written) > landed + 10; }, waitMsecs))
        << "that program's commits no longer reach the store";
    EXPECT_FALSE(other.output().contains("failed")) << "a commit of the other program failed";
}

// Change refuses the store folder as the backup folder: the person is told why, and the stored
// backup folder stays and shows. (It was taken.)
TEST_F(BackupManagerBusTest, ChangeRefusesTheStoreFolder)
{
    QStringList told;
    open([&](QDialog& window) {
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        FileDialogs::takeShown();
        FileDialogs::queueAnswer(storePath());
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        QTest::mouseClick(m_form->findChild<QPushButton*>(QStringLiteral("cmdChange")), Qt::LeftButton);
        EXPECT_EQ(FileDialogs::takeShown().size(), 1);
        for (const MessageBox::Prompt& prompt : MessageBox::takePrompts())
            told << prompt.text;
        EXPECT_EQ(m_form->findChild<QLabel*>(QStringLiteral("lblPath"))->text(), backupPath());
        window.close();
    });
    EXPECT_EQ(told, QStringList { refusalText(false, storePath(), otherFolderReason(false), backupPath()) });
    EXPECT_EQ(history().BackupPath(), backupPath());
}

// Change to each kind of folder the panel refuses (one missing that cannot be made, a file, one this
// user cannot write in, one reached by going up with "..", the store folder and a link to it): the
// person is told once, naming the folder, why and the backup folder in effect, which the label
// shows, and the history keeps it. (The label was put back without a word; the store folder was
// refused with a fixed text that named neither folder.)
TEST_F(BackupManagerBusTest, ChangeToARefusedFolderIsToldWithTheFolderInEffect)
{
    const QString upAndBack = storePath() + QStringLiteral("/../backup2");
    ASSERT_TRUE(QDir().mkpath(upAndBack));
    QList<RefusedFolder> cases
        = refusedFolders(QDir(testHome()).filePath(QStringLiteral("refused")), false, storePath());
    cases.append({ "..", upAndBack, goesUpReason() });
    for (const RefusedFolder& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.typed.toStdString());
        QStringList told;
        open([&](QDialog& window) {
            ASSERT_TRUE(waitForMode(Mode::BackupNow));
            FileDialogs::takeShown();
            FileDialogs::queueAnswer(c.typed);
            MessageBox::queueAnswer(MessageBox::Button::Ok);
            QTest::mouseClick(m_form->findChild<QPushButton*>(QStringLiteral("cmdChange")), Qt::LeftButton);
            EXPECT_EQ(FileDialogs::takeShown().size(), 1);
            for (const MessageBox::Prompt& prompt : MessageBox::takePrompts())
                told << prompt.text;
            EXPECT_EQ(m_form->findChild<QLabel*>(QStringLiteral("lblPath"))->text(), backupPath());
            window.close();
        });
        EXPECT_EQ(told, QStringList { refusalText(false, c.typed, c.reason, backupPath()) });
        EXPECT_EQ(history().BackupPath(), backupPath());
    }
}

// A problem whose reason is wider than the screen (a long backup path in it) is read whole in the
// problems window without scrolling sideways: its line wraps within the list, which is high enough
// to show it. (The window spanned the screen, and the reason lay past its right edge.)
TEST_F(BackupManagerBusTest, AProblemsLongReasonWrapsInTheProblemsWindow)
{
    QString deep = backupPath();
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("/a-folder-name-of-some-length-for-backups-%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(deep));
    history().SetBackupPath(deep);
    const QString failing = storeFiles().last();
    ASSERT_TRUE(QDir().mkpath(QDir(deep).filePath(QFileInfo(failing).fileName())));
    QStringList problems;
    open([&](QDialog& window) {
        queueProblemsReading(problems, QStringLiteral("backup-problems-long-reason"));
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        clickBackup();
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !problems.isEmpty(); }, waitMsecs));
        window.close();
    });
    history().SetBackupPath(backupPath());
    ASSERT_EQ(problems.size(), 1);
    EXPECT_GT(QFontMetrics(QApplication::font()).horizontalAdvance(problems.first()),
        QApplication::primaryScreen()->availableGeometry().width())
        << "the reason must be wider than the screen";
}

// Closing during a run (OK to the warning) cancels the copy; the engine stays frozen until the
// server has reported the end of the run. Cancel to the warning keeps the window and the run.
TEST_F(BackupManagerBusTest, CloseMidRunCancelsAndUnfreezesAtTheRunsEnd)
{
    ASSERT_NO_FATAL_FAILURE(slowCopies(slowBlockUs));
    const auto usualCopies = qScopeGuard([this] { slowCopies(0); });
    const QString first = storeFiles().first();
    bool frozenAfterClose = false;
    int closes = 0;
    onProgress([&](int row, const QString& text) {
        if (row != 1 || !text.endsWith(QLatin1Char('%')) || closes++ > 0)
            return;
        MessageBox::queueAnswer(MessageBox::Button::Cancel);
        m_form->close();
        EXPECT_TRUE(m_form->isLoaded());
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        m_form->close();
        EXPECT_FALSE(m_form->isLoaded());
        EXPECT_TRUE(m_form->isDraining());
        frozenAfterClose = s_engine->root().Freeze();
    });
    open([&](QDialog&) {
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        clickBackup();
        // Should the first row never show a share, the window goes once the run is over.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !m_form->isLoaded() || (closes == 0 && !m_form->backupRunning()); }, waitMsecs));
        if (m_form->isLoaded())
            m_form->close();
    });
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(frozenAfterClose);
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts.first().text,
        QStringLiteral(
            "Closing the Backup Manager while it is running may result in backed up stored being left corrupt"));
    EXPECT_EQ(prompts.first().buttons, MessageBox::Buttons::OkCancel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_form->isDraining(); }, waitMsecs));
    EXPECT_FALSE(QFileInfo::exists(backupOf(first)));
    EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
}

// Closed while its copy runs, the close question left open until the run has ended (the copy goes
// on under it) and only then answered OK: the run that ended leaves nothing to wait for, so the
// engine is no longer frozen and Backup Now opens the manager again. Unattended, the run's end
// closes the window by itself while the question is still open.
TEST_F(BackupManagerBusTest, OkToTheCloseQuestionAfterTheRunEndedLeavesTheEngineFree)
{
    for (const bool unattended : { false, true }) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        QDir(backupPath()).removeRecursively();
        QDir().mkpath(backupPath());
        forgetBackups();
        history().SetBackupUnattended(unattended);
        bool runEndedUnderTheQuestion = false;
        bool shownAfterTheRun = true;
        open([&](QDialog& window) {
            ASSERT_TRUE(waitForMode(Mode::BackupNow));
            // No filing run under way, which would hold the copy's start until a tick.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !s_engine->root().Monitor().Processing(); }, waitMsecs));
            clickBackup();
            ASSERT_TRUE(m_form->backupRunning());
            // The close box as the copy goes on; the question is answered a tick after the run's
            // last event.
            MessageBox::queueAnswer(onceAdmitted<QMessageBox>([&](QMessageBox& question) {
                runEndedUnderTheQuestion = QTest::qWaitFor([&] { return !m_form->backupRunning(); }, waitMsecs);
                QSignalSpy ticks(m_form->findChild<QTimer*>(QStringLiteral("tmrStatus")), &QTimer::timeout);
                static_cast<void>(QTest::qWaitFor([&] { return ticks.count() >= 1 || !m_form->isLoaded(); }, 10000));
                shownAfterTheRun = m_form->isLoaded();
                QTest::mouseClick(question.button(QMessageBox::Ok), Qt::LeftButton);
            }));
            window.close();
        });
        EXPECT_TRUE(runEndedUnderTheQuestion);
        EXPECT_EQ(shownAfterTheRun, !unattended);
        EXPECT_EQ(MessageBox::takePrompts().size(), 1);
        EXPECT_FALSE(m_form->isLoaded());
        EXPECT_FALSE(s_engine->root().Freeze());
        // A reopening would wait for the end of a run that is over.
        ASSERT_FALSE(m_form->isDraining());
        bool reopened = false;
        open(BackupPanelBus::closeOnceDecided(*m_form, s_engine->root(), reopened));
        EXPECT_TRUE(reopened);
        EXPECT_FALSE(s_engine->root().Freeze());
    }
}

// "Try Again Later": a count that is no whole number from 1 upward is refused and the remembered
// count stays; the chosen delay moves the next backup. With no delay chosen (the backup folder
// missing) the backup is put off by 300 seconds, never to now. (A stored policy out of range shows
// and is stored as the store-checking one.)
TEST_F(BackupManagerBusTest, LaterPostponesByTheChosenDelay)
{
    ConfigClient::root().SetContent(QVariant::fromValue(qint32(7)), historyKey + QStringLiteral(".BackupPolicy"));
    const auto minutesFromNow = [] {
        return double(AutomationDateTime::toLinearMsecs(history().NextBackup())
                   - AutomationDateTime::toLinearMsecs(AutomationDateTime::now()))
            / 60000.0;
    };
    open([&](QDialog&) {
        auto* units = m_form->findChild<QComboBox*>(QStringLiteral("cboLater"));
        auto* count = m_form->findChild<UpDownTextBox*>(QStringLiteral("txtLater"));
        EXPECT_EQ(history().BackupPolicy(), osBackupPolicy::BPCheckStore);
        EXPECT_TRUE(m_form->findChild<QAbstractButton*>(QStringLiteral("optPolicyCheckStore"))->isChecked());
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        units->setCurrentIndex(1);
        Q_EMIT units->activated(1);
        EXPECT_EQ(count->text(), QStringLiteral("10"));
        ASSERT_TRUE(waitForMode(Mode::Later));
        EXPECT_EQ(buttonText(), QStringLiteral("Try Again Later"));
        count->setFocus();
        count->setText(QStringLiteral("0.5"));
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        Q_EMIT count->editingFinished();
        EXPECT_EQ(MessageBox::takePrompts().size(), 1);
        EXPECT_EQ(count->text(), QStringLiteral("10"));
        count->setText(QStringLiteral("3"));
        clickBackup();
    });
    EXPECT_NEAR(minutesFromNow(), 3.0, 0.2);

    history().SetBackupPath(QDir(testHome()).filePath(QStringLiteral("no-such-folder")));
    open([&](QDialog&) {
        ASSERT_TRUE(waitForMode(Mode::Later));
        clickBackup();
    });
    EXPECT_NEAR(minutesFromNow(), 5.0, 0.2);
}

// Unattended without its backup folder: nobody may be there to bring it back, so the countdown
// presses "Try Again Later", which puts the backup off by 300 seconds and closes the window.
TEST_F(BackupManagerBusTest, AnUnattendedWindowWithoutItsBackupFolderTriesAgainLater)
{
    history().SetBackupPath(QDir(testHome()).filePath(QStringLiteral("no-such-folder")));
    history().SetBackupUnattended(true);
    setAutoDelay(2);
    bool countdownShown = false;
    open([&](QDialog& window) {
        ASSERT_TRUE(waitForMode(Mode::Later));
        EXPECT_EQ(buttonText(), QStringLiteral("Try Again Later"));
        countdownShown = m_form->findChild<QLabel*>(QStringLiteral("lblCountdown"))->isVisible();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000)) << "the window waits for ever";
        if (window.isVisible())
            window.close();
    });
    EXPECT_TRUE(countdownShown);
    const double minutes = double(AutomationDateTime::toLinearMsecs(history().NextBackup())
                               - AutomationDateTime::toLinearMsecs(AutomationDateTime::now()))
        / 60000.0;
    EXPECT_NEAR(minutes, 5.0, 0.2);
}

// Unattended, with the countdown about to press: while the Change folder picker is open the tick,
// and the countdown with it, stands still, however many seconds pass; nothing is copied into the
// folder being left and the window stays. Once the new folder is chosen the countdown goes on and
// the backup goes there. The person ticks the unattended box and then presses Change: until the box
// is ticked the countdown stays where it is, so that no press can come before the picker, however
// slowly the ticks come on a loaded machine.
TEST_F(BackupManagerBusTest, TheCountdownStandsStillWhileTheChangePickerIsOpen)
{
    const QString newFolder = QDir(testHome()).filePath(QStringLiteral("new-backup"));
    QDir(newFolder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(newFolder));
    // The first unattended tick presses.
    setAutoDelay(1);
    int countdownAtOpen = 0;
    int countdownAtChoice = 0;
    int ticksUnderThePicker = 0;
    bool actedUnderThePicker = true;
    open([&](QDialog& window) {
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        ASSERT_EQ(m_form->countdown(), 1);
        auto* tick = m_form->findChild<QTimer*>(QStringLiteral("tmrStatus"));
        FileDialogs::queueAnswer(onceAdmitted<QFileDialog>([&](QFileDialog& picker) {
            countdownAtOpen = m_form->countdown();
            // Long past the countdown's end: the timer itself goes on firing.
            QSignalSpy ticks(tick, &QTimer::timeout);
            EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 4; }, waitMsecs));
            ticksUnderThePicker = int(ticks.count());
            countdownAtChoice = m_form->countdown();
            actedUnderThePicker = m_form->backupRunning() || !window.isVisible()
                || !QDir(backupPath()).entryList(QDir::Files).isEmpty();
            auto* name = picker.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* rows = picker.findChild<QAbstractItemView*>(QStringLiteral("listView"));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(rows, nullptr);
            QPushButton* choose
                = picker.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
            // The new folder is chosen through the picker itself, its rows let go of first, so
            // that no row it holds selected (nor which of its widgets has the focus) adds the
            // folder it opened on. The picker offers its button once it has looked the folder up.
            const QString newName = QFileInfo(newFolder).fileName();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    if (picker.selectedFiles() != QStringList { newFolder }) {
                        rows->selectionModel()->clear();
                        picker.selectFile(newFolder);
                        if (name->text() != newName)
                            name->setText(newName);
                    }
                    return choose->isEnabled() && picker.selectedFiles() == QStringList { newFolder };
                },
                waitMsecs))
                << picker.selectedFiles().join(u',').toStdString();
            chooseFolder(picker, choose);
        }));
        FileDialogs::takeShown();
        auto* unattended = m_form->findChild<QCheckBox*>(QStringLiteral("chkUnattendedOpperation"));
        QTest::mouseClick(unattended, Qt::LeftButton);
        ASSERT_TRUE(history().BackupUnattended());
        QTest::mouseClick(m_form->findChild<QPushButton*>(QStringLiteral("cmdChange")), Qt::LeftButton);
        EXPECT_EQ(FileDialogs::takeShown().size(), 1);
        // The countdown goes on now: it presses, and the clean run closes the window.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, waitMsecs));
        if (window.isVisible()) {
            MessageBox::queueAnswer(MessageBox::Button::Ok);
            window.close();
        }
    });
    EXPECT_GE(ticksUnderThePicker, 4);
    EXPECT_FALSE(actedUnderThePicker);
    EXPECT_EQ(countdownAtOpen, 1);
    EXPECT_EQ(countdownAtChoice, countdownAtOpen);
    EXPECT_EQ(QDir(history().BackupPath()).canonicalPath(), QDir(newFolder).canonicalPath());
    EXPECT_TRUE(QDir(backupPath()).entryList(QDir::Files).isEmpty());
    for (const QString& file : storeFiles())
        EXPECT_EQ(contents(QDir(newFolder).filePath(QFileInfo(file).fileName())), contents(file)) << file.toStdString();
}

// Change is refused from the press of Backup Now to the run's end: the picker does not open.
TEST_F(BackupManagerBusTest, ChangeIsRefusedDuringARun)
{
    open([&](QDialog& window) {
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        FileDialogs::takeShown();
        clickBackup();
        QTest::mouseClick(m_form->findChild<QPushButton*>(QStringLiteral("cmdChange")), Qt::LeftButton);
        EXPECT_TRUE(FileDialogs::takeShown().isEmpty());
        ASSERT_TRUE(waitForRunEnd());
        window.close();
    });
    EXPECT_EQ(QDir(history().BackupPath()).canonicalPath(), QDir(backupPath()).canonicalPath());
}

// Closed mid-run (OK to the warning) and opened again at once, while the cancelled copy has not yet
// reported its end (the engine is held still meanwhile): the new opening waits for that end, so the
// cancel reaches the copy server, which leaves no file of the run behind, and nothing is recorded.
TEST_F(BackupManagerBusTest, AReopeningWaitsForTheCancelledRunsEnd)
{
    ASSERT_NO_FATAL_FAILURE(slowCopies(slowBlockUs));
    const auto usualCopies = qScopeGuard([this] { slowCopies(0); });
    const QString first = storeFiles().first();
    const uint engine = ScenarioEngine::pid();
    ASSERT_NE(engine, 0u);
    bool drainingAtReopen = false;
    bool drainingInTheNewOpening = true;
    bool oldCopyInTheNewOpening = true;
    open([&](QDialog& window) {
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        clickBackup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cell(1, 8).endsWith(QLatin1Char('%')); }, waitMsecs));
        ::kill(pid_t(engine), SIGSTOP);
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        window.close();
    });
    drainingAtReopen = m_form->isDraining();
    QObject wake;
    QTimer::singleShot(1500, &wake, [engine] { ::kill(pid_t(engine), SIGCONT); });
    open([&](QDialog& window) {
        drainingInTheNewOpening = m_form->isDraining();
        // The cancelled copy has ended, its part-written file gone, before this opening began.
        oldCopyInTheNewOpening = QFileInfo::exists(backupOf(first));
        EXPECT_TRUE(s_engine->root().Freeze());
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_form->mode() != Mode::Neutral; }, 10000));
        window.close();
    });
    ::kill(pid_t(engine), SIGCONT);
    EXPECT_TRUE(drainingAtReopen);
    EXPECT_FALSE(drainingInTheNewOpening);
    EXPECT_FALSE(oldCopyInTheNewOpening);
    EXPECT_FALSE(m_form->isDraining());
    EXPECT_FALSE(QFileInfo::exists(backupOf(first)));
    EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
}

// A stored policy the engine never takes (its entry is read-only) shows once, as stored, and is not
// stored again and again while the window is open.
TEST_F(BackupManagerBusTest, APolicyTheEngineNeverTakesShowsOnce)
{
    const ConfigEntryRef policy = ConfigClient::root().Entry(historyKey + QStringLiteral(".BackupPolicy"));
    policy.SetXML(
        QStringLiteral("<ConfigEntry Name=\"BackupPolicy\" ContentType=\"Integer\" ReadOnly=\"True\">7</ConfigEntry>"));
    auto* checkStore = m_form->findChild<QRadioButton*>(QStringLiteral("optPolicyCheckStore"));
    int clicks = 0;
    QObject::connect(
        checkStore, &QRadioButton::toggled, m_form.get(), [&](bool checked) { clicks += checked ? 1 : 0; });
    open([&](QDialog& window) {
        QSignalSpy ticks(m_form->findChild<QTimer*>(QStringLiteral("tmrStatus")), &QTimer::timeout);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 2; }, 10000));
        EXPECT_TRUE(checkStore->isChecked());
        window.close();
    });
    policy.SetXML(QStringLiteral(
        "<ConfigEntry Name=\"BackupPolicy\" ContentType=\"Integer\" ReadOnly=\"False\">0</ConfigEntry>"));
    EXPECT_EQ(history().BackupPolicy(), osBackupPolicy::BPAlways);
    EXPECT_EQ(clicks, 1);
}

// Whether each store's backup is whole (the copy writes it under its own name only once complete),
// looked at on the disk alone, as a process that stalls can.
bool everyStoreBackedUp(const QStringList& files)
{
    return std::all_of(files.cbegin(), files.cend(), [](const QString& file) {
        const QFileInfo backup(backupOf(file));
        return backup.isFile() && backup.size() == QFileInfo(file).size();
    });
}

// The manager's process stalls in the middle of a run (here the test process blocks in a progress
// event, serving nothing): the copy goes on without it and ends in the engine. Running again, the
// manager shows the run's end: every store "Complete", the run recorded, the configuration backed
// up. Behind by a few events, it gets them late and in order; fallen past the engine's backlog bound
// (shortened here), it is dropped, advises again and reads the run's end from the copy server.
TEST_F(BackupManagerBusTest, AManagerThatStalledDuringARunShowsItsEndOnceItRunsAgain)
{
    const QStringList files = storeFiles();
    ASSERT_GE(files.size(), 2);
    ASSERT_GT(QFileInfo(files.first()).size(), 2 * 65400) << "the store must span several copy blocks";
    bool stalled = false;
    bool endedWhileStalled = false;
    onProgress([&](int row, const QString& text) {
        if (stalled || row != 1 || !text.endsWith(QLatin1Char('%')))
            return;
        stalled = true;
        // No event loop runs here: the engine gets no answer until the stall ends.
        QElapsedTimer stalling;
        stalling.start();
        while (!(endedWhileStalled = everyStoreBackedUp(files)) && stalling.elapsed() < waitMsecs)
            QThread::msleep(50);
    });
    auto resetEnvironment = qScopeGuard([] {
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QString() } });
    });
    for (const bool dropped : { false, true }) {
        SCOPED_TRACE(dropped ? "dropped" : "behind");
        if (dropped) {
            setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QStringLiteral("3") } });
            ASSERT_NO_FATAL_FAILURE(startEngineAfresh());
        }
        QDir(backupPath()).removeRecursively();
        QDir().mkpath(backupPath());
        forgetBackups();
        stalled = false;
        endedWhileStalled = false;
        open([&](QDialog& window) {
            ASSERT_TRUE(waitForMode(Mode::BackupNow));
            clickBackup();
            EXPECT_TRUE(waitForRunEnd());
            EXPECT_EQ(progressColumn(), QStringList(files.size(), QStringLiteral("Complete")));
            window.close();
        });
        EXPECT_TRUE(stalled);
        EXPECT_TRUE(endedWhileStalled) << "the copy waited for the stalled manager";
        EXPECT_FALSE(m_form->isLoaded());
        EXPECT_NE(history().BackupRecorded(), AutomationDate { 0 });
        for (const PeriodRef& period : history().Periods().Items())
            EXPECT_NE(period.BackupRecorded(), AutomationDate { 0 }) << period.FullFileName().toStdString();
        for (const QString& file : files)
            EXPECT_EQ(contents(backupOf(file)), contents(file)) << file.toStdString();
        EXPECT_EQ(configBackups().size(), 1);
    }
    // The suite's engine goes on with the usual backlog bound.
    setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QString() } });
    resetEnvironment.dismiss();
    ASSERT_NO_FATAL_FAILURE(startEngineAfresh());
}

// The manager stalls in the middle of a run past the engine's backlog bound (shortened here to a
// few seconds): the engine drops it, and the events it missed, the run's end among them, are gone.
// Running again, it reads from the copy server how the run ended and what became of each store:
//  - cancelled at a store's start (the Cancel pressed as the first store reached 100%, the stall
//    on the next one's start): the copy keeps its queue, yet the run has ended; it shows as
//    cancelled, with nothing left to wait for, and the engine is free once the window closes;
//  - gone on to its end with one store failing: each copied store reads "Complete" with its
//    period's backup recorded, the failed one shows its failure and is not recorded.
TEST_F(BackupManagerBusTest, AManagerDroppedDuringARunShowsWhatTheCopyDidWithEachStore)
{
    const QStringList files = storeFiles();
    ASSERT_GE(files.size(), 3);
    ASSERT_GT(QFileInfo(files.first()).size(), 2 * 65400) << "the store must span several copy blocks";
    struct Case
    {
        const char* name;
        bool cancel;
        int failingRow; // 0: none
    };
    const Case cases[] = { { "cancelled at a store's start", true, 0 }, { "a run that goes on", false, 2 } };
    auto resetEnvironment = qScopeGuard([] {
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QString() } });
    });
    setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QStringLiteral("2") } });
    ASSERT_NO_FATAL_FAILURE(startEngineAfresh());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QDir(backupPath()).removeRecursively();
        QDir().mkpath(backupPath());
        if (test.failingRow > 0) {
            ASSERT_TRUE(QDir().mkpath(backupOf(files.at(test.failingRow - 1))));
        }
        forgetBackups();
        BusMonitor dropped(QStringLiteral("Dropped"));
        ASSERT_TRUE(dropped.isReady());
        bool stalled = false;
        bool droppedWhileStalled = false;
        // No event loop runs in the stall: the engine gets no answer until the drop has gone out.
        const auto stall = [&] {
            stalled = true;
            droppedWhileStalled = dropped.waitStalledFor("member=Dropped");
        };
        const QMetaObject::Connection watch = QObject::connect(
            grid().model(), &QAbstractItemModel::dataChanged, m_form.get(), [&](const QModelIndex& topLeft) {
                const int row = topLeft.row() + 1;
                const QString text = cell(row, 8);
                if (stalled || topLeft.column() != 8)
                    return;
                if (test.cancel && row == 1 && text == QStringLiteral("100%"))
                    clickBackup(); // Cancel Backup, which goes out with the answer to the next event
                else if (test.cancel && row == 2 && text == BackupProgressColumn::startedText)
                    stall();
                else if (!test.cancel && row == 1 && text.endsWith(u'%'))
                    stall();
            });
        QStringList problems;
        open([&](QDialog& window) {
            // The problems dialog comes after the manager's own window, which the first answer takes.
            if (test.failingRow > 0) {
                ModalDialog::queueAnswer(onceAdmitted<QDialog>([&](QDialog& dialog) {
                    problems = readProblems(dialog);
                    clickOk(dialog);
                }));
            }
            ASSERT_TRUE(waitForMode(Mode::BackupNow));
            clickBackup();
            EXPECT_TRUE(waitForRunEnd()) << "the manager waits for a run that has ended";
            EXPECT_TRUE(QTest::qWaitFor([&] { return stalled && m_form->mode() != Mode::Running; }, waitMsecs));
            QStringList expected = QStringList { QStringLiteral("Complete"), QStringLiteral("Cancelled") }
                + QStringList(files.size() - 2, QString());
            if (test.failingRow > 0) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !problems.isEmpty(); }, waitMsecs));
                expected = QStringList(files.size(), QStringLiteral("Complete"));
                expected[test.failingRow - 1] = cell(test.failingRow, 8);
                EXPECT_TRUE(cell(test.failingRow, 8).startsWith(QStringLiteral("Path/File access error")))
                    << cell(test.failingRow, 8).toStdString();
            }
            EXPECT_EQ(progressColumn(), expected);
            window.close();
        });
        QObject::disconnect(watch);
        EXPECT_TRUE(droppedWhileStalled) << "the engine did not drop the stalled manager";
        EXPECT_FALSE(m_form->isLoaded());
        EXPECT_FALSE(s_engine->root().Freeze()) << "the engine stays frozen for a run that has ended";
        EXPECT_EQ(history().BackupRecorded(), AutomationDate { 0 });
        const QList<PeriodRef> periods = history().Periods().Items();
        for (qsizetype row = 0; row < periods.size(); ++row) {
            const bool copied = test.cancel ? row == 0 : row != test.failingRow - 1;
            EXPECT_EQ(periods.at(row).BackupRecorded() != AutomationDate { 0 }, copied)
                << periods.at(row).FullFileName().toStdString();
            EXPECT_EQ(contents(backupOf(files.at(row))) == contents(files.at(row)), copied) << row;
        }
        if (test.failingRow > 0) {
            ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
            EXPECT_TRUE(problems.first().startsWith(QFileInfo(files.at(test.failingRow - 1)).fileName() + u':'));
            QDir(backupOf(files.at(test.failingRow - 1))).removeRecursively();
        }
    }
    // The suite's engine goes on with the usual backlog bound.
    setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QString() } });
    resetEnvironment.dismiss();
    ASSERT_NO_FATAL_FAILURE(startEngineAfresh());
}

// The error log's lines since the given count, as the log file holds them.
QStringList errorLogLines()
{
    QFile log(ErrorLogClient::errorObject().get(QStringLiteral("LogFilePath")).toString());
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The configuration cleared and set again (loaded from what it held before, as a recovery does)
// while the manager is open: the engine's periods are new objects for the same store files. The
// window reads them again, so that no tick asks a period that has gone; with unattended operation
// then switched on, the countdown presses Backup Now and the run, recorded in the new periods,
// closes the window.
TEST_F(BackupManagerBusTest, StoresChangedUnderAnOpenWindowAreReadAgain)
{
    setAutoDelay(2);
    const StowletRef engine = s_engine->root();
    const ConfigEntryRef historyEntry = ConfigClient::root().Entry(historyKey);
    const QString savedHistory = historyEntry.XML();
    const QStringList files = storeFiles();
    ASSERT_FALSE(files.isEmpty());
    qsizetype loggedBefore = 0;
    QStringList listedAfter;
    open([&](QDialog& window) {
        ASSERT_TRUE(waitForMode(Mode::BackupNow));
        loggedBefore = errorLogLines().size();
        engine.SetConfigured(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return grid().rows() == 1; }, 10000)) << "the cleared stores stay listed";
        historyEntry.SetXML(savedHistory);
        engine.FreeHistory();
        ASSERT_FALSE(engine.History().isNull());
        engine.SetConfigured(true);
        s_engine->run();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (grid().rows() != files.size() + 1)
                    return false;
                for (int row = 1; row < grid().rows(); ++row) {
                    if (cell(row, 4) != QStringLiteral("Yes"))
                        return false;
                }
                return m_form->mode() == Mode::BackupNow;
            },
            10000))
            << "the stores set again are not listed";
        for (int row = 1; row < grid().rows(); ++row)
            listedAfter << cell(row, 0);
        // Nobody acts from here on: the countdown presses and the run's end closes the window.
        QTest::mouseClick(m_form->findChild<QCheckBox*>(QStringLiteral("chkUnattendedOpperation")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, waitMsecs)) << "the window waits for ever";
        if (window.isVisible()) {
            MessageBox::queueAnswer(MessageBox::Button::Ok);
            window.close();
        }
    });
    QStringList folders;
    for (const PeriodRef& period : history().Periods().Items()) {
        folders << period.FolderName();
        EXPECT_NE(period.BackupRecorded(), AutomationDate { 0 }) << period.FullFileName().toStdString();
    }
    EXPECT_EQ(listedAfter, folders);
    for (const QString& file : files)
        EXPECT_EQ(contents(backupOf(file)), contents(file)) << file.toStdString();
    const QStringList periodLines = errorLogLines().mid(loggedBefore).filter(QStringLiteral(" : Period : "));
    EXPECT_TRUE(periodLines.isEmpty()) << periodLines.join(u'\n').toStdString();
}

} // namespace
