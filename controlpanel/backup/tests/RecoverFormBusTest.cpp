// The configuration recovery dialog against the real servers on the private bus: dated backups of
// the configuration made by the engine's own checkpoint, listed and restored as a person picks them.
#include "controlpanel/backup/RecoverForm.h"
#include "controlpanel/backup/tests/BackupPanelBus.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/tests/RefusedFolder.h"
#include "interfaces/BackupConfigFileRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

const QString markerKey = QStringLiteral("Componants.StowletControl.RecoveryMarker");

QString folder(const char* name)
{
    const QString path = QDir(testHome()).filePath(QString::fromLatin1(name));
    QDir().mkpath(path);
    return path;
}

class RecoverFormBusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        BackupPanelBus::attach(folder("stores"), folder("backup"), s_engine);
        if (HasFatalFailure())
            return;
        // Three checkpoints (of the history the engine holds), each in a second of its own, each
        // with its own marker.
        ASSERT_FALSE(s_engine->root().History().isNull());
        for (const char* marker : { "first", "second", "third" }) {
            const AutomationDate before = AutomationDateTime::now();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return AutomationDateTime::second(AutomationDateTime::now()) != AutomationDateTime::second(before);
                },
                3000));
            ConfigClient::root()
                .Entry(markerKey, true, QStringLiteral("String"), QString())
                .SetContent(QString::fromLatin1(marker));
            ASSERT_TRUE(s_engine->root().BackupTasks());
        }
    }

    static void TearDownTestSuite() { BackupPanelBus::release(s_engine); }

    void SetUp() override
    {
        m_context.setConfig(ConfigClient::root());
        m_context.setEngine(s_engine->root());
        m_form = std::make_unique<RecoverForm>(m_context);
    }
    void TearDown() override
    {
        EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
        EXPECT_EQ(MessageBox::pendingAnswers(), 0);
    }

    static QString marker() { return ConfigClient::root().GetContent(markerKey).toString(); }
    static QStringList backups()
    {
        return QDir(folder("backup")).entryList({ QStringLiteral("*-Config.xml") }, QDir::Files, QDir::Name);
    }

    void open(const QString& source, const QString& destination, const ModalDialog::Answer& person)
    {
        m_form->setSourceFolder(source);
        m_form->setDestinationFolder(destination);
        ModalDialog::queueAnswer(person);
        m_form->showModal();
    }
    template <typename T> T* child(const char* name) const { return m_form->findChild<T*>(QString::fromLatin1(name)); }
    QStringList rows() const
    {
        QStringList texts;
        for (int row = 0; row < child<QListWidget>("lstConfigFiles")->count(); ++row)
            texts << child<QListWidget>("lstConfigFiles")->item(row)->text();
        return texts;
    }

    static inline std::unique_ptr<ScenarioEngine> s_engine;
    PanelContext m_context;
    std::unique_ptr<RecoverForm> m_form;
};

// The three backups show oldest first with the newest chosen and no row highlighted; Recover without
// a click restores the newest, after a click on the top row the oldest, each time with the two
// folders as the archive's backup and store paths.
TEST_F(RecoverFormBusTest, ListsOldestFirstAndRestoresTheChosenBackup)
{
    ASSERT_EQ(backups().size(), 3);
    const QString source = folder("backup");
    const QString destination = folder("recovered-stores");
    QStringList listed;
    open(source, destination, [&](QDialog& window) {
        listed = rows();
        EXPECT_EQ(child<QLabel>("lblChosenConfig")->text(), listed.value(2));
        EXPECT_TRUE(child<QListWidget>("lstConfigFiles")->selectedItems().isEmpty());
        EXPECT_EQ(child<QLabel>("lblSourcePath")->text(), source);
        EXPECT_TRUE(child<QPushButton>("cmdRecover")->isEnabled());
        BackupPanelBus::screenshot(window, QStringLiteral("recover"));
        child<QPushButton>("cmdRecover")->click();
    });
    // Oldest first: in the order of the names, which begin with the dates.
    QStringList expected;
    for (const QString& name : backups()) {
        const BackupConfigFileRef backup = BackupConfigFileRef::create();
        ASSERT_TRUE(backup.SetFile(QDir(source).filePath(name)));
        expected << backup.DisplayDate();
    }
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(m_form->recovered());
    EXPECT_EQ(marker(), QStringLiteral("third"));
    const HistoryRef history = s_engine->root().History();
    EXPECT_EQ(history.StorePath(), destination);
    EXPECT_EQ(history.BackupPath(), source);

    open(source, destination, [&](QDialog&) {
        EXPECT_EQ(rows(), listed);
        QListWidget* list = child<QListWidget>("lstConfigFiles");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        EXPECT_EQ(child<QLabel>("lblChosenConfig")->text(), listed.first());
        child<QPushButton>("cmdRecover")->click();
    });
    EXPECT_TRUE(m_form->recovered());
    EXPECT_EQ(marker(), QStringLiteral("first"));

    // Cancel leaves Recovered false.
    open(source, destination, [&](QDialog& window) { window.close(); });
    EXPECT_FALSE(m_form->recovered());
}

// A row highlighted with the keys is the chosen one, as a clicked row is: the label names it and
// Recover restores it. A row that only takes the keyboard focus, unhighlighted, chooses nothing.
TEST_F(RecoverFormBusTest, KeysChooseTheHighlightedBackup)
{
    ASSERT_EQ(backups().size(), 3);
    const QString source = folder("backup");
    open(source, folder("stores"), [&](QDialog& window) {
        const QStringList listed = rows();
        QListWidget* list = child<QListWidget>("lstConfigFiles");
        QLabel* chosen = child<QLabel>("lblChosenConfig");
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list->hasFocus());
        EXPECT_TRUE(list->selectedItems().isEmpty());
        EXPECT_EQ(chosen->text(), listed.value(2));
        QTest::keyClick(list, Qt::Key_End);
        EXPECT_EQ(chosen->text(), listed.value(2));
        QTest::keyClick(list, Qt::Key_Home);
        EXPECT_EQ(chosen->text(), listed.value(0));
        QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().first()->text(), listed.value(1));
        EXPECT_EQ(chosen->text(), listed.value(1));
        child<QPushButton>("cmdRecover")->click();
    });
    EXPECT_TRUE(m_form->recovered());
    EXPECT_EQ(marker(), QStringLiteral("second"));
}

// Names like a backup's: only a stamp of the right length followed by the configuration file's name,
// in any letter case, is listed.
TEST_F(RecoverFormBusTest, OnlyBackupNamesAreListed)
{
    const QString source = folder("named");
    const QByteArray content = [] {
        QFile file(QDir(folder("backup")).filePath(backups().first()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const struct
    {
        const char* name;
        bool listed;
    } cases[] = {
        { "20240101-101010-Config.xml", true },
        { "20250101-101010-CONFIG.XML", true },
        { "20230101-101010-Other.xml", false },
        { "2024011-101010-Config.xml", false },
        { "202401011-101010-Config.xml", false },
        { "20240101-101010-Config.xml.old", false },
    };
    for (const auto& entry : cases) {
        QFile file(QDir(source).filePath(QString::fromLatin1(entry.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    open(source, folder("stores"), [&](QDialog& window) {
        EXPECT_EQ(rows().size(), 2);
        window.close();
    });
}

// Missing folders: the InvalidFolder message in place of each, NoConfigFile when the source is
// missing, and Recover disabled.
TEST_F(RecoverFormBusTest, MissingFoldersDisableRecover)
{
    const QString strings = QStringLiteral("Componants.StowletControl.Strings.frmRecover.");
    const QString invalid = ConfigClient::root().GetContent(strings + QStringLiteral("InvalidFolder")).toString();
    const QString noConfig = ConfigClient::root().GetContent(strings + QStringLiteral("NoConfigFile")).toString();
    ASSERT_FALSE(invalid.isEmpty());
    const QString missing = QDir(testHome()).filePath(QStringLiteral("missing"));
    const struct
    {
        QString source;
        QString destination;
    } cases[] = { { missing, folder("stores") }, { folder("backup"), missing }, { missing, missing } };
    for (const auto& entry : cases) {
        open(entry.source, entry.destination, [&](QDialog& window) {
            EXPECT_EQ(child<QLabel>("lblSourcePath")->text(), entry.source == missing ? invalid : entry.source);
            EXPECT_EQ(child<QLabel>("lblDestinationPath")->text(),
                entry.destination == missing ? invalid : entry.destination);
            if (entry.source == missing) {
                EXPECT_EQ(child<QLabel>("lblChosenConfig")->text(), noConfig);
                EXPECT_TRUE(rows().isEmpty());
            }
            EXPECT_FALSE(child<QPushButton>("cmdRecover")->isEnabled());
            window.close();
        });
    }
}

// A backup that does not load gives "RecoveryFailed" and leaves the configuration as it was.
TEST_F(RecoverFormBusTest, ABackupThatDoesNotLoadChangesNothing)
{
    const QString source = folder("broken");
    QFile file(QDir(source).filePath(QStringLiteral("20240101-101010-Config.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<ConfigEntry this is no configuration");
    file.close();
    const QString before = marker();
    const QString storePath = s_engine->root().History().StorePath();
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    open(source, folder("stores"), [&](QDialog&) { child<QPushButton>("cmdRecover")->click(); });
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.first().text,
        ConfigClient::root()
            .GetContent(QStringLiteral("Componants.StowletControl.Strings.frmRecover.RecoveryFailed"))
            .toString());
    EXPECT_FALSE(m_form->recovered());
    EXPECT_EQ(marker(), before);
    EXPECT_EQ(s_engine->root().History().StorePath(), storePath);
}

// A recovery into folders the engine refuses (the backup folder as the store folder, by any spelling
// or a link, a folder reached by going up with "..", a store folder this user cannot write in): the
// person is told once why, naming the folder and the folder in effect, and the configuration and
// both folders stay as they were. The store folder that is the backup folder is the one refused, as
// it is the one the recovery chooses. (The backup folder was blamed, and named as the one in use.)
TEST_F(RecoverFormBusTest, ARecoveryIntoARefusedFolderIsToldAndChangesNothing)
{
    const QString backup = folder("backup");
    folder("recovered-stores");
    const QString locked = unwritableFolder(QDir(testHome()).filePath(QStringLiteral("read-only")));
    const HistoryRef history = s_engine->root().History();
    const QString storeInEffect = history.StorePath();
    const QString backupInEffect = history.BackupPath();
    const QString failed
        = ConfigClient::root()
              .GetContent(QStringLiteral("Componants.StowletControl.Strings.frmRecover.RecoveryFailed"))
              .toString();
    struct Case
    {
        QString source;
        QString destination;
        bool store; // the store folder refused, else the backup folder
        QString reason;
    };
    QList<Case> cases = {
        { backup, backup + QStringLiteral("/."), true, otherFolderReason(true) },
        { backup, folder("stores") + QStringLiteral("/../recovered-stores"), true, goesUpReason() },
        { folder("stores") + QStringLiteral("/../backup"), folder("recovered-stores"), false, goesUpReason() },
        { backup, locked, true, cannotWriteReason(locked) },
    };
    // The store folder the recovery is to use: every kind of folder refused, the backup folder it
    // reads from and a link to it among them. (A store folder that is no folder at all, missing or a
    // file, the window shows as invalid, and Recover is not offered.)
    for (const RefusedFolder& refused :
        refusedFolders(QDir(testHome()).filePath(QStringLiteral("refused")), true, backup)) {
        if (QFileInfo(refused.typed).isDir())
            cases.append({ backup, refused.typed, true, refused.reason });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString() + " -> " + c.destination.toStdString());
        const QString before = marker();
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        open(c.source, c.destination, [&](QDialog&) {
            ASSERT_TRUE(child<QPushButton>("cmdRecover")->isEnabled());
            child<QPushButton>("cmdRecover")->click();
        });
        const QString inEffect = c.store ? storeInEffect : backupInEffect;
        const QString typed = c.store ? c.destination : c.source;
        QStringList told;
        for (const MessageBox::Prompt& prompt : MessageBox::takePrompts())
            told << prompt.text;
        EXPECT_EQ(
            told, QStringList { failed + QStringLiteral("\n\n") + refusalText(c.store, typed, c.reason, inEffect) });
        EXPECT_FALSE(m_form->recovered());
        EXPECT_EQ(marker(), before);
        EXPECT_EQ(s_engine->root().History().StorePath(), storeInEffect);
        EXPECT_EQ(s_engine->root().History().BackupPath(), backupInEffect);
    }
}

} // namespace
