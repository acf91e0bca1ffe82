// The Backup tab against the real engine and configuration store on the private bus: each value
// typed and left as a person does, checked against what the archive's history then holds.
#include "controlpanel/infotabs/BackupTab.h"
#include "controlpanel/infotabs/tests/InfoTabsBusFixture.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/tests/RefusedFolder.h"
#include "controlpanel/tests/TextFits.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/UpDownTextBox.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ReadyToType.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

QString folder(const char* name)
{
    return InfoTabsBusFixture::testFolder(QString::fromLatin1(name));
}

class BackupTabBusTest : public InfoTabsBusFixture
{
protected:
    static void SetUpTestSuite() { setUpEngine(0); }
    static void TearDownTestSuite() { tearDownEngine(); }

    void SetUp() override
    {
        m_context.setBackupManager(&m_manager);
        // The agents tab's unit list as narrow as its design makes it, too narrow for "Minutes".
        m_context.publish(PanelContext::agentUnitsWidth, 780);
        m_tab = std::make_unique<BackupTab>(m_context, &m_window);
        m_other = new QLineEdit(&m_window);
        m_other->setObjectName(QStringLiteral("elsewhere"));
        showPage(*m_tab);
        history().SetStorePath(folder("stores"));
        history().SetBackupPath(folder("backup"));
        history().SetBackupEveryCount(3);
        history().SetBackupEveryUnits(QStringLiteral("Days"));
        m_tab->load();
        MessageBox::takePrompts();
    }

    static HistoryRef history() { return s_engine->root().History(); }
    UpDownTextBox* countBox() const { return control<UpDownTextBox>("txtBaEveryCount"); }
    QString countText() const { return countBox()->text(); }

    // Types the text into the field as a person does and clicks elsewhere.
    void typeAndLeave(QWidget* field, const QString& text)
    {
        typeOver(*field, text);
        clickOn(*m_other);
    }
    static QStringList prompts()
    {
        QStringList texts;
        for (const MessageBox::Prompt& prompt : MessageBox::takePrompts())
            texts.append(prompt.text);
        return texts;
    }
    static QString message(const char* key)
    {
        return ConfigClient::root()
            .GetContent(DialogSection::prefix + QStringLiteral("ControlPanel.") + QString::fromLatin1(key))
            .toString();
    }

    RecordingBackupManager m_manager;
    QPointer<QLineEdit> m_other;
    std::unique_ptr<BackupTab> m_tab;
};

TEST_F(BackupTabBusTest, TheTabShowsTheStoredValues)
{
    EXPECT_EQ(control<QLineEdit>("txtBaFolder")->text(), folder("stores"));
    EXPECT_EQ(control<QLineEdit>("txtBaBackupFolder")->text(), folder("backup"));
    EXPECT_EQ(countText(), QStringLiteral("3"));
    EXPECT_EQ(control<QComboBox>("cboBaEveryUnits")->currentText(), QStringLiteral("Days"));
    EXPECT_EQ(
        control<QDateTimeEdit>("dtpBaNextBackup")->dateTime(), AutomationDateTime::toDateTime(history().NextBackup()));
    QStringList units;
    for (int i = 0; i < control<QComboBox>("cboBaEveryUnits")->count(); ++i)
        units.append(control<QComboBox>("cboBaEveryUnits")->itemText(i));
    EXPECT_EQ(units, BackupTab::engineUnits);
    EXPECT_TRUE(showsItemsWhole(*control<QComboBox>("cboBaEveryUnits")));
    screenshot(QStringLiteral("backup-tab"));
}

// The folder boxes with each answer to their questions: what the history then holds and what the
// box shows. A missing folder is made with every level it needs; one that cannot be made (below a
// link that leads nowhere) is asked about, and once agreed to, not again.
TEST_F(BackupTabBusTest, FolderBoxesWithEachAnswer)
{
    using B = MessageBox::Button;
    QDir().mkpath(folder("existing"));
    const QString nowhere = folder("leads-nowhere");
    QFile::remove(nowhere);
    ASSERT_TRUE(QFile::link(folder("gone/folder"), nowhere));
    const QString unmade = nowhere + QStringLiteral("/child");
    const QString otherUnmade = nowhere + QStringLiteral("/other");
    const QString twoLevels = folder("new/two");
    const QString threeLevels = folder("newer/three/levels");
    const struct
    {
        const char* box;
        QString typed;
        QList<B> answers;
        QStringList questions;
        QString stored; // in the history afterwards
        QString shown; // in the box afterwards
    } cases[] = {
        // A folder that exists is stored as typed, a trailing separator included.
        { "txtBaFolder", folder("existing") + QLatin1Char('/'), {}, {}, folder("existing") + QLatin1Char('/'),
            folder("existing") + QLatin1Char('/') },
        // One that can be made is made, every level of it, and stored.
        { "txtBaFolder", folder("made"), {}, {}, folder("made"), folder("made") },
        { "txtBaFolder", twoLevels, {}, {}, twoLevels, twoLevels },
        { "txtBaFolder", threeLevels, {}, {}, threeLevels, threeLevels },
        { "txtBaFolder", unmade, { B::No }, { message("MsgNoStorePath") }, threeLevels, threeLevels },
        { "txtBaFolder", unmade, { B::Yes }, { message("MsgNoStorePath") }, unmade, unmade },
        // Agreed to, it is not asked about again.
        { "txtBaFolder", unmade, {}, {}, unmade, unmade },
        { "txtBaBackupFolder", QString(), { B::No }, { message("MsgNoBackupPath") }, folder("backup"),
            folder("backup") },
        // No backup folder, agreed to, is no folder to look for.
        { "txtBaBackupFolder", QString(), { B::Yes }, { message("MsgNoBackupPath") }, QString(), QString() },
        { "txtBaBackupFolder", otherUnmade, { B::No }, { message("MsgBackupPathInvalid") }, QString(), QString() },
        { "txtBaBackupFolder", folder("backup2"), {}, {}, folder("backup2"), folder("backup2") },
        { "txtBaBackupFolder", folder("backup3/three/levels"), {}, {}, folder("backup3/three/levels"),
            folder("backup3/three/levels") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed.toStdString());
        for (B answer : c.answers)
            MessageBox::queueAnswer(answer);
        auto* box = control<QLineEdit>(c.box);
        typeAndLeave(box, c.typed);
        EXPECT_EQ(prompts(), c.questions);
        const QString stored
            = QLatin1String(c.box) == QLatin1String("txtBaFolder") ? history().StorePath() : history().BackupPath();
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(box->text(), c.shown);
    }
    for (const QString& made : { folder("made"), twoLevels, threeLevels, folder("backup3/three/levels") })
        EXPECT_TRUE(QFileInfo(made).isDir()) << made.toStdString();
    EXPECT_FALSE(QFileInfo::exists(unmade));
}

// The interval count: bounded to 1 to 365, rounded half to even; a number with letters after it or
// with a thousands separator is refused with a message and the box shows the stored count.
TEST_F(BackupTabBusTest, TheCountIsBoundedAndRounded)
{
    const struct
    {
        const char* typed;
        const char* shown;
        qint32 stored;
        bool refused;
    } cases[] = {
        { "0", "1", 1, false },
        { "-3", "1", 1, false },
        { "abc", "1", 1, false },
        { "400", "365", 365, false },
        { "7.5", "7.5", 8, false },
        { "2.5", "2.5", 2, false },
        { "12abc", "2", 2, true },
        { "42", "42", 42, false },
        // A thousands separator is refused, whatever the number would be without it.
        { "1,000", "42", 42, true },
        { "1,000abc", "42", 42, true },
        { "5,000", "42", 42, true },
        { "300", "300", 300, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.refused)
            MessageBox::queueAnswer(MessageBox::Button::Ok);
        typeAndLeave(countBox(), QString::fromLatin1(c.typed));
        EXPECT_EQ(countText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(history().BackupEveryCount(), c.stored);
        EXPECT_EQ(prompts(), c.refused ? QStringList { message("Backup.MsgCountInvalid") } : QStringList());
    }
}

// A stored unit that the list does not hold shows as stored, and leaving the list writes nothing
// over it.
TEST_F(BackupTabBusTest, AStoredUnitOutOfTheListShowsAsStored)
{
    history().SetBackupEveryUnits(QStringLiteral("Fortnights"));
    ASSERT_EQ(history().BackupEveryUnits(), QStringLiteral("Fortnights"));
    m_tab->load();
    auto* units = control<QComboBox>("cboBaEveryUnits");
    EXPECT_EQ(units->currentIndex(), -1);
    EXPECT_EQ(units->placeholderText(), QStringLiteral("Fortnights"));
    ASSERT_TRUE(readyToType(*units));
    clickOn(*m_other);
    EXPECT_EQ(history().BackupEveryUnits(), QStringLiteral("Fortnights"));
    EXPECT_EQ(units->placeholderText(), QStringLiteral("Fortnights"));

    history().SetBackupEveryUnits(QStringLiteral("Days"));
    m_tab->load();
    EXPECT_EQ(units->currentText(), QStringLiteral("Days"));
    EXPECT_TRUE(units->placeholderText().isEmpty());
}

// A unit picked from the list is stored; the next backup is stored on leaving the picker and on
// leaving the tab.
TEST_F(BackupTabBusTest, UnitAndNextBackupAreStored)
{
    auto* units = control<QComboBox>("cboBaEveryUnits");
    ASSERT_TRUE(readyToType(*units));
    units->setCurrentText(QStringLiteral("Hours"));
    clickOn(*m_other);
    EXPECT_EQ(history().BackupEveryUnits(), QStringLiteral("Hours"));

    auto* picker = control<QDateTimeEdit>("dtpBaNextBackup");
    const QDateTime soon(QDate(2031, 5, 6), QTime(7, 8));
    ASSERT_TRUE(readyToType(*picker));
    picker->setDateTime(soon);
    clickOn(*m_other);
    EXPECT_EQ(AutomationDateTime::toDateTime(history().NextBackup()), soon);

    picker->setDateTime(soon.addDays(1));
    EXPECT_TRUE(m_tab->leave());
    EXPECT_EQ(AutomationDateTime::toDateTime(history().NextBackup()), soon.addDays(1));
}

// The store folder is refused as the backup folder, as typed in any spelling, through a link or
// picked with Browse, and so is the backup folder as the store folder: the person is told why, the
// box shows the stored folder again and the history keeps it; no folder is made. (The store folder
// was taken as the backup folder, and each backup copy took the place of the live store.)
TEST_F(BackupTabBusTest, TheStoreFolderIsNeverTheBackupFolder)
{
    const QString stores = folder("stores");
    const QString backup = folder("backup");
    QDir().mkpath(stores);
    QDir().mkpath(backup);
    const QString link = folder("link-to-stores");
    ASSERT_TRUE(QFile::link(stores, link));
    const struct
    {
        const char* box;
        QString typed;
        bool browsed;
    } cases[] = {
        { "txtBaBackupFolder", stores, false },
        { "txtBaBackupFolder", stores + QLatin1Char('/'), false },
        { "txtBaBackupFolder", stores + QStringLiteral("/."), false },
        { "txtBaBackupFolder", link, false },
        { "txtBaBackupFolder", stores, true },
        { "txtBaFolder", backup, false },
        { "txtBaFolder", backup + QStringLiteral("//"), false },
        { "txtBaFolder", backup, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed.toStdString() + (c.browsed ? " browsed" : ""));
        const bool backupBox = QLatin1String(c.box) == QLatin1String("txtBaBackupFolder");
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        if (c.browsed) {
            FileDialogs::queueAnswer(c.typed);
            control<QPushButton>(backupBox ? "cmdBaBrowseBackup" : "cmdBaBrowseFolder")->click();
            FileDialogs::takeShown();
        } else {
            typeAndLeave(control<QLineEdit>(c.box), c.typed);
        }
        EXPECT_EQ(prompts(),
            QStringList { refusalText(!backupBox, c.typed, otherFolderReason(!backupBox), backupBox ? backup : stores) });
        EXPECT_EQ(history().BackupPath(), backup);
        EXPECT_EQ(history().StorePath(), stores);
        EXPECT_EQ(control<QLineEdit>(c.box)->text(), backupBox ? backup : stores);
    }
    // A folder beside the store folder, or inside it, is taken.
    for (const QString& apart : QStringList { folder("stores2"), stores + QStringLiteral("/backups") }) {
        typeAndLeave(control<QLineEdit>("txtBaBackupFolder"), apart);
        EXPECT_EQ(prompts(), QStringList());
        EXPECT_EQ(history().BackupPath(), apart);
    }
}

// Each kind of folder the panel refuses (one missing that cannot be made, a file, one this user
// cannot write in, one reached by going up with "..", the other folder of the pair and a link to it),
// typed in either folder box and left with Tab as a person does: the person is told once, naming the
// folder, why and the folder in effect, with no question before; the box shows the folder in effect,
// the history keeps it and nothing is made; also with no backup folder in effect. (A file was asked
// about as a missing folder and put back without a word on No; the other folder was refused with a
// fixed text that named neither folder.)
TEST_F(BackupTabBusTest, EachRefusedFolderIsToldWithTheFolderInEffect)
{
    const QString stores = folder("stores");
    const QString backup = folder("backup");
    QDir().mkpath(stores);
    QDir().mkpath(backup);
    for (const char* box : { "txtBaBackupFolder", "txtBaFolder" }) {
        const bool backupBox = QLatin1String(box) == QLatin1String("txtBaBackupFolder");
        const QString other = backupBox ? stores : backup;
        // Also with no backup folder in effect.
        for (const QString& backupInEffect : backupBox ? QStringList { backup, QString() } : QStringList { backup }) {
            for (const RefusedFolder& c : refusedFolders(folder("refused"), !backupBox, other)) {
                SCOPED_TRACE(std::string(box) + " " + c.kind + " " + c.typed.toStdString() + " beside \""
                    + backupInEffect.toStdString() + "\"");
                history().SetStorePath(stores);
                history().SetBackupPath(backupInEffect);
                const QString inEffect = backupBox ? backupInEffect : stores;
                m_tab->load();
                const QStringList before = QDir(folder("refused")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
                MessageBox::queueAnswer(MessageBox::Button::Ok);
                auto* field = control<QLineEdit>(box);
                typeOver(*field, c.typed);
                QTest::keyClick(field, Qt::Key_Tab);
                ASSERT_FALSE(field->hasFocus());
                // Told once, naming the folder, why and the folder in effect; nothing asked, nothing made.
                EXPECT_EQ(prompts(), QStringList { refusalText(!backupBox, c.typed, c.reason, inEffect) });
                EXPECT_EQ(backupBox ? history().BackupPath() : history().StorePath(), inEffect);
                EXPECT_EQ(field->text(), inEffect);
                EXPECT_EQ(MessageBox::pendingAnswers(), 0);
                EXPECT_EQ(QDir(folder("refused")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
                MessageBox::clearAnswers();
            }
        }
    }
}

// Both browse buttons check and write their box's text also when the picker is cancelled.
TEST_F(BackupTabBusTest, BrowseWritesThePickedFolderOrTheBoxesText)
{
    QDir().mkpath(folder("picked"));
    FileDialogs::queueAnswer(folder("picked"));
    control<QPushButton>("cmdBaBrowseBackup")->click();
    EXPECT_EQ(history().BackupPath(), folder("picked"));

    control<QLineEdit>("txtBaFolder")->setText(folder("typed"));
    FileDialogs::queueAnswer(QString());
    control<QPushButton>("cmdBaBrowseFolder")->click();
    EXPECT_EQ(history().StorePath(), folder("typed"));
    EXPECT_EQ(FileDialogs::takeShown().size(), 2);
}

// Backup Now opens the manager whether or not a backup is due, and the tab then shows the next
// backup the manager set.
TEST_F(BackupTabBusTest, BackupNowOpensTheManagerAndShowsTheNewNextBackup)
{
    const AutomationDate later = *AutomationDateTime::make(2032, 1, 2, 3, 4, 0);
    m_manager.onShow = [&] { history().SetNextBackup(later); };
    control<QPushButton>("cmdBaBackupNow")->click();
    EXPECT_EQ(m_manager.shown, 1);
    EXPECT_EQ(control<QDateTimeEdit>("dtpBaNextBackup")->dateTime(), AutomationDateTime::toDateTime(later));
}

} // namespace
