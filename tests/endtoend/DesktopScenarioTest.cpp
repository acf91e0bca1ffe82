// The whole system on a desktop, as a person meets it: the control panel runs in this process under
// a virtual X display, with a notification area (the host stand-in) on the private bus, over the
// three real servers and a demo profile. The person works only through the icon, its menu, clicks
// on the windows' controls and typed keys, and answers the dialogs as they come: the quick setup,
// the engine's first run with its purge notices, the Backup tab's Backup Now, then Stop and Exit
// from the tray menu. The profile's store files, "Config.xml" and "Log.txt" are read afterwards.
//
// QV_SCENARIO_ITEMS sets the profile's size (about that many items, twenty per round of the
// builder); the test prints the time of each step beside the engine's filing rate in the run.
// scripts/desktop-scenario-speed runs it by hand at 10,000 items.
#include "tests/endtoend/ScenarioChecks.h"
#include "tests/support/BusServices.h"
#include "tests/support/NotificationAreaHost.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioArchive.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include "controlpanel/ControlStartup.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/ReadyToType.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <iostream>

// Texts in failure messages.
static std::ostream& operator<<(std::ostream& out, const QString& text)
{
    return out << text.toStdString();
}

using namespace qv;
using namespace qv::test;

namespace {

const QDir s_programDir(QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR));
const QString s_engineDir = QStringLiteral(QV_ENGINE_PROGRAM_DIR);

// About this many items in the profile; CI keeps it small.
const int s_items = ScenarioProfile::sizeFromEnvironment("QV_SCENARIO_ITEMS", 120);
// The profile builder makes twenty items of every kind per round.
const int s_rounds = std::max(1, s_items / 20);
// A run's time-out grows with the profile, for the larger profiles run by hand.
const int s_runMs = 120000 + s_items * 150;
// The engine's file timer: long enough for a person to set the log level before the first tick.
const int s_timerMs = 10000;

const QStringList s_agents { "Received Emails", "Sent Emails", "Calendar", "Tasks", "Contacts", "Notes" };
const QStringList s_trayImages { "Stopped.ico", "Running.ico", "ProcessingA.ico", "ProcessingB.ico", "BackingupA.ico",
    "BackingupB.ico" };

QString dataFile(const char* name)
{
    return QDir(AppFolders::dataFolder()).filePath(QString::fromLatin1(name));
}

QString homeFolder(const char* name)
{
    return QDir(testHome()).filePath(QString::fromLatin1(name));
}

QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A line of "Log.txt" by its fields: "<stamp> : <type> : <component> : <module> : <routine> : ...".
QStringList logFields(const QString& line)
{
    QStringList fields = line.split(QStringLiteral(" : "));
    for (QString& field : fields)
        field = field.trimmed();
    return fields;
}

// The child entry of that name of an element of "Config.xml", null when there is none.
QDomElement configChild(const QDomElement& parent, const QString& name)
{
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.attribute(QStringLiteral("Name")) == name)
            return child;
    }
    return {};
}

QDomElement configEntry(const QDomDocument& document, const QString& reference)
{
    QDomElement entry = document.documentElement();
    for (const QString& name : reference.split(QLatin1Char('.'))) {
        entry = configChild(entry, name);
        if (entry.isNull())
            break;
    }
    return entry;
}

// The "Name" (or another value) of each child of a collection entry.
QStringList childValues(const QDomElement& collection, const QString& valueName)
{
    QStringList values;
    for (QDomElement child = collection.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        values << configChild(child, valueName).text();
    return values;
}

// The error log's report of objects still alive at a component's stop, one line per class.
QStringList remainingAtStop(const QStringList& log, const QString& component)
{
    QStringList remaining;
    for (const QString& line : log) {
        const QStringList fields = logFields(line);
        if (fields.size() > 2 && fields.at(1) == QStringLiteral("Remaining Objects") && fields.at(2) == component)
            remaining << line;
    }
    return remaining;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A purge notice as the person read it, and when it was answered (ms after the quick setup's OK).
struct Notice
{
    QString agent;
    int count = 0;
    QString itemType;
    QString folder;
    qint64 answeredAt = 0;
};

// What the Log tab showed, line by line, with the moment each line came (ms after OK).
struct LogLine
{
    QString text;
    qint64 at = 0;
};

class DesktopScenarioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageBox::clearAnswers();
        MessageBox::takePrompts();
        ModalDialog::clearAnswers();
        ModalDialog::takeShown();
    }
    void TearDown() override
    {
        if (m_startup && window() && !window()->isUnloadRequested()) {
            window()->Visible(PopupEvents::Exit);
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_unloaded && m_unloaded->count() > 0; }, 30000));
        }
        m_startup.reset();
        ConfigClient::detach();
        EXPECT_EQ(MessageBox::pendingAnswers(), 0);
        EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
    }

    // The installation: the engine's section with its timer, before the panel's first start.
    static void installEngineSettings()
    {
        ASSERT_TRUE(ConfigClient::attach());
        ASSERT_EQ(ConfigClient::seedSection(QStringLiteral("Stowlet"), QStringLiteral("StowletBootConfig.xml"), s_engineDir),
            ConfigClient::SeedResult::Seeded);
        ConfigClient::root().SetContent(QVariant::fromValue(qint16(s_timerMs)), QStringLiteral("Componants.Stowlet.TimerInterval"));
    }

    void startPanel()
    {
        m_startup = std::make_unique<ControlStartup>();
        m_startup->setBootFolder(s_programDir.path());
        ASSERT_TRUE(m_startup->main());
        m_unloaded = std::make_unique<QSignalSpy>(window(), &PopupWindow::unloaded);
    }

    PopupWindow* window() const { return m_startup->mainWindow(); }
    template <typename T = QWidget> T* control(QObject* parent, const char* name) const
    {
        T* found = parent->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    template <typename T = QWidget> T* control(const char* name) const { return control<T>(window(), name); }
    bool showing(const char* name) const
    {
        const QWidget* found = window()->findChild<QWidget*>(QString::fromLatin1(name));
        return found && found->isVisible();
    }

    // ---- What the person does

    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isEnabled()) << widget->objectName();
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(std::min(widget->width() / 2, 8), widget->height() / 2));
    }
    // Selects what the box holds and types over it.
    static void typeInto(QLineEdit* box, const QString& text)
    {
        ASSERT_NE(box, nullptr);
        box->setFocus();
        ASSERT_TRUE(qv::test::readyToType(*box));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
        EXPECT_EQ(box->text(), text);
    }
    void clickTab(const QString& key) const
    {
        auto* strip = window()->findChild<QTabBar*>();
        ASSERT_NE(strip, nullptr);
        const int index = int(PopupWindow::tabKeys.indexOf(key));
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(index).center());
        EXPECT_EQ(window()->context().currentTab(), key);
    }

    // ---- What the person sees, looked at whenever the test waits

    // The image the notification area shows, by its file; appended when it changes.
    void lookAtTray()
    {
        if (m_lastLook.isValid() && m_lastLook.elapsed() < 100)
            return;
        m_lastLook.start();
        const QImage shown = m_host->image();
        if (shown.isNull())
            return;
        const QImage argb = shown.convertToFormat(QImage::Format_ARGB32);
        if (m_drawnSize != shown.size()) {
            // The icon files as the host gets them, drawn at its size.
            m_drawnSize = shown.size();
            m_drawn.clear();
            for (const QString& file : s_trayImages) {
                m_drawn.insert(file,
                    QIcon(QDir(QCoreApplication::applicationDirPath()).filePath(file))
                        .pixmap(m_drawnSize)
                        .toImage()
                        .convertToFormat(QImage::Format_ARGB32));
            }
        }
        const QString name = m_drawn.key(argb, QStringLiteral("other"));
        if (m_trayShown.isEmpty() || m_trayShown.last() != name)
            m_trayShown << name;
    }
    void lookAtStoreFolder()
    {
        if (m_firstFiledAt == 0 && !QDir(m_storeFolder).entryList({ QStringLiteral("*.pst") }, QDir::Files).isEmpty())
            m_firstFiledAt = m_clock.elapsed();
    }
    bool waitFor(const std::function<bool()>& done, int msecs)
    {
        return QTest::qWaitFor(
            [&] {
                lookAtTray();
                lookAtStoreFolder();
                return done();
            },
            msecs);
    }
    bool trayShowed(const QString& file) const { return m_trayShown.contains(file); }

    void followLogTab()
    {
        auto* box = control<QPlainTextEdit>("txtLoEntries");
        ASSERT_NE(box, nullptr);
        // The tab writes the lines it heard meanwhile together, newest first, at the top.
        QObject::connect(box->document(), &QTextDocument::contentsChange, box, [this, box](int position, int, int added) {
            if (position == 0 && added > 0) {
                QTextCursor written(box->document());
                written.setPosition(added, QTextCursor::KeepAnchor);
                QStringList lines = written.selection().toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                std::reverse(lines.begin(), lines.end());
                for (const QString& line : std::as_const(lines))
                    m_log.append({ line, m_clock.elapsed() });
            }
            lookAtStoreFolder();
        });
    }
    QStringList logTexts(const QString& containing) const
    {
        QStringList texts;
        for (const LogLine& line : m_log) {
            if (line.text.contains(containing))
                texts << line.text;
        }
        return texts;
    }
    bool logShows(const QString& text) const { return !logTexts(text).isEmpty(); }

    // The purge notice: the person reads it, looks at the icon, picks the option and presses OK.
    void answerNotice(QDialog& notice, const char* option)
    {
        Notice read;
        const QString sentence = control<QLabel>(&notice, "lblItemCount")->text();
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("^Agent (.+) has identified (\\d+) (\\S+)\\(s\\)")).match(sentence);
        EXPECT_TRUE(match.hasMatch()) << sentence;
        read.agent = match.captured(1);
        read.count = match.captured(2).toInt();
        read.itemType = match.captured(3);
        read.folder = control<QLabel>(&notice, "lblFolder")->text();
        EXPECT_TRUE(control<QRadioButton>(&notice, "optDontPurge")->isChecked());
        // The icon animates behind the notice while the engine waits.
        EXPECT_TRUE(waitFor([&] { return trayShowed(QStringLiteral("ProcessingA.ico")) && trayShowed(QStringLiteral("ProcessingB.ico")); },
            10000))
            << m_trayShown.join(QLatin1Char(' '));
        click(control<QRadioButton>(&notice, option));
        read.answeredAt = m_clock.elapsed();
        m_notices << read;
        click(control<QPushButton>(&notice, "cmdOK"));
    }

    // The backup manager opened by Backup Now: the person presses its button and watches the
    // progress column until the copy ends, then closes the window.
    void runBackupManager(QDialog& manager)
    {
        auto* button = control<QPushButton>(&manager, "cmdBackup");
        auto* grid = control<Grid>(&manager, "fgcPeriods");
        ASSERT_TRUE(button && grid);
        ASSERT_TRUE(waitFor([&] { return button->text() == QStringLiteral("Backup Now") && button->isEnabled(); }, 30000))
            << button->text();
        const int progressColumn = grid->columns() - 1;
        QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, &manager, [&, grid](const QModelIndex& cell) {
            if (cell.column() != progressColumn)
                return;
            // The cell as it reads after each change, from the copy's start on.
            QStringList& texts = m_progress[cell.row() + 1];
            const QString text = grid->text(cell.row() + 1, progressColumn);
            if ((!texts.isEmpty() || text == QStringLiteral("Started")) && (texts.isEmpty() || texts.last() != text))
                texts << text;
        });
        m_backupRows = grid->rows() - 1;
        const qint64 pressed = m_clock.elapsed();
        click(button);
        const auto allComplete = [&] {
            for (int row = 1; row < grid->rows(); ++row) {
                if (grid->text(row, progressColumn) != QStringLiteral("Complete"))
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(waitFor(allComplete, s_runMs));
        // The run over, the window closes itself (unattended operation, as shipped) or offers to
        // close: nothing is left to back up.
        EXPECT_TRUE(waitFor([&] { return !manager.isVisible() || button->text() == QStringLiteral("Close"); }, 30000))
            << button->text();
        m_backupMs = m_clock.elapsed() - pressed;
        if (manager.isVisible())
            click(button);
        if (!waitFor([&] { return !manager.isVisible(); }, 10000)) {
            ADD_FAILURE() << "the backup manager stayed open";
            manager.close();
        }
    }

    std::unique_ptr<NotificationAreaHost> m_host;
    std::unique_ptr<ControlStartup> m_startup;
    std::unique_ptr<QSignalSpy> m_unloaded;
    QString m_storeFolder = homeFolder("stores");
    QString m_backupFolder = homeFolder("backups");
    QElapsedTimer m_clock;
    QElapsedTimer m_lastLook;
    QStringList m_trayShown;
    QSize m_drawnSize;
    QMap<QString, QImage> m_drawn;
    qint64 m_firstFiledAt = 0;
    QList<LogLine> m_log;
    QList<Notice> m_notices;
    QMap<int, QStringList> m_progress;
    int m_backupRows = 0;
    qint64 m_backupMs = 0;
};

TEST_F(DesktopScenarioTest, APersonSetsUpRunsPurgesBacksUpAndExits)
{
    const int made = ScenarioProfile::build(s_rounds);
    std::cout << "Profile of " << made << " items" << std::endl;
    const ScenarioArchive before = ScenarioChecks::readWatched();
    QFile::remove(dataFile("Config.xml"));
    QFile::remove(dataFile("Log.txt"));
    QDir().mkpath(m_backupFolder);

    // The notification area is there before the panel makes its icon.
    m_host = std::make_unique<NotificationAreaHost>();
    installEngineSettings();
    startPanel();
    ASSERT_TRUE(m_host->waitForItem(30000)) << "the icon never reached the notification area";
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredHidden);
    EXPECT_TRUE(waitFor([&] { return !window()->isVisible(); }, 10000));
    EXPECT_TRUE(waitFor([&] { return trayShowed(QStringLiteral("Stopped.ico")); }, 10000)) << m_trayShown.join(QLatin1Char(' '));
    EXPECT_TRUE(m_host->toolTip().startsWith(QStringLiteral("Orvane Stowlet"))) << m_host->toolTip();

    // 1. A click on the icon shows the quick setup; the person types the two folders, checks every
    // box, presses OK and runs now.
    ASSERT_TRUE(m_host->click());
    ASSERT_TRUE(waitFor([&] { return window()->isVisible() && showing("picQuickSetup"); }, 10000));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Stowlet Quick Setup"));
    typeInto(control<QLineEdit>("txtStorePath"), m_storeFolder);
    // The store folder as the backup folder too is refused with why, and the quick setup stays.
    typeInto(control<QLineEdit>("txtBackupPath"), m_storeFolder + QLatin1Char('/'));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click(control<QPushButton>("cmdOK"));
    const QList<MessageBox::Prompt> refused = MessageBox::takePrompts();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.first().text.startsWith(
                    QStringLiteral("The backup folder \"%1/\" cannot be used: the backup folder cannot be the store folder")
                        .arg(m_storeFolder)))
        << refused.first().text;
    EXPECT_TRUE(showing("picQuickSetup"));
    typeInto(control<QLineEdit>("txtBackupPath"), m_backupFolder);
    for (const char* box : { "chkEmails", "chkCalendar", "chkTasks", "chkContacts", "chkNotes" }) {
        auto* check = control<QCheckBox>(box);
        if (!check->isChecked())
            click(check);
        EXPECT_TRUE(check->isChecked()) << box;
    }
    QString predicted;
    ModalDialog::queueAnswer([&](QDialog& predictive) {
        predicted = control<QLabel>(&predictive, "lblMessage")->text();
        click(control<QPushButton>(&predictive, "cmdRunNow"));
    });
    // The engine's first run purges the mail it has filed: the first notice keeps its items, the
    // second purges them and asks no more for that agent.
    ModalDialog::queueAnswer([this](QDialog& notice) { answerNotice(notice, "optDontPurge"); });
    ModalDialog::queueAnswer([this](QDialog& notice) { answerNotice(notice, "optPurgeDontAsk"); });
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    m_clock.start();
    click(control<QPushButton>("cmdOK"));
    // The predictive start counted the items of the watched folders.
    EXPECT_TRUE(predicted.contains(QStringLiteral(" file %1 items").arg(before.sources.size()))) << predicted;
    QStringList prompts;
    for (const MessageBox::Prompt& prompt : MessageBox::takePrompts())
        prompts << prompt.text;
    EXPECT_EQ(prompts, QStringList({ "Stowlet is now running. It works from the notification area." }));
    EXPECT_TRUE(waitFor([&] { return window()->state() == PopupStates::RunningHidden && !window()->isVisible(); }, 10000));
    EXPECT_TRUE(QDir(m_storeFolder).exists());

    // 2. Before the engine's first tick: the icon again, the Log tab, "On".
    ASSERT_TRUE(m_host->click());
    ASSERT_TRUE(waitFor([&] { return window()->state() == PopupStates::RunningVisible && showing("tabControlOptions"); }, 10000));
    followLogTab();
    clickTab(QStringLiteral("Log"));
    click(control<QRadioButton>("optLoOn"));
    EXPECT_TRUE(control<QRadioButton>("optLoOn")->isChecked());
    EXPECT_FALSE(trayShowed(QStringLiteral("ProcessingA.ico")) || trayShowed(QStringLiteral("ProcessingB.ico")))
        << "the first tick came before the log level was set";

    // The engine files, asks twice and purges; the icon animates and returns to running.
    ASSERT_TRUE(waitFor([&] { return logShows(QStringLiteral("Processing Complete")); }, s_runMs))
        << m_log.size() << " log lines; the icon showed " << m_trayShown.join(QLatin1Char(' '));
    EXPECT_TRUE(waitFor([&] { return m_trayShown.last() == QStringLiteral("Running.ico"); }, 10000));
    // Stopped, running, the two frames in turn while the engine works, and running again.
    const QString trayTrail = m_trayShown.join(QLatin1Char(' '));
    const qsizetype firstFrame = std::min(m_trayShown.indexOf(QStringLiteral("ProcessingA.ico")),
        m_trayShown.indexOf(QStringLiteral("ProcessingB.ico")));
    EXPECT_TRUE(trayShowed(QStringLiteral("ProcessingA.ico")) && trayShowed(QStringLiteral("ProcessingB.ico"))) << trayTrail;
    EXPECT_EQ(m_trayShown.mid(0, 2), QStringList({ "Stopped.ico", "Running.ico" })) << trayTrail;
    EXPECT_EQ(firstFrame, 2) << trayTrail;
    EXPECT_FALSE(m_trayShown.contains(QStringLiteral("other"))) << trayTrail;
    EXPECT_TRUE(m_host->toolTip().startsWith(QStringLiteral("Orvane Stowlet")));
    EXPECT_GT(m_firstFiledAt, 0);
    for (const QString& agent : s_agents)
        EXPECT_TRUE(logShows(QStringLiteral("Agent Started (") + agent + QLatin1Char(')'))) << agent;
    EXPECT_EQ(logTexts(QStringLiteral("Filing Started")).size(), s_agents.size());
    EXPECT_EQ(logTexts(QStringLiteral("Filing Complete")).size(), s_agents.size());
    EXPECT_TRUE(logShows(QStringLiteral("Purging Complete")));
    // Two notices, both for the received mail.
    EXPECT_EQ(ModalDialog::takeShown().size(), 3);
    ASSERT_EQ(m_notices.size(), 2);
    for (const Notice& notice : m_notices) {
        EXPECT_EQ(notice.agent, QStringLiteral("Received Emails"));
        EXPECT_GT(notice.count, 0);
    }

    // The Summary tab lists the six agents and the periods the run made.
    clickTab(QStringLiteral("Summary"));
    auto* tree = control<QTreeWidget>("tvwSuSelector");
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QStringList agentsShown;
    QStringList periodsShown;
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
        agentsShown << tree->topLevelItem(0)->child(i)->text(0);
    for (int i = 0; i < tree->topLevelItem(1)->childCount(); ++i)
        periodsShown << tree->topLevelItem(1)->child(i)->text(0);
    EXPECT_EQ(sorted(agentsShown), sorted(s_agents));
    const QStringList storeFiles = QDir(m_storeFolder).entryList({ QStringLiteral("*.pst") }, QDir::Files);
    EXPECT_GE(periodsShown.size(), 3);
    EXPECT_EQ(periodsShown.size(), storeFiles.size());

    // 4. Backup Now on the Backup tab: the manager copies the period stores with moving progress,
    // then the person closes it.
    clickTab(QStringLiteral("Backup"));
    ModalDialog::queueAnswer([this](QDialog& manager) { runBackupManager(manager); });
    click(control<QPushButton>("cmdBaBackupNow"));
    EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
    EXPECT_EQ(m_backupRows, storeFiles.size());
    for (auto it = m_progress.cbegin(); it != m_progress.cend(); ++it) {
        const QStringList& texts = it.value();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first(), QStringLiteral("Started")) << texts.join(QLatin1Char(' '));
        EXPECT_EQ(texts.last(), QStringLiteral("Complete")) << texts.join(QLatin1Char(' '));
        int last = -1;
        for (const QString& text : texts.mid(1, texts.size() - 2)) {
            ASSERT_TRUE(text.endsWith(QLatin1Char('%'))) << texts.join(QLatin1Char(' '));
            const int percent = text.chopped(1).toInt();
            EXPECT_GT(percent, last) << texts.join(QLatin1Char(' '));
            last = percent;
        }
        EXPECT_EQ(last, 100) << texts.join(QLatin1Char(' '));
    }
    EXPECT_EQ(m_progress.size(), storeFiles.size());
    for (const QString& file : storeFiles) {
        QFile original(QDir(m_storeFolder).filePath(file));
        QFile copy(QDir(m_backupFolder).filePath(file));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly)) << file;
        EXPECT_TRUE(original.readAll() == copy.readAll()) << file;
    }
    const QStringList configBackups = QDir(m_backupFolder)
                                          .entryList({ QStringLiteral("*-Config.xml") }, QDir::Files)
                                          .filter(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}-Config\\.xml$")));
    EXPECT_EQ(configBackups.size(), 1) << QDir(m_backupFolder).entryList(QDir::Files).join(QLatin1Char(' '));

    // 5. Stop from the tray menu, then Exit: the panel unloads and the servers end.
    ASSERT_TRUE(m_host->clickMenuItem(QStringLiteral("Stop")));
    EXPECT_TRUE(waitFor([&] { return window()->state() == PopupStates::ConfiguredVisible; }, 30000));
    EXPECT_TRUE(waitFor([&] { return m_trayShown.last() == QStringLiteral("Stopped.ico"); }, 10000));
    ASSERT_TRUE(m_host->clickMenuItem(QStringLiteral("Exit")));
    ASSERT_TRUE(waitFor([&] { return m_unloaded->count() > 0; }, 60000));
    m_startup.reset();
    ConfigClient::detach();
    expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" });

    // 3. What each answer allowed, read from the profile's store files: the kept batch is whole,
    // the purged one and what followed it without a question are gone; everything gone was old
    // and archived.
    const ScenarioArchive after = ScenarioChecks::readWatched();
    const QMap<QString, ScenarioArchive::Source> left = after.sourcesByKey();
    const auto typeOf = [](const QString& itemType) {
        return itemType.endsWith(QStringLiteral("Items")) ? itemType.chopped(1) : itemType;
    };
    const auto goneOf = [&](const Notice& notice, int& there) {
        int gone = 0;
        there = 0;
        for (const ScenarioArchive::Source& source : before.sources) {
            if (source.folderPath != notice.folder || source.typeName != typeOf(notice.itemType))
                continue;
            ++there;
            gone += left.contains(source.key) ? 0 : 1;
        }
        return gone;
    };
    if (m_notices.size() == 2) {
        int there = 0;
        EXPECT_EQ(goneOf(m_notices.at(0), there), 0) << m_notices.at(0).folder;
        EXPECT_GE(there, m_notices.at(0).count);
        EXPECT_EQ(goneOf(m_notices.at(1), there), m_notices.at(1).count) << m_notices.at(1).folder;
    }
    EXPECT_EQ(ScenarioChecks::purgeProblems(before, after, {}), QStringList());
    const QMap<QString, int> gone = ScenarioChecks::goneByAgent(before, after);
    EXPECT_EQ(gone.keys(), QStringList({ "Received Emails" }));
    EXPECT_EQ(sorted(after.periods), sorted(periodsShown));
    QSet<QString> archived;
    for (const ScenarioArchive::Copy& copy : after.copies)
        archived.insert(copy.key);
    int filed = 0;
    for (const ScenarioArchive::Source& source : before.sources)
        filed += archived.contains(source.key) ? 1 : 0;
    EXPECT_GT(filed, before.sources.size() / 2);

    // "Config.xml" holds the panel's section, the agents and the periods, and the answers given.
    QDomDocument config;
    {
        QFile file(dataFile("Config.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(bool(config.setContent(&file)));
    }
    EXPECT_FALSE(configEntry(config, QStringLiteral("Componants.StowletControl.Strings")).isNull());
    const QDomElement history = configEntry(config, QStringLiteral("Componants.Stowlet.History"));
    EXPECT_EQ(sorted(childValues(configChild(history, QStringLiteral("Agents")), QStringLiteral("Name"))), sorted(s_agents));
    // "Purge, don't ask again" stays with the received mail's agent; the others would still ask.
    const QDomElement agents = configChild(history, QStringLiteral("Agents"));
    for (QDomElement agent = agents.firstChildElement(); !agent.isNull(); agent = agent.nextSiblingElement()) {
        const QString name = configChild(agent, QStringLiteral("Name")).text();
        const QString asked = configChild(agent, QStringLiteral("PurgeNotify")).text();
        if (name == QStringLiteral("Received Emails"))
            EXPECT_EQ(asked, QStringLiteral("1"));
        else
            EXPECT_TRUE(asked.isEmpty() || asked == QStringLiteral("0")) << name << ": " << asked;
    }
    QStringList periodFiles;
    for (const QString& path : childValues(configChild(history, QStringLiteral("Periods")), QStringLiteral("FileName")))
        periodFiles << QFileInfo(path).fileName();
    EXPECT_EQ(sorted(periodFiles), sorted(storeFiles));
    EXPECT_EQ(configEntry(config, QStringLiteral("Componants.Stowlet.Run")).text(), QStringLiteral("False"));

    // "Log.txt": the start and stop notes of every component, and nothing of the panel's left at
    // its stop.
    const QStringList log = fileLines(dataFile("Log.txt"));
    const auto notes = [&](const QString& component, const QString& type) {
        int count = 0;
        for (const QString& line : log) {
            const QStringList fields = logFields(line);
            count += fields.size() > 2 && fields.at(1) == type && fields.at(2) == component ? 1 : 0;
        }
        return count;
    };
    for (const char* component : { "StowletControl", "Stowlet", "Config", "ErrorLog" }) {
        EXPECT_EQ(notes(QString::fromLatin1(component), QStringLiteral("Start")), 1) << component;
        EXPECT_EQ(notes(QString::fromLatin1(component), QStringLiteral("Stop")), 1) << component;
    }
    EXPECT_EQ(remainingAtStop(log, QStringLiteral("StowletControl")), QStringList());

    // The time of each step, beside the engine's filing rate in the same run.
    const auto at = [&](const QString& text, qint64 after) {
        for (const LogLine& line : m_log) {
            if (line.at >= after && line.text.contains(text))
                return line.at;
        }
        return qint64(-1);
    };
    qint64 filingMs = 0;
    for (qint64 from = at(QStringLiteral("Filing Started"), 0); from >= 0; from = at(QStringLiteral("Filing Started"), from + 1)) {
        const qint64 to = at(QStringLiteral("Filing Complete"), from);
        filingMs += to >= 0 ? to - from : 0;
    }
    const qint64 purgeFrom = m_notices.isEmpty() ? 0 : m_notices.last().answeredAt;
    const qint64 purgeTo = at(QStringLiteral("Purging Complete"), purgeFrom);
    std::cout << "Scenario of " << made << " items (" << filed << " filed, " << gone.value(QStringLiteral("Received Emails"))
              << " purged, " << storeFiles.size() << " period stores); engine file timer " << s_timerMs << " ms\n"
              << "  OK to the first filed item: " << m_firstFiledAt << " ms\n"
              << "  filing (six agents): " << filingMs << " ms, "
              << (filingMs > 0 ? qint64(filed * 1000.0 / double(filingMs)) : 0) << " items/s\n"
              << "  purge notice's answer to the end of the purge: " << (purgeTo >= 0 ? purgeTo - purgeFrom : -1) << " ms\n"
              << "  backup of the period stores: " << m_backupMs << " ms" << std::endl;
}

// Started, its window opened from the icon and left by Exit from the tray menu: the panel lets go
// of everything it holds, and the engine it held has ended, before its stop is noted, so
// "Log.txt" reports no object still alive at the panel's stop.
TEST_F(DesktopScenarioTest, AnExitLeavesNothingOfThePanelAlive)
{
    QFile::remove(dataFile("Config.xml"));
    QFile::remove(dataFile("Log.txt"));
    m_host = std::make_unique<NotificationAreaHost>();
    installEngineSettings();
    startPanel();
    ASSERT_TRUE(m_host->waitForItem(30000)) << "the icon never reached the notification area";
    ASSERT_TRUE(m_host->click());
    ASSERT_TRUE(waitFor([&] { return window()->isVisible() && showing("picQuickSetup"); }, 10000));
    ASSERT_TRUE(m_host->clickMenuItem(QStringLiteral("Exit")));
    ASSERT_TRUE(waitFor([&] { return m_unloaded->count() > 0; }, 60000));
    m_startup.reset();
    ConfigClient::detach();
    expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" });

    const QStringList log = fileLines(dataFile("Log.txt"));
    const auto notes = [&](const QString& type) {
        return std::count_if(log.begin(), log.end(), [&](const QString& line) {
            const QStringList fields = logFields(line);
            return fields.size() > 2 && fields.at(1) == type && fields.at(2) == QStringLiteral("StowletControl");
        });
    };
    EXPECT_EQ(notes(QStringLiteral("Start")), 1);
    EXPECT_EQ(notes(QStringLiteral("Stop")), 1);
    EXPECT_EQ(remainingAtStop(log, QStringLiteral("StowletControl")), QStringList());
}

} // namespace
