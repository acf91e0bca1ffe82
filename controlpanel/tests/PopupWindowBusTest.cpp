// The control panel's main window against the real engine and configuration store on the private
// bus (this process serves the error log): its state machine driven through every row the engine
// reaches, with the trace lines, the engine's events and the unload that ends the panel; the quick
// setup over a demo profile, and the switching between tabs.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/shell/HelpPage.h"
#include "controlpanel/shell/PanelTrayIcon.h"
#include "controlpanel/shell/PanelUtils.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/shell/QuickSetupPanel.h"
#include "controlpanel/shell/RecoveryDialog.h"
#include "controlpanel/tests/RefusedFolder.h"
#include "controlpanel/tests/PanelBusFixture.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorEvents.h"
#include "interfaces/MonitorRef.h"
#include "interfaces/StowletEvents.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/FocusLossHook.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/BusMonitor.h"
#include "tests/support/BusServices.h"
#include "tests/support/DemoProfile.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"
#include "tests/support/ReadyToType.h"

#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
const QString s_engineDir = QStringLiteral(QV_ENGINE_PROGRAM_DIR);

// What the configuration holds when the panel starts.
struct Preset
{
    std::optional<bool> hidden; // the "Hidden" setting; missing when not set
    bool configured = false; // the engine's stored flags
    bool running = false;
    // The panel's section made with the "Hidden" setting alone, so that no text or size is there.
    bool bareSection = false;
};

// A quick setup whose save fails.
class FailingQuickSetup : public QuickSetupPanel
{
public:
    using QuickSetupPanel::QuickSetupPanel;
    bool saveQuickSetup() override { return false; }
};

class PopupWindowBusTest : public test::PanelBusFixture
{
protected:
    void SetUp() override
    {
        PanelBusFixture::SetUp();
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
        s_log->takeLines();
        m_notesBefore = s_log->notes().size();
        MessageBox::takePrompts();
        MessageBox::clearAnswers();
        ModalDialog::clearAnswers();
        ModalDialog::takeShown();
    }

    // Writes the preset into the configuration, changes it further as asked, then starts the panel
    // as the program does.
    void start(const Preset& preset, const std::function<void(const ConfigEntryRef&)>& change = {})
    {
        if (!ConfigClient::isAttached()) {
            ASSERT_TRUE(ConfigClient::attach());
        }
        const ConfigEntryRef root = ConfigClient::root();
        ASSERT_EQ(
            ConfigClient::seedSection(QStringLiteral("Stowlet"), QStringLiteral("StowletBootConfig.xml"), s_engineDir),
            ConfigClient::SeedResult::Seeded);
        root.SetContent(preset.configured, QStringLiteral("Componants.Stowlet.Configured"));
        root.SetContent(preset.running, QStringLiteral("Componants.Stowlet.Run"));
        if (preset.bareSection) {
            root.SetContent(false, QStringLiteral("Componants.StowletControl.Hidden"));
        } else if (preset.hidden) {
            ASSERT_EQ(
                ConfigClient::seedSection(QStringLiteral("StowletControl"), ControlStartup::bootFileName, s_programDir),
                ConfigClient::SeedResult::Seeded);
            root.SetContent(*preset.hidden, QStringLiteral("Componants.StowletControl.Hidden"));
        }
        if (change)
            change(root);
        // The bare section stays bare: no boot file is within the panel's reach to complete it.
        const QString noBootFile = QDir(test::testHome()).filePath(QStringLiteral("no-boot-file"));
        QDir().mkpath(noBootFile);
        startPanel(preset.bareSection ? noBootFile : s_programDir);
    }

    // Starts the panel on a damaged configuration file, which the configuration store keeps aside
    // under a dated name; keptPath is where.
    void startOnADamagedFile(QString& keptPath)
    {
        const QDir data(AppFolders::dataFolder());
        QDir().mkpath(data.path());
        for (const QString& earlier : data.entryList({ QStringLiteral("Config-*.xml") }, QDir::Files))
            QFile::remove(data.filePath(earlier));
        {
            QFile damaged(data.filePath(QStringLiteral("Config.xml")));
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write("<ConfigEntry Name=\"Root\" ContentType=\"Coll");
        }
        start({});
        const QStringList kept = data.entryList({ QStringLiteral("Config-*.xml") }, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        keptPath = data.filePath(kept.first());
    }

    PanelTrayIcon* tray() const { return window()->trayIcon(); }
    bool offered(const char* item) const { return tray()->action(QString::fromLatin1(item))->isEnabled(); }
    QWidget* control(const char* name) const { return window()->findChild<QWidget*>(QString::fromLatin1(name)); }
    // Shown within the window, whether or not the window itself is.
    bool showing(const char* name) const { return !control(name)->isHidden(); }

    // A configured panel on screen, active, its Periods tab chosen.
    void startOnThePeriodsTab()
    {
        start({ .hidden = false, .configured = true });
        ASSERT_EQ(window()->state(), PopupStates::ConfiguredVisible);
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        clickTab("Periods");
        ASSERT_EQ(window()->context().currentTab(), QStringLiteral("Periods"));
    }
    // A folder name template typed over the Periods tab's one, as a person types it.
    void typeTemplate(const QString& text) const
    {
        auto* format = static_cast<QLineEdit*>(control("txtPeFormat"));
        QTest::mouseClick(format, Qt::LeftButton);
        ASSERT_TRUE(qv::test::readyToType(*format));
        format->selectAll();
        QTest::keyClicks(format, text);
    }

    // A click on a tab of the strip, as a person makes it.
    void clickTab(const char* key) const
    {
        auto* strip = window()->findChild<QTabBar*>();
        const int index = int(PopupWindow::tabKeys.indexOf(QString::fromLatin1(key)));
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(index).center());
    }
    // Out of sight: in the notification area, or minimized where there is none (as here, where no
    // host runs on the private bus).
    bool putAway() const { return !window()->isVisible() || window()->isMinimized(); }

    // The quick setup's controls, and its two folders typed in as a person would.
    template <typename T> T* setupControl(const char* name) const
    {
        T* found = window()->quickSetupPanel()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void typeFolder(const char* box, const QString& folder) const
    {
        auto* edit = setupControl<QLineEdit>(box);
        edit->clear();
        ASSERT_TRUE(qv::test::readyToType(*edit));
        QTest::keyClicks(edit, folder);
    }
    // An existing store folder and a backup folder.
    void typeFolders() const
    {
        QDir().mkpath(storeFolder());
        typeFolder("txtStorePath", storeFolder());
        typeFolder("txtBackupPath", backupFolder());
    }
    static QString storeFolder() { return QDir(test::testHome()).filePath(QStringLiteral("stores")); }
    static QString backupFolder() { return QDir(test::testHome()).filePath(QStringLiteral("backups")); }
    static bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

    static QStringList traces()
    {
        QStringList result;
        for (const QString& line : s_log->lines()) {
            if (line.startsWith(QStringLiteral("StowletControl frmPopup.StateMonitor: ")))
                result.append(line.mid(38).chopped(4));
        }
        return result;
    }
    static QVariant setting(const QString& key) { return ConfigClient::root().GetContent(key); }
    static QStringList promptTexts()
    {
        QStringList texts;
        for (const MessageBox::Prompt& prompt : MessageBox::takePrompts())
            texts.append(prompt.text);
        return texts;
    }

    qsizetype m_notesBefore = 0;
};

TEST_F(PopupWindowBusTest, AFirstStartIsHiddenAndViewShowsTheQuickSetup)
{
    start({});
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredHidden);
    EXPECT_EQ(setting(QStringLiteral("Componants.StowletControl.Hidden")), QVariant(true));
    EXPECT_TRUE(waitFor([&] { return putAway(); }));
    EXPECT_TRUE(offered("mPopView"));
    EXPECT_FALSE(offered("mPopHide"));
    EXPECT_EQ(traces(), QStringList({ "Current State: Unloaded Event: Load" }));

    tray()->action(QStringLiteral("mPopView"))->trigger();
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(window()->isMinimized());
    EXPECT_TRUE(showing("picQuickSetup"));
    EXPECT_FALSE(showing("tabControlOptions"));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Stowlet Quick Setup"));
    EXPECT_EQ(setting(QStringLiteral("Componants.StowletControl.Hidden")), QVariant(false));
    EXPECT_TRUE(offered("mPopHide"));

    // Cancel tells the user and puts the window in the tray.
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdCancel")), Qt::LeftButton);
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredHidden);
    EXPECT_TRUE(putAway());

    // Exit from the tray leaves "Hidden" False for the next start; the engine's Shutdown unloads.
    tray()->action(QStringLiteral("mPopExit"))->trigger();
    ASSERT_TRUE(waitUnloaded());
    EXPECT_EQ(traces().mid(1),
        QStringList({ "Current State: UnconfiguredHidden Event: View", "Current State: UnconfiguredVisible Event: Hide",
            "Current State: UnconfiguredHidden Event: Exit" }));
    // Read back once the servers have ended: attached while the store ends, the attach can fail.
    m_startup.reset();
    test::expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig" }, 30000);
    ASSERT_TRUE(ConfigClient::attach());
    EXPECT_EQ(setting(QStringLiteral("Componants.StowletControl.Hidden")), QVariant(false));
}

// A damaged configuration file is kept aside by the configuration store, which starts from its boot
// file. The first time the person sees the quick setup, the panel says where the file is kept and
// that Recover brings a configuration backup back; it says so once.
TEST_F(PopupWindowBusTest, ADamagedConfigurationIsToldWithTheKeptFileAndTheRecoverButton)
{
    QString keptPath;
    ASSERT_NO_FATAL_FAILURE(startOnADamagedFile(keptPath));
    const QStringList lines = s_log->lines();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
        return line.contains(QStringLiteral("Config ConfigConnector.Class_Initialize: ")) && line.contains(keptPath);
    })) << lines.join(u'\n').toStdString();

    MessageBox::queueAnswer(MessageBox::Button::Ok);
    tray()->action(QStringLiteral("mPopView"))->trigger();
    EXPECT_TRUE(showing("picQuickSetup"));
    const QList<MessageBox::Prompt> told = MessageBox::takePrompts();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().text, PopupWindow::keptConfigurationText.arg(keptPath));
    EXPECT_TRUE(told.first().text.contains(setupControl<QPushButton>("cmdRecover")->text()));
    EXPECT_TRUE(setupControl<QPushButton>("cmdRecover")->isVisible());

    // Put away and viewed again: nothing more is said.
    tray()->action(QStringLiteral("mPopHide"))->trigger();
    tray()->action(QStringLiteral("mPopView"))->trigger();
    EXPECT_TRUE(showing("picQuickSetup"));
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
    EXPECT_EQ(setting(ConfigClient::keptFileKey), QVariant());
}

// The panel that found the damaged file ends before the person has opened its window: the notice
// waits for the next panel, which shows the quick setup at once (the tray Exit of a hidden quick
// setup leaves "Hidden" False) and tells it there.
TEST_F(PopupWindowBusTest, ADamagedConfigurationIsToldByTheNextPanelWhenTheWindowWasNeverOpened)
{
    QString keptPath;
    ASSERT_NO_FATAL_FAILURE(startOnADamagedFile(keptPath));
    ASSERT_EQ(window()->state(), PopupStates::UnconfiguredHidden);
    tray()->action(QStringLiteral("mPopExit"))->trigger();
    ASSERT_TRUE(waitUnloaded());
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
    m_startup.reset();
    test::expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig" }, 30000);

    MessageBox::queueAnswer(MessageBox::Button::Ok);
    startPanel(s_programDir);
    ASSERT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_TRUE(showing("picQuickSetup"));
    const QList<MessageBox::Prompt> told = MessageBox::takePrompts();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().text, PopupWindow::keptConfigurationText.arg(keptPath));
    EXPECT_EQ(setting(ConfigClient::keptFileKey), QVariant());

    // Seen once: the panel after that one says nothing more.
    tray()->action(QStringLiteral("mPopExit"))->trigger();
    ASSERT_TRUE(waitUnloaded());
    m_startup.reset();
    test::expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig" }, 30000);
    startPanel(s_programDir);
    EXPECT_TRUE(showing("picQuickSetup"));
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
}

TEST_F(PopupWindowBusTest, ConfigureStartStopAndUnconfigureThroughTheEngine)
{
    start({ .hidden = false });
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_TRUE(showing("picQuickSetup"));

    // Configure More: the engine answers Configured, which brings up the tabs with Summary in front.
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdConfigMore")), Qt::LeftButton);
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(window()->engine().Configured());
    EXPECT_TRUE(showing("tabControlOptions"));
    EXPECT_FALSE(showing("picQuickSetup"));
    EXPECT_TRUE(showing("picSu"));
    for (const char* page : { "picPe", "picAg", "picIm", "picBa", "picLo", "picAt" })
        EXPECT_FALSE(showing(page)) << page;
    EXPECT_EQ(window()->context().currentTab(), QStringLiteral("Summary"));
    EXPECT_EQ(static_cast<QPushButton*>(control("cmdStopStart"))->text(), QStringLiteral("Start"));
    EXPECT_EQ(tray()->state(), QStringLiteral("Stopped"));

    // Start: the engine's Run event moves the window on; the backup timer runs.
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdStopStart")), Qt::LeftButton);
    EXPECT_EQ(window()->state(), PopupStates::RunningVisible);
    EXPECT_TRUE(window()->backupTimer()->isActive());
    EXPECT_EQ(static_cast<QPushButton*>(control("cmdStopStart"))->text(), QStringLiteral("Stop"));
    EXPECT_EQ(tray()->state(), QStringLiteral("Running"));
    EXPECT_TRUE(offered("mPopStop"));
    EXPECT_FALSE(offered("mPopStart"));

    // Stop from the tray menu.
    tray()->action(QStringLiteral("mPopStop"))->trigger();
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_FALSE(window()->backupTimer()->isActive());
    EXPECT_EQ(tray()->state(), QStringLiteral("Stopped"));

    // Stopping a stopped engine again changes nothing.
    window()->engine().SetRun(false);
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    // A second stop report is unexpected here and changes nothing.
    window()->Visible(PopupEvents::Stop);
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(
        s_log->lines().contains(QStringLiteral("StowletControl frmPopup.Visible: Unexpected Event 8 in State 3 (0)")))
        << s_log->lines().join(QLatin1Char('\n')).toStdString();

    // Quick setup answered No changes nothing; Yes unconfigures through the engine.
    MessageBox::queueAnswer(MessageBox::Button::No);
    window()->cmdSuSetupWizClick();
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(window()->engine().Configured());
    MessageBox::queueAnswer(MessageBox::Button::Yes);
    window()->cmdSuSetupWizClick();
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_FALSE(window()->engine().Configured());
    EXPECT_TRUE(showing("picQuickSetup"));
    EXPECT_FALSE(showing("tabControlOptions"));
    EXPECT_EQ(promptTexts().mid(0, 2),
        QStringList(2,
            QStringLiteral("The quick setup starts the archive configuration afresh: the periods and agents "
                           "set up so far are removed. Go on?")));

    // Exit asks first; Cancel keeps the panel, OK shuts the engine down, whose report unloads it.
    MessageBox::queueAnswer(MessageBox::Button::Cancel);
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdExit")), Qt::LeftButton);
    EXPECT_FALSE(window()->isUnloadRequested());
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    window()->cmdExitClick();
    ASSERT_TRUE(waitUnloaded());
    EXPECT_EQ(traces(),
        QStringList({ "Current State: Unloaded Event: Load", "Current State: UnconfiguredVisible Event: MoreConfig",
            "Current State: UnconfiguredVisible Event: Configured", "Current State: ConfiguredVisible Event: Run",
            "Current State: RunningVisible Event: Stop", "Current State: ConfiguredVisible Event: Stop",
            "Current State: ConfiguredVisible Event: QuickSetup", "Current State: ConfiguredVisible Event: QuickSetup",
            "Current State: ConfiguredVisible Event: Unconfigured",
            "Current State: UnconfiguredVisible Event: Exit" }));
}

TEST_F(PopupWindowBusTest, QuickSetupOkAnsweredLaterShowsTheTabsWithTheEngineStopped)
{
    start({ .hidden = false });
    typeFolders();
    // The predictive start closed by its close box: start later.
    ModalDialog::queueAnswer([](QDialog& dialog) { dialog.reject(); });
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdOK")), Qt::LeftButton);
    EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(window()->engine().Configured());
    EXPECT_FALSE(window()->engine().Run());
    EXPECT_EQ(promptTexts(), QStringList({ "Stowlet is set up and waits to be started from its control panel." }));
}

// Run Now in the predictive start: the window hides and the engine runs.
TEST_F(PopupWindowBusTest, QuickSetupOkAnsweredNowRunsTheEngineHidden)
{
    start({ .hidden = false });
    typeFolders();
    ModalDialog::queueAnswer([](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdRunNow")), Qt::LeftButton);
    });
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdOK")), Qt::LeftButton);
    EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
    EXPECT_TRUE(window()->engine().Configured());
    EXPECT_TRUE(window()->engine().Run());
    EXPECT_TRUE(waitFor([&] { return window()->state() == PopupStates::RunningHidden; }));
    EXPECT_TRUE(waitFor([&] { return putAway(); }));
    EXPECT_EQ(promptTexts(), QStringList({ "Stowlet is now running. It works from the notification area." }));
}

TEST_F(PopupWindowBusTest, AQuickSetupThatCannotBeSavedLeavesTheEngineUnconfigured)
{
    start({ .hidden = false });
    window()->setQuickSetupPanel(new FailingQuickSetup(window()->context(), window()));
    for (PopupEvents event : { PopupEvents::MoreConfig, PopupEvents::QuickSetupOK }) {
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        window()->Visible(event);
        EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
        EXPECT_FALSE(window()->engine().Configured());
        EXPECT_EQ(promptTexts(),
            QStringList(
                { "The quick setup could not be saved, so Stowlet stays unconfigured. The error log tells why." }));
    }
    EXPECT_TRUE(ModalDialog::takeShown().isEmpty());
}

// Without a mail client the quick setup's OK tells the user so, once, and the engine stays
// unconfigured.
TEST_F(PopupWindowBusTest, WithoutAMailClientOkTellsTheUserOnce)
{
    start({ .hidden = false });
    typeFolders();
    // The mail client's profile cannot be opened: its folder would lie below a file.
    const QByteArray profile = qgetenv("QV_PROFILE_DIR");
    const QString file = QDir(test::testHome()).filePath(QStringLiteral("not-a-folder"));
    QFile blocker(file);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("QV_PROFILE_DIR", QDir(file).filePath(QStringLiteral("profile")).toLocal8Bit());
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdOK")), Qt::LeftButton);
    qputenv("QV_PROFILE_DIR", profile);
    EXPECT_EQ(promptTexts(),
        QStringList({ "The mail client could not be opened, so the quick setup cannot find its folders." }));
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_FALSE(window()->engine().Configured());
    EXPECT_TRUE(ModalDialog::takeShown().isEmpty());
}

// The tray icon counts as an instance with the error log for as long as the panel holds it.
TEST_F(PopupWindowBusTest, TheTrayIconIsCountedWithTheErrorLog)
{
    start({ .hidden = false });
    EXPECT_TRUE(waitFor([] { return s_log->liveCount(QStringLiteral("TrayIcon")) == 1; }));
    window()->Visible(PopupEvents::Exit);
    ASSERT_TRUE(waitUnloaded());
    EXPECT_TRUE(waitFor([] { return s_log->liveCount(QStringLiteral("TrayIcon")) == 0; }));
}

// A template refused when the user clicks another tab keeps the Periods tab and the typed text, with
// one message; corrected, the click goes through with the template applied.
TEST_F(PopupWindowBusTest, ARefusedTemplateKeepsThePeriodsTabAndTheTypedText)
{
    ASSERT_NO_FATAL_FAILURE(startOnThePeriodsTab());
    auto* format = static_cast<QLineEdit*>(control("txtPeFormat"));
    ASSERT_TRUE(format->isEnabled());
    const QString inForce = window()->engine().History().PeriodFormat();
    EXPECT_EQ(format->text(), inForce);

    typeTemplate(QStringLiteral("No date pieces"));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    clickTab("Agents");
    EXPECT_EQ(promptTexts(), QStringList({ "The folder name format is not valid." }));
    EXPECT_EQ(window()->context().currentTab(), QStringLiteral("Periods"));
    EXPECT_TRUE(showing("picPe"));
    EXPECT_EQ(format->text(), QStringLiteral("No date pieces"));
    EXPECT_EQ(window()->engine().History().PeriodFormat(), inForce);

    typeTemplate(QStringLiteral("Store '@yyyy'"));
    clickTab("Agents");
    EXPECT_TRUE(promptTexts().isEmpty());
    EXPECT_EQ(window()->context().currentTab(), QStringLiteral("Agents"));
    EXPECT_EQ(window()->engine().History().PeriodFormat(), QStringLiteral("Store '@yyyy'"));
}

// A refused template left in its box when the engine starts: the greyed box shows the template in
// force, so the tab can be left without the message again; stopped, the template can be corrected.
TEST_F(PopupWindowBusTest, ARefusedTemplateLeftWhenTheEngineStartsGivesWayToTheTemplateInForce)
{
    ASSERT_NO_FATAL_FAILURE(startOnThePeriodsTab());
    auto* format = static_cast<QLineEdit*>(control("txtPeFormat"));
    const QString inForce = window()->engine().History().PeriodFormat();
    typeTemplate(QStringLiteral("No date pieces"));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    clickTab("Agents");
    EXPECT_EQ(promptTexts(), QStringList({ "The folder name format is not valid." }));
    ASSERT_EQ(window()->context().currentTab(), QStringLiteral("Periods"));
    ASSERT_EQ(format->text(), QStringLiteral("No date pieces"));

    QTest::mouseClick(static_cast<QPushButton*>(control("cmdStopStart")), Qt::LeftButton);
    ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
    EXPECT_FALSE(format->isEnabled());
    EXPECT_EQ(format->text(), inForce);
    clickTab("Agents");
    EXPECT_TRUE(promptTexts().isEmpty());
    EXPECT_EQ(window()->context().currentTab(), QStringLiteral("Agents"));
    EXPECT_EQ(window()->engine().History().PeriodFormat(), inForce);

    // Stopped, the box takes a corrected template.
    tray()->action(QStringLiteral("mPopStop"))->trigger();
    ASSERT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    clickTab("Periods");
    ASSERT_TRUE(format->isEnabled());
    typeTemplate(QStringLiteral("Store '@yyyy'"));
    clickTab("Agents");
    EXPECT_TRUE(promptTexts().isEmpty());
    EXPECT_EQ(window()->context().currentTab(), QStringLiteral("Agents"));
    EXPECT_EQ(window()->engine().History().PeriodFormat(), QStringLiteral("Store '@yyyy'"));
}

// A section seeded before the import tab's MsgPickAgent was shipped, with a caption a person has
// changed since: the panel's start adds the shipped text, so Add without an agent says what to do,
// and keeps the person's caption.
TEST_F(PopupWindowBusTest, ATextShippedAfterTheSectionWasSeededReachesIt)
{
    const QString import = QStringLiteral("Componants.StowletControl.Strings.ControlPanel.Import.");
    start({ .hidden = false, .configured = true }, [&](const ConfigEntryRef& root) {
        root.Remove(import + QStringLiteral("MsgPickAgent"));
        root.SetContent(QStringLiteral("Add a Folder"), import + QStringLiteral("cmdImAdd"));
        root.SaveToFile();
    });
    ASSERT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    ASSERT_FALSE(window()->engine().History().CreateAgent(QString()).isNull());
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    clickTab("Import");
    ASSERT_EQ(window()->context().currentTab(), QStringLiteral("Import"));
    auto* add = static_cast<QPushButton*>(control("cmdImAdd"));
    EXPECT_EQ(add->text(), QStringLiteral("Add a Folder"));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(promptTexts(), QStringList({ "Pick the agent that is to import the folder from the list first." }));
    EXPECT_EQ(setting(import + QStringLiteral("cmdImAdd")), QVariant(QStringLiteral("Add a Folder")));
}

TEST_F(PopupWindowBusTest, AnEngineThatWasRunningStartsRunningHidden)
{
    start({ .hidden = std::nullopt, .configured = true, .running = true });
    EXPECT_EQ(window()->state(), PopupStates::RunningHidden);
    EXPECT_TRUE(window()->backupTimer()->isActive());
    EXPECT_EQ(static_cast<QPushButton*>(control("cmdStopStart"))->text(), QStringLiteral("Stop"));
    EXPECT_EQ(tray()->state(), QStringLiteral("Running"));
    EXPECT_EQ(traces(),
        QStringList({ "Current State: Unloaded Event: Load", "Current State: UnconfiguredHidden Event: Configured",
            "Current State: ConfiguredHidden Event: Run" }));
    // Backups can fall due: the panel has told the engine.
    EXPECT_TRUE(window()->engine().BackupEnabled());

    // A purge warning while hidden: the notice shows on its own, answers, and the timer runs again.
    const PurgeNotifyDetails details { 3, QStringLiteral("Mail"), QStringLiteral("\\\\Mailbox\\Inbox"),
        QStringLiteral("Mail") };
    ModalDialog::queueAnswer([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(EngineClient::stowlet().Notify(SLNotifyType::NTPurgeWarning, details.toVariant()),
        slPurgeNotifyResult::PRDontContinue);
    EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
    EXPECT_TRUE(window()->backupTimer()->isActive());

    // A warning the handler cannot put to the user keeps the items.
    EXPECT_EQ(EngineClient::stowlet().Notify(SLNotifyType::NTPurgeWarning, QVariant(42)),
        slPurgeNotifyResult::PRDontContinue);

    // Exit from the tray while hidden and running: the window unloads right after its request.
    tray()->action(QStringLiteral("mPopExit"))->trigger();
    ASSERT_TRUE(waitUnloaded());
    EXPECT_EQ(window()->trayIcon(), nullptr);
    EXPECT_EQ(s_log->notes().mid(m_notesBefore).count(QStringLiteral("Stop StowletControl")), 1);
}

TEST_F(PopupWindowBusTest, APurgeWarningWhileStoppedLeavesTheBackupTimerOff)
{
    start({ .hidden = false, .configured = true });
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_FALSE(window()->backupTimer()->isActive());
    ModalDialog::queueAnswer([](QDialog& dialog) { dialog.reject(); });
    EngineClient::stowlet().Notify(SLNotifyType::NTPurgeWarning,
        PurgeNotifyDetails { 1, QStringLiteral("Mail"), QStringLiteral("\\\\Mailbox\\Inbox"), QStringLiteral("Mail") }
            .toVariant());
    EXPECT_FALSE(window()->backupTimer()->isActive());
}

TEST_F(PopupWindowBusTest, AnUnconfigureWhileHiddenShowsTheQuickSetupOnTheNextView)
{
    start({ .hidden = std::nullopt, .configured = true });
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredHidden);
    // Another client unconfigures the engine.
    EngineClient::stowlet().SetConfigured(false);
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredHidden);
    window()->Visible(PopupEvents::View);
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_TRUE(showing("picQuickSetup"));
    EXPECT_FALSE(showing("tabControlOptions"));
    EXPECT_FALSE(showing("picSu"));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Stowlet Quick Setup"));
}

// A Log page whose load, when asked, sets the engine's Run to each value given in turn (the last
// false) and serves the engine's events until the window has heard the stop, as the real page's
// calls to the engine serve them. The engine's events come in order: the stop is heard last.
class StoppingLogTab : public PanelTab
{
public:
    explicit StoppingLogTab(PopupWindow& window)
        : m_window(window)
        , m_page(new QWidget(&window))
    {
        m_page->setObjectName(QStringLiteral("picLo"));
    }

    QString key() const override { return QStringLiteral("Log"); }
    QWidget* page() const override { return m_page; }
    void layout() override { }
    void load() override
    {
        const QList<bool> runs = std::exchange(runsWhenLoaded, {});
        if (runs.isEmpty())
            return;
        for (const bool run : runs)
            m_window.engine().SetRun(run);
        heardTheStop = QTest::qWaitFor([this] { return !isRunningState(m_window.state()); }, 10000);
    }

    QList<bool> runsWhenLoaded;
    bool heardTheStop = false;

private:
    PopupWindow& m_window;
    QPointer<QWidget> m_page;
};

// A Stop heard while a Run row loads the Log page runs its own row, which turns the backup timer
// off: what is left of the Run row does not turn it on again on the stopped engine, nor does a
// start heard before that Stop, and kept until the rows were done, bring the running state back.
// The Run row is raised as a reading of the engine raises it (after a drop), outside the engine's
// events, so that the engine sends its events into the row's own calls.
TEST_F(PopupWindowBusTest, AStopHeardWhileARunRowLoadsTheLogLeavesTheEngineStopped)
{
    struct Case
    {
        bool hidden;
        bool running; // the engine's Run as the row begins
        QList<bool> runs; // set while the row loads the Log page
        PopupStates stopped;
    };
    const Case cases[] = {
        { false, true, { false }, PopupStates::ConfiguredVisible },
        { true, true, { false }, PopupStates::ConfiguredHidden },
        { false, false, { true, false }, PopupStates::ConfiguredVisible },
        { true, false, { true, false }, PopupStates::ConfiguredHidden },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(popupStateName(c.stopped).toStdString() + (c.running ? " running" : " stopped"));
        start({ .hidden = c.hidden, .configured = true, .running = c.running });
        auto log = std::make_unique<StoppingLogTab>(*window());
        StoppingLogTab* page = log.get();
        window()->addTab(std::move(log));
        // Shown stopped while the engine runs on, as a panel that has not read it yet.
        if (c.running)
            window()->Visible(PopupEvents::Stop);
        ASSERT_EQ(window()->state(), c.stopped);
        ASSERT_EQ(window()->engine().Run(), c.running);

        page->runsWhenLoaded = c.runs;
        window()->Visible(PopupEvents::Run);
        EXPECT_TRUE(page->heardTheStop);
        EXPECT_EQ(window()->state(), c.stopped);
        EXPECT_FALSE(window()->engine().Run());
        EXPECT_FALSE(window()->backupTimer()->isActive());
        EXPECT_EQ(tray()->state(), QStringLiteral("Stopped"));
        exitPanel();
        m_startup.reset();
        test::expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig" }, 30000);
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
    }
}

// A page (the Log page unless told) whose next load runs one act first, as the real page's calls to
// the engine serve the engine's events.
class ActingTab : public PanelTab
{
public:
    explicit ActingTab(PopupWindow& window, QString key = QStringLiteral("Log"))
        : m_key(std::move(key))
        , m_page(new QWidget(&window))
    {
        m_page->setObjectName(QStringLiteral("pic") + m_key.left(2));
    }

    QString key() const override { return m_key; }
    QWidget* page() const override { return m_page; }
    void layout() override { }
    void load() override
    {
        if (const std::function<void()> act = std::exchange(whenLoaded, nullptr))
            act();
    }

    std::function<void()> whenLoaded;

private:
    QString m_key;
    QPointer<QWidget> m_page;
};

// A panel that the engine dropped reads it again: the engine runs and processes, and the panel,
// which shows it stopped as one that missed the start, raises the Run row. The run ends while that
// row loads the Log page: its Complete is newer than the processing read, and the tray shows the
// engine running idle, as the window does. The engine keeps at most 3 unanswered events for the
// panel's process, and the process serves nothing while the engine's monitor reports filing passes
// to it, so the engine drops it. The engine logs nothing of those passes: it does not wait on this
// process's error log meanwhile.
TEST_F(PopupWindowBusTest, ARunEndHeardWhileTheRowsOfAReadingRunIsNotUndoneByTheReading)
{
    test::setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QStringLiteral("3") } });
    const auto resetEnvironment = qScopeGuard([] {
        test::setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QString() } });
    });
    start({ .hidden = true, .configured = true, .running = true });
    auto log = std::make_unique<ActingTab>(*window());
    ActingTab* page = log.get();
    window()->addTab(std::move(log));
    const StowletRef engine = window()->engine();
    engine.SetLogging(QStringLiteral("On"));
    const ObjectHandle monitor = engine.Monitor().handle();
    MonitorEvents passes;
    passes.onProcessingStatus = [](osProcessingEvents) {};
    passes.connect(engine.Monitor());
    // A run under way, which the panel sees start; then shown stopped while the engine runs on.
    monitor.let(QStringLiteral("Processing"), true);
    window()->Visible(PopupEvents::Stop);
    ASSERT_EQ(window()->state(), PopupStates::ConfiguredHidden);
    ASSERT_EQ(tray()->state(), QStringLiteral("Stopped"));

    test::BusMonitor dropped(QStringLiteral("Dropped"));
    ASSERT_TRUE(dropped.isReady());
    for (const bool filing : { true, false, true, false, true, false })
        monitor.post(QStringLiteral("put_Filing"), { filing });
    ASSERT_TRUE(dropped.waitStalledFor("member=Dropped")) << "the engine kept the stalled panel";
    bool ended = false;
    page->whenLoaded = [&] {
        monitor.let(QStringLiteral("Processing"), false);
        ended = true;
    };

    ASSERT_TRUE(waitFor([&] { return ended && isRunningState(window()->state()); }))
        << "the reading raised no Run row; state " << popupStateName(window()->state()).toStdString();
    EXPECT_FALSE(engine.Monitor().Processing());
    EXPECT_EQ(window()->state(), PopupStates::RunningHidden);
    EXPECT_EQ(tray()->state(), QStringLiteral("Running"));
    EXPECT_EQ(static_cast<QPushButton*>(control("cmdStopStart"))->text(), QStringLiteral("Stop"));
}

// A Run heard while a View row is under way, before the row has set its state (the row shows the
// Summary page, whose load serves the engine's events), is newer than the row's stopped state: the
// window ends shown running, the tray and the backup timer with it, and the person's next click on
// Stop/Start stops the engine.
TEST_F(PopupWindowBusTest, ARunHeardBeforeAViewRowSetsItsStateLeavesTheWindowRunning)
{
    start({ .hidden = true, .configured = true });
    ASSERT_EQ(window()->state(), PopupStates::ConfiguredHidden);
    auto summary = std::make_unique<ActingTab>(*window(), QStringLiteral("Summary"));
    ActingTab* page = summary.get();
    window()->addTab(std::move(summary));
    const StowletRef engine = window()->engine();
    // The engine tells its listeners in turn, the panel first: once this one has heard the Run,
    // so has the panel.
    bool heardRun = false;
    StowletEvents after;
    after.onRun = [&](bool running) { heardRun = heardRun || running; };
    after.connect(engine);
    page->whenLoaded = [&] {
        engine.SetRun(true);
        static_cast<void>(QTest::qWaitFor([&] { return heardRun; }, 10000));
    };

    window()->Visible(PopupEvents::View);
    ASSERT_TRUE(heardRun) << "the Run was not heard during the row";
    EXPECT_EQ(window()->state(), PopupStates::RunningVisible);
    EXPECT_TRUE(window()->backupTimer()->isActive());
    EXPECT_NE(tray()->state(), QStringLiteral("Stopped"));
    auto* stopStart = static_cast<QPushButton*>(control("cmdStopStart"));
    EXPECT_EQ(stopStart->text(), QStringLiteral("Stop"));

    QTest::mouseClick(stopStart, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return window()->state() == PopupStates::ConfiguredVisible; }));
    EXPECT_FALSE(engine.Run()) << "Stop asked the engine to run";
    EXPECT_EQ(tray()->state(), QStringLiteral("Stopped"));
    after.disconnect();
}

// A run that ends and a next that starts while a Run row loads the Log page: the tray shows the
// newer start, Processing, not the end of the run before it.
TEST_F(PopupWindowBusTest, ARunStartedAfterAnEndHeardDuringARowShowsProcessing)
{
    start({ .hidden = true, .configured = true, .running = true });
    auto log = std::make_unique<ActingTab>(*window());
    ActingTab* page = log.get();
    window()->addTab(std::move(log));
    const ObjectHandle monitor = window()->engine().Monitor().handle();
    monitor.let(QStringLiteral("Processing"), true);
    ASSERT_TRUE(waitFor([&] { return tray()->state() == QStringLiteral("Processing"); }));
    // Shown stopped, as a panel behind the engine, so that a Run row can be raised.
    window()->Visible(PopupEvents::Stop);
    ASSERT_EQ(window()->state(), PopupStates::ConfiguredHidden);
    page->whenLoaded = [&] {
        monitor.let(QStringLiteral("Processing"), false);
        monitor.let(QStringLiteral("Processing"), true);
        static_cast<void>(QTest::qWaitFor([&] { return tray()->state() == QStringLiteral("Processing"); }, 10000));
    };

    window()->Visible(PopupEvents::Run);
    EXPECT_EQ(window()->state(), PopupStates::RunningHidden);
    ASSERT_TRUE(window()->engine().Monitor().Processing());
    EXPECT_EQ(tray()->state(), QStringLiteral("Processing"));
    monitor.let(QStringLiteral("Processing"), false);
}

// No notification area runs here: the window stays reachable on the taskbar, minimized where it
// would have gone to the tray.
TEST_F(PopupWindowBusTest, WithoutANotificationAreaHiddenMeansMinimized)
{
    start({ .hidden = true, .configured = true });
    EXPECT_FALSE(tray()->icon().isAvailable());
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredHidden);
    EXPECT_TRUE(waitFor([&] { return window()->isMinimized(); }));
    EXPECT_TRUE(window()->isVisible());
    window()->Visible(PopupEvents::View);
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(window()->isMinimized());
    EXPECT_TRUE(showing("picSu"));
    // Minimizing by hand keeps the window on the taskbar; its state and the setting stay visible.
    window()->showMinimized();
    QTest::qWait(0);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_EQ(setting(QStringLiteral("Componants.StowletControl.Hidden")), QVariant(false));
    window()->Visible(PopupEvents::View);
    EXPECT_FALSE(window()->isMinimized());
    // Hide minimizes.
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdHide")), Qt::LeftButton);
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredHidden);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(window()->isMinimized());
    EXPECT_EQ(setting(QStringLiteral("Componants.StowletControl.Hidden")), QVariant(true));
}

// Exit from every state the engine's stored flags and the "Hidden" setting start the window in.
TEST_F(PopupWindowBusTest, ExitFromEveryStateEndsThePanelAndTheEngine)
{
    const struct
    {
        Preset preset;
        PopupStates state;
    } cases[] = {
        { { .hidden = false }, PopupStates::UnconfiguredVisible },
        { { .hidden = true }, PopupStates::UnconfiguredHidden },
        { { .hidden = false, .configured = true }, PopupStates::ConfiguredVisible },
        { { .hidden = true, .configured = true }, PopupStates::ConfiguredHidden },
        { { .hidden = false, .configured = true, .running = true }, PopupStates::RunningVisible },
        { { .hidden = true, .configured = true, .running = true }, PopupStates::RunningHidden },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(popupStateName(c.state).toStdString());
        start(c.preset);
        EXPECT_EQ(window()->state(), c.state);
        tray()->action(QStringLiteral("mPopExit"))->trigger();
        ASSERT_TRUE(waitUnloaded());
        EXPECT_TRUE(traces().contains(
            QStringLiteral("Current State: ") + popupStateName(c.state) + QStringLiteral(" Event: Exit")));
        m_startup.reset();
        test::expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig" }, 30000);
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
        s_log->takeLines();
    }
}

// A window whose load failed stays in Unloaded; Exit still shuts the engine down and ends it.
TEST_F(PopupWindowBusTest, AWindowWhoseLoadFailedCanStillBeLeft)
{
    ASSERT_TRUE(ConfigClient::attach());
    ConfigClient::root().Remove(QStringLiteral("CommonFormat.FormLayout.CharWidth"));
    start({ .hidden = false });
    EXPECT_EQ(window()->state(), PopupStates::Unloaded);
    EXPECT_TRUE(window()->isVisible());
    window()->Visible(PopupEvents::View);
    EXPECT_TRUE(
        s_log->lines().contains(QStringLiteral("StowletControl frmPopup.Visible: Unexpected Event 1 in State 0 (0)")));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    window()->cmdExitClick();
    ASSERT_TRUE(waitUnloaded());
    EXPECT_FALSE(window()->isVisible());
}

// With every text and size of the faces missing, FillForm sizes everything from the metrics
// alone (Border 120, RowHeight 315, ButtonWidth 1215, FormBLRBorder 90, FormTopBorder 405) and
// creates nothing.
TEST_F(PopupWindowBusTest, FillFormWithEveryKeyMissingSizesFromTheMetricsAlone)
{
    ASSERT_TRUE(ConfigClient::attach());
    ConfigClient::root().Remove(QStringLiteral("CommonFormat.FormLayout.TabsHeight"));
    start({ .hidden = false, .configured = true, .bareSection = true });
    ASSERT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    const ConfigEntryRef section = ConfigClient::root().Entry(QStringLiteral("Componants.StowletControl"));
    QStringList names;
    for (const ConfigEntryRef& entry : section.ConfigEntries())
        names.append(entry.Name());
    EXPECT_EQ(names, QStringList({ "Hidden" }));

    const TwipsLayout twips(window(), WindowFrame { 180, 495 });
    const int border = 120;
    const int buttonWidth = 1215;
    const int stripWidth = 2 * border;
    const int stripHeight = border;
    EXPECT_EQ(twips.placeOf(control("tabControlOptions")), QRect(120, 120, stripWidth, stripHeight));
    EXPECT_EQ(twips.outerWidth(), stripWidth + 2 * border + 2 * 90);
    EXPECT_EQ(twips.outerHeight(), stripHeight + 4 * border + 90 + 315 + 300);
    const int buttonTop = 120 + stripHeight + border;
    EXPECT_EQ(twips.placeOf(control("cmdExit")), QRect(120 + stripWidth - buttonWidth, buttonTop, buttonWidth, 315));
    EXPECT_EQ(twips.placeOf(control("cmdStopStart")),
        QRect(120 + stripWidth - buttonWidth - border - buttonWidth, buttonTop, buttonWidth, 315));
    EXPECT_EQ(twips.placeOf(control("cmdHide")),
        QRect(120 + stripWidth - 3 * buttonWidth - 2 * border, buttonTop, buttonWidth, 315));
    // Every page and the attention panel at the page place; the faces over the whole inner area,
    // which FormTopBorder alone shortens.
    for (const char* page : { "picSu", "picPe", "picAg", "picIm", "picBa", "picLo", "picAt" })
        EXPECT_EQ(twips.placeOf(control(page)), QRect(120 + border, 120, 0, 0)) << page;
    const QRect inner(0, 0, twips.outerWidth() - 180, twips.outerHeight() - 90 - 405);
    EXPECT_EQ(twips.placeOf(control("picQuickSetup")), inner);
    EXPECT_EQ(twips.placeOf(control("picSplash")), inner);

    // Empty texts.
    EXPECT_TRUE(window()->windowTitle().isEmpty());
    const auto* tabs = window()->findChild<QTabBar*>();
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_TRUE(tabs->tabText(i).isEmpty()) << i;
        EXPECT_TRUE(tabs->tabToolTip(i).isEmpty()) << i;
    }
    for (const char* button : { "cmdHide", "cmdExit", "cmdStopStart" })
        EXPECT_TRUE(control(button)->toolTip().isEmpty()) << button;
    EXPECT_TRUE(static_cast<QPushButton*>(control("cmdHide"))->text().isEmpty());
    EXPECT_TRUE(static_cast<QPushButton*>(control("cmdExit"))->text().isEmpty());
}

// The faces with the shipped texts, saved for review when QV_SCREENSHOT_DIR is set.
TEST_F(PopupWindowBusTest, ScreenshotsOfTheSplashQuickSetupAndTabbedFaces)
{
    start({ .hidden = false });
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    const auto save = [&](const char* name) {
        if (!dir.isEmpty())
            window()->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
    };
    save("panel-quick-setup.png");
    window()->showSplash();
    EXPECT_TRUE(showing("picSplash"));
    EXPECT_FALSE(showing("picQuickSetup"));
    EXPECT_EQ(static_cast<QLabel*>(control("picSplash"))->pixmap().size(), PopupWindow::splashSize);
    save("panel-splash.png");
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdConfigMore")), Qt::LeftButton);
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_FALSE(showing("picSplash"));
    EXPECT_TRUE(showing("tabControlOptions"));
    save("panel-tabs.png");
}

// ---- The quick setup against the real engine over a demo profile

// What one default agent should be after a quick setup.
struct ExpectedAgent
{
    const char* name;
    int folder;
    const char* monitorType;
};

const ExpectedAgent s_sixAgents[] = {
    { "Received Emails", outlook::NameSpace::FolderInbox, "Mail and Post" },
    { "Sent Emails", outlook::NameSpace::FolderSentMail, "Mail and Post" },
    { "Calendar", outlook::NameSpace::FolderCalendar, "Calendar" },
    { "Tasks", outlook::NameSpace::FolderTasks, "Tasks" },
    { "Notes", outlook::NameSpace::FolderNotes, "Notes" },
    { "Contacts", outlook::NameSpace::FolderContacts, "Contacts" },
};

class QuickSetupBusTest : public PopupWindowBusTest
{
protected:
    void SetUp() override
    {
        PopupWindowBusTest::SetUp();
        static const bool built = [] {
            test::DemoProfile::buildTemplate(2);
            return true;
        }();
        ASSERT_TRUE(built && test::DemoProfile::install());
    }

    void tick(std::initializer_list<const char*> ticked) const
    {
        for (const char* box : { "chkEmails", "chkCalendar", "chkTasks", "chkContacts", "chkNotes" }) {
            const bool wanted
                = std::any_of(ticked.begin(), ticked.end(), [&](const char* t) { return qstrcmp(t, box) == 0; });
            auto* check = setupControl<QCheckBox>(box);
            if (check->isChecked() != wanted)
                QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
            EXPECT_EQ(check->isChecked(), wanted) << box;
        }
    }
    void clickOption(const char* name) const
    {
        auto* option = setupControl<QRadioButton>(name);
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(5, option->height() / 2));
        EXPECT_TRUE(option->isChecked()) << name;
    }
    void click(const char* button) const { QTest::mouseClick(setupControl<QPushButton>(button), Qt::LeftButton); }
    // OK, with the predictive start answered "later" and the message that follows.
    void okAndLater() const
    {
        ModalDialog::queueAnswer([](QDialog& dialog) { dialog.reject(); });
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        click("cmdOK");
        EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
        EXPECT_EQ(MessageBox::pendingAnswers(), 0);
    }
    // Back from the tabs to the quick setup, as the summary's button does.
    void backToQuickSetup() const
    {
        MessageBox::queueAnswer(MessageBox::Button::Yes);
        window()->cmdSuSetupWizClick();
        ASSERT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
        promptTexts();
    }

    static QString userDirsFile()
    {
        return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("user-dirs.dirs"));
    }
    // Names a documents folder under the test home in the desktop's user folders, and makes sure it
    // is missing.
    static QString missingDocumentsFolder(const QString& underHome)
    {
        QFile file(userDirsFile());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        file.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"$HOME/%1\"\n").arg(underHome).toUtf8());
        file.close();
        const QString documents = QDir(test::testHome()).filePath(underHome);
        EXPECT_EQ(AppFolders::documentsFolder(), documents);
        QDir(documents).removeRecursively();
        return documents;
    }

    HistoryRef history() const { return window()->engine().History(); }
    QStringList agentNames() const
    {
        QStringList names;
        for (const AgentRef& agent : history().Agents().Items())
            names.append(agent.Name());
        return names;
    }
    static QVariant templateValue(const char* agent, const char* key)
    {
        return setting(QStringLiteral("Componants.Stowlet.Defaults.Agents.%1.%2")
                           .arg(QString::fromLatin1(agent), QString::fromLatin1(key)));
    }
    // The agents made, in order, each with its folder, its type and the settings quarterly periods
    // change (or its template's values).
    void expectAgents(const QList<ExpectedAgent>& expected, bool quarterly) const
    {
        QList<int> folders;
        for (const ExpectedAgent& agent : expected)
            folders.append(agent.folder);
        const QMap<int, QString> paths = test::ScenarioProfile::defaultFolderPaths(folders);
        const QList<AgentRef> agents = history().Agents().Items();
        ASSERT_EQ(agents.size(), expected.size());
        for (qsizetype i = 0; i < agents.size(); ++i) {
            const ExpectedAgent& want = expected.at(i);
            const AgentRef& agent = agents.at(i);
            SCOPED_TRACE(want.name);
            EXPECT_EQ(agent.Name(), QString::fromLatin1(want.name));
            EXPECT_EQ(agent.Folders(), QStringList({ paths.value(want.folder) }));
            EXPECT_EQ(agent.MonitorType(), QString::fromLatin1(want.monitorType));
            const bool mail
                = want.folder == outlook::NameSpace::FolderInbox || want.folder == outlook::NameSpace::FolderSentMail;
            const bool calendar = want.folder == outlook::NameSpace::FolderCalendar;
            EXPECT_EQ(agent.RemovePeriod(), quarterly && mail ? 7 : templateValue(want.name, "RemovePeriod").toInt());
            EXPECT_EQ(agent.StoreUnits(),
                quarterly && calendar ? QStringLiteral("Quarter") : templateValue(want.name, "StoreUnits").toString());
            EXPECT_EQ(agent.StoreFormat(),
                quarterly && calendar ? QStringLiteral("'@MMM'-'$MMM'")
                                      : templateValue(want.name, "StoreFormat").toString());
            EXPECT_EQ(agent.StoreCount(), 1);
        }
    }
};

TEST_F(QuickSetupBusTest, EveryBoxAnnuallyThenQuarterlyMakesTheSixAgentsInOrder)
{
    start({ .hidden = false });
    // Load's starting values: annual, the picker off on 1 January, the store proposed in the
    // documents folder, the boxes as configured.
    EXPECT_TRUE(setupControl<QRadioButton>("optAnnual")->isChecked());
    auto* picker = setupControl<QDateEdit>("dtpReference");
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_EQ(picker->displayFormat(), QStringLiteral("dd MMMM"));
    EXPECT_EQ(picker->date(), QDate(QDate::currentDate().year(), 1, 1));
    EXPECT_EQ(setupControl<QLineEdit>("txtStorePath")->text(),
        QDir(AppFolders::documentsFolder()).filePath(QStringLiteral("My Stowlet Activity")));
    EXPECT_TRUE(setupControl<QLineEdit>("txtBackupPath")->text().isEmpty());
    EXPECT_TRUE(setupControl<QCheckBox>("chkEmails")->isChecked());
    EXPECT_FALSE(setupControl<QCheckBox>("chkContacts")->isChecked());

    // A store folder whose parent exists is made without a question.
    const QString newStore = QDir(test::testHome()).filePath(QStringLiteral("new-store"));
    typeFolder("txtStorePath", newStore);
    typeFolder("txtBackupPath", backupFolder());
    tick({ "chkEmails", "chkCalendar", "chkTasks", "chkContacts", "chkNotes" });
    okAndLater();
    EXPECT_EQ(promptTexts(), QStringList({ "Stowlet is set up and waits to be started from its control panel." }));
    EXPECT_TRUE(QFileInfo(newStore).isDir());
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    expectAgents(QList<ExpectedAgent>(std::begin(s_sixAgents), std::end(s_sixAgents)), false);
    EXPECT_EQ(history().PeriodUnits(), QStringLiteral("Year"));
    EXPECT_EQ(history().PeriodFormat(), QStringLiteral("File '@yyyy'"));
    EXPECT_EQ(history().PeriodCount(), 1);
    EXPECT_EQ(AutomationDateTime::toDate(history().PeriodReferenceDate()), QDate(QDate::currentDate().year(), 1, 1));
    EXPECT_EQ(history().StorePath(), newStore);
    EXPECT_EQ(history().BackupPath(), backupFolder());
    // The agents tab's list, once filled, holds the six agents.
    auto* agentList = window()->findChild<QComboBox*>(QStringLiteral("cboAgName"));
    ASSERT_NE(agentList, nullptr);
    window()->tab(QStringLiteral("Agents"))->load();
    EXPECT_EQ(agentList->count(), 6);

    // Again, quarterly from 1 April: the picker opens only while its box is ticked.
    backToQuickSetup();
    clickOption("optQuarter");
    auto* notFirstDay = setupControl<QCheckBox>("chkNotFirstDay");
    QTest::mouseClick(notFirstDay, Qt::LeftButton, {}, QPoint(5, notFirstDay->height() / 2));
    EXPECT_TRUE(picker->isEnabled());
    picker->setDate(QDate(QDate::currentDate().year(), 4, 1));
    typeFolders();
    tick({ "chkEmails", "chkCalendar", "chkTasks", "chkContacts", "chkNotes" });
    okAndLater();
    expectAgents(QList<ExpectedAgent>(std::begin(s_sixAgents), std::end(s_sixAgents)), true);
    // The old agents' entries are gone from the tab's list until it is filled again.
    EXPECT_EQ(agentList->count(), 0);
    EXPECT_TRUE(agentList->currentText().isEmpty());
    EXPECT_EQ(history().PeriodUnits(), QStringLiteral("Quarter"));
    EXPECT_EQ(history().PeriodFormat(), QStringLiteral("File '@yyyy mmm'-'$mmm'"));
    EXPECT_EQ(AutomationDateTime::toDate(history().PeriodReferenceDate()), QDate(QDate::currentDate().year(), 4, 1));
    EXPECT_EQ(history().StorePath(), storeFolder());

    // Load again: the picker starts off while its box keeps its tick.
    backToQuickSetup();
    EXPECT_TRUE(notFirstDay->isChecked());
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_TRUE(setupControl<QRadioButton>("optAnnual")->isChecked());
    QTest::mouseClick(notFirstDay, Qt::LeftButton, {}, QPoint(5, notFirstDay->height() / 2));
    EXPECT_FALSE(picker->isEnabled());
}

// Configure More asks no question and saves whatever the boxes say.
TEST_F(QuickSetupBusTest, EmailsAloneMakeTwoAgentsAndNoBoxMakesNone)
{
    start({ .hidden = false });
    tick({ "chkEmails" });
    click("cmdConfigMore");
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(promptTexts().isEmpty());
    expectAgents({ s_sixAgents[0], s_sixAgents[1] }, false);

    backToQuickSetup();
    tick({});
    click("cmdConfigMore");
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(agentNames().isEmpty());
    EXPECT_EQ(history().PeriodUnits(), QStringLiteral("Year"));
}

// Each kind of folder the panel refuses (one missing that cannot be made, a file, one this user
// cannot write in, one reached by going up with "..", the other box's folder and a link to it),
// typed in either folder box of the quick setup, and OK: the person is told once, naming the folder,
// why and the folder in effect, which the box then shows, and nothing is asked, made or set up. On a fresh setup,
// with no backup folder in effect, OK then asks whether to go on without backups. (Only an empty
// backup folder and the store folder were checked: the engine refused the folder while the setup
// went on, which ended with no backup folder and nothing said.)
TEST_F(QuickSetupBusTest, EachRefusedFolderIsToldWithTheFolderInEffectAndNothingIsSetUp)
{
    start({ .hidden = false });
    tick({ "chkEmails" });
    typeFolders();
    QDir().mkpath(QDir(test::testHome()).filePath(QStringLiteral("backups2")));
    QDir().mkpath(backupFolder());
    const QString locked = test::unwritableFolder(QDir(test::testHome()).filePath(QStringLiteral("read-only")));
    const QString backupInEffect = history().BackupPath();
    const QString storeInEffect = history().StorePath();
    const QString under = QDir(test::testHome()).filePath(QStringLiteral("refused"));
    for (const char* box : { "txtBackupPath", "txtStorePath" }) {
        const bool store = qstrcmp(box, "txtStorePath") == 0;
        // The other folder of the pair is the one in the other box. One folder in both boxes is
        // told once, of the backup box.
        for (const test::RefusedFolder& c :
            test::refusedFolders(under, store, store ? backupFolder() : storeFolder())) {
            SCOPED_TRACE(std::string(box) + " " + c.kind + " " + c.typed.toStdString());
            typeFolders();
            typeFolder(box, c.typed);
            const bool ofBackup = !store || c.reason == test::otherFolderReason(true);
            const char* refusedBox = ofBackup ? "txtBackupPath" : "txtStorePath";
            const QString refused = setupControl<QLineEdit>(refusedBox)->text();
            const QString reason = ofBackup && store ? test::otherFolderReason(false) : c.reason;
            const QStringList before = QDir(under).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            MessageBox::queueAnswer(MessageBox::Button::Ok);
            click("cmdOK");
            const QString inEffect = ofBackup ? backupInEffect : storeInEffect;
            EXPECT_EQ(promptTexts(), QStringList { test::refusalText(!ofBackup, refused, reason, inEffect) });
            EXPECT_EQ(MessageBox::pendingAnswers(), 0);
            MessageBox::clearAnswers();
            EXPECT_EQ(setupControl<QLineEdit>(refusedBox)->text(), inEffect);
            EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
            EXPECT_FALSE(window()->engine().Configured());
            EXPECT_TRUE(agentNames().isEmpty());
            EXPECT_EQ(history().BackupPath(), backupInEffect);
            EXPECT_EQ(history().StorePath(), storeInEffect);
            EXPECT_EQ(QDir(under).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        }
    }
    // Configure More sets up without that check: the engine's refusal is told, with the folder in
    // effect, and the earlier configuration is put back.
    typeFolders();
    const QString upAndBack = storeFolder() + QStringLiteral("/../backups2");
    typeFolder("txtBackupPath", upAndBack);
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdConfigMore");
    EXPECT_EQ(promptTexts(),
        QStringList { setting(QStringLiteral("Componants.StowletControl.Strings.QuickSetup.MsgNotSaved")).toString()
            + QStringLiteral("\n\n") + test::refusalText(false, upAndBack, test::goesUpReason(), backupInEffect) });
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_FALSE(window()->engine().Configured());
    EXPECT_TRUE(agentNames().isEmpty());
    EXPECT_EQ(history().BackupPath(), backupInEffect);

    ASSERT_TRUE(backupInEffect.isEmpty());
    typeFolders();
    typeFolder("txtBackupPath", locked);
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdOK");
    promptTexts();
    MessageBox::queueAnswer(MessageBox::Button::Cancel);
    click("cmdOK");
    EXPECT_EQ(promptTexts(),
        QStringList { QStringLiteral(
            "No backup folder is set, so the archive stores will not be backed up. Go on without backups?") });
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);

    // Blanks, agreed to as no backup folder, set up the archive without one and refuse nothing.
    typeFolder("txtBackupPath", QStringLiteral("   "));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    okAndLater();
    EXPECT_EQ(promptTexts(),
        (QStringList {
            QStringLiteral(
                "No backup folder is set, so the archive stores will not be backed up. Go on without backups?"),
            QStringLiteral("Stowlet is set up and waits to be started from its control panel.") }));
    EXPECT_EQ(history().BackupPath(), QString());
    EXPECT_EQ(history().StorePath(), storeFolder());
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
}

// The store and backup folders swapped in the quick setup are both taken, with no question. (With
// the backup folder never the store folder, the new backup folder was refused while it was still
// the store folder, and the new store folder while it was still the backup folder: both stayed.)
TEST_F(QuickSetupBusTest, SwappedStoreAndBackupFoldersAreBothTaken)
{
    start({ .hidden = false });
    QDir().mkpath(backupFolder());
    typeFolders();
    tick({ "chkEmails" });
    click("cmdConfigMore");
    ASSERT_EQ(history().StorePath(), storeFolder());
    ASSERT_EQ(history().BackupPath(), backupFolder());

    backToQuickSetup();
    typeFolder("txtStorePath", backupFolder());
    typeFolder("txtBackupPath", storeFolder());
    click("cmdConfigMore");
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(promptTexts().isEmpty());
    EXPECT_EQ(history().StorePath(), backupFolder());
    EXPECT_EQ(history().BackupPath(), storeFolder());
}

// A fresh account whose documents folder (here named by the desktop's user folders) has not been
// made yet: OK with the proposed store folder makes the documents folder and the store folder in
// it, with no question.
TEST_F(QuickSetupBusTest, TheProposedStoreIsMadeWhereTheAccountHasNoDocumentsFolderYet)
{
    const QString documents = missingDocumentsFolder(QStringLiteral("Papers"));
    const auto forgetUserDirs = qScopeGuard([] { QFile::remove(userDirsFile()); });
    const QString store = QDir(documents).filePath(QStringLiteral("My Stowlet Activity"));

    start({ .hidden = false });
    EXPECT_EQ(setupControl<QLineEdit>("txtStorePath")->text(), store);
    typeFolder("txtBackupPath", backupFolder());
    tick({ "chkEmails" });
    okAndLater();
    EXPECT_EQ(promptTexts(), QStringList({ "Stowlet is set up and waits to be started from its control panel." }));
    EXPECT_TRUE(QFileInfo(store).isDir());
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_EQ(history().StorePath(), store);
}

// The documents folder lies on media that is not mounted (its parent is missing): OK makes no
// folder on the local disk and asks whether to use the store folder as typed.
TEST_F(QuickSetupBusTest, TheProposedStoreOnMediaNotMountedIsAskedAboutAndNothingIsMade)
{
    const QString documents = missingDocumentsFolder(QStringLiteral("media/usbstick/Documents"));
    const auto forgetUserDirs = qScopeGuard([] { QFile::remove(userDirsFile()); });
    const QString media = QDir(test::testHome()).filePath(QStringLiteral("media"));
    QDir(media).removeRecursively();

    start({ .hidden = false });
    EXPECT_EQ(setupControl<QLineEdit>("txtStorePath")->text(),
        QDir(documents).filePath(QStringLiteral("My Stowlet Activity")));
    typeFolder("txtBackupPath", backupFolder());
    tick({ "chkEmails" });
    MessageBox::queueAnswer(MessageBox::Button::No);
    click("cmdOK");
    EXPECT_EQ(promptTexts(),
        QStringList({ "The store folder does not exist and could not be made. Use it as typed anyway?" }));
    EXPECT_FALSE(QFileInfo::exists(media));
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
}

// Cancel in the backup question (also for a folder of spaces) and No in the store question save
// nothing and raise nothing.
TEST_F(QuickSetupBusTest, CancelAndNoInTheQuestionsSaveNothing)
{
    start({ .hidden = false });
    const QString configFile = QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml"));
    const QDateTime savedAt = QFileInfo(configFile).lastModified();
    tick({ "chkEmails", "chkCalendar" });
    QDir().mkpath(storeFolder());
    typeFolder("txtStorePath", storeFolder());
    const QString backupQuestion = QStringLiteral(
        "No backup folder is set, so the archive stores will not be backed up. Go on without backups?");
    const QString storeQuestion
        = QStringLiteral("The store folder does not exist and could not be made. Use it as typed anyway?");
    for (const char* backup : { "", "   " }) {
        typeFolder("txtBackupPath", QString::fromLatin1(backup));
        MessageBox::queueAnswer(MessageBox::Button::Cancel);
        click("cmdOK");
        EXPECT_EQ(promptTexts(), QStringList({ backupQuestion })) << '"' << backup << '"';
    }
    typeFolder("txtBackupPath", backupFolder());
    // A store folder below a link that leads nowhere cannot be made.
    const QString nowhere = QDir(test::testHome()).filePath(QStringLiteral("leads-nowhere"));
    QFile::remove(nowhere);
    ASSERT_TRUE(QFile::link(QDir(test::testHome()).filePath(QStringLiteral("gone/folder")), nowhere));
    typeFolder("txtStorePath", nowhere + QStringLiteral("/store"));
    MessageBox::queueAnswer(MessageBox::Button::No);
    click("cmdOK");
    EXPECT_EQ(promptTexts(), QStringList({ storeQuestion }));

    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_TRUE(showing("picQuickSetup"));
    EXPECT_FALSE(window()->engine().Configured());
    EXPECT_TRUE(agentNames().isEmpty());
    EXPECT_TRUE(ModalDialog::takeShown().isEmpty());
    EXPECT_EQ(QFileInfo(configFile).lastModified(), savedAt);
    EXPECT_FALSE(traces().contains(QStringLiteral("Current State: UnconfiguredVisible Event: QuickSetupOK")));
}

// A store folder that cannot be made (below a link that leads nowhere), agreed to at OK, is not
// asked about again at the next OK, here after the mail client could not be opened; the archive is
// then set up with it as typed. (The question came again at each OK.)
TEST_F(QuickSetupBusTest, AStoreFolderThatCannotBeMadeIsAskedAboutOnceAcrossOks)
{
    start({ .hidden = false });
    tick({ "chkEmails" });
    typeFolders();
    const QString nowhere = QDir(test::testHome()).filePath(QStringLiteral("leads-nowhere"));
    QFile::remove(nowhere);
    ASSERT_TRUE(QFile::link(QDir(test::testHome()).filePath(QStringLiteral("gone/folder")), nowhere));
    const QString store = nowhere + QStringLiteral("/store");
    typeFolder("txtStorePath", store);
    // The mail client's profile cannot be opened at the first OK: its folder would lie below a file.
    const QByteArray profile = qgetenv("QV_PROFILE_DIR");
    const QString file = QDir(test::testHome()).filePath(QStringLiteral("not-a-folder"));
    QFile blocker(file);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("QV_PROFILE_DIR", QDir(file).filePath(QStringLiteral("profile")).toLocal8Bit());
    MessageBox::queueAnswer(MessageBox::Button::Yes);
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdOK");
    qputenv("QV_PROFILE_DIR", profile);
    EXPECT_EQ(promptTexts(),
        QStringList({ "The store folder does not exist and could not be made. Use it as typed anyway?",
            "The mail client could not be opened, so the quick setup cannot find its folders." }));
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);

    // Start later, with a spare answer after the last message's, which a question would take first.
    ModalDialog::queueAnswer([](QDialog& dialog) { dialog.reject(); });
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    MessageBox::queueAnswer(MessageBox::Button::No);
    click("cmdOK");
    EXPECT_EQ(MessageBox::pendingAnswers(), 1);
    MessageBox::clearAnswers();
    EXPECT_EQ(promptTexts(), QStringList({ "Stowlet is set up and waits to be started from its control panel." }));
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_EQ(history().StorePath(), store);
}

// A template that has gone makes the setup fail after the archive was cleared: the configuration
// the engine held (here made by another client while it was unconfigured) is put back whole, the
// engine stays unconfigured and the user is told why.
TEST_F(QuickSetupBusTest, ARemovedAgentTemplateLeavesTheEarlierConfigurationWhole)
{
    start({ .hidden = false });
    const QString inbox = test::ScenarioProfile::defaultFolderPaths({ outlook::NameSpace::FolderInbox }).first();
    const AgentRef earlier = history().CreateAgent(QStringLiteral("Received Emails"));
    ASSERT_TRUE(earlier);
    earlier.AddFolder(inbox);
    earlier.SetRemovePeriod(qint16(12));
    history().SetPeriodUnits(QStringLiteral("Quarter"));
    history().SetStorePath(storeFolder());
    const QString before = ConfigClient::root().Entry(history().MyRoot()).XML();

    ConfigClient::root().Remove(QStringLiteral("Componants.Stowlet.Defaults.Agents.Tasks"));
    typeFolder("txtStorePath", QDir(test::testHome()).filePath(QStringLiteral("elsewhere")));
    tick({ "chkEmails", "chkCalendar", "chkTasks", "chkNotes" });
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdConfigMore");
    EXPECT_EQ(promptTexts(),
        QStringList({ "The quick setup could not be saved, so Stowlet stays unconfigured. The error log tells why.\n\n"
                      "The agent template \"Tasks\" is missing from Stowlet's configuration, so the quick setup "
                      "changed nothing." }));
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_FALSE(window()->engine().Configured());
    EXPECT_EQ(ConfigClient::root().Entry(history().MyRoot()).XML(), before);
    // The engine holds it again as it was.
    EXPECT_EQ(agentNames(), QStringList({ "Received Emails" }));
    const AgentRef agent = history().Agent(QStringLiteral("Received Emails"));
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent.Folders(), QStringList({ inbox }));
    EXPECT_EQ(agent.RemovePeriod(), 12);
    EXPECT_EQ(history().PeriodUnits(), QStringLiteral("Quarter"));
    EXPECT_EQ(history().StorePath(), storeFolder());
}

// The recovery dialog and the help page are other libraries' parts, reached through the context.
class StandInRecovery : public RecoveryDialog
{
public:
    void setSourceFolder(const QString& folder) override { source = folder; }
    void setDestinationFolder(const QString& folder) override { destination = folder; }
    void showModal() override { ++shown; }
    bool recovered() const override { return restores; }
    FolderRefusal refusal() const override { return refused; }

    QString source;
    QString destination;
    int shown = 0;
    bool restores = false;
    FolderRefusal refused;
};

class StandInHelp : public HelpPage
{
public:
    void open() override { ++opened; }
    int opened = 0;
};

TEST_F(QuickSetupBusTest, RecoverAndHelpGoThroughTheirParts)
{
    start({ .hidden = false });
    StandInRecovery recovery;
    StandInHelp help;
    window()->context().setRecoveryDialog(&recovery);
    window()->context().setHelpPage(&help);
    typeFolders();

    click("cmdHelp");
    EXPECT_EQ(help.opened, 1);

    // A cancelled recovery raises nothing.
    click("cmdRecover");
    EXPECT_EQ(recovery.shown, 1);
    EXPECT_EQ(recovery.source, backupFolder());
    EXPECT_EQ(recovery.destination, storeFolder());
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);

    // A recovery that refused a folder (told there) leaves that folder's box showing the folder in
    // effect, the other box as typed. (The refused folder stayed in its box.)
    for (const auto folder : { FolderRefusal::Folder::Store, FolderRefusal::Folder::Backup }) {
        const bool store = folder == FolderRefusal::Folder::Store;
        SCOPED_TRACE(store ? "store" : "backup");
        typeFolders();
        recovery.refused = FolderRefusal(folder, test::goesUpReason());
        click("cmdRecover");
        EXPECT_EQ(setupControl<QLineEdit>("txtStorePath")->text(), store ? history().StorePath() : storeFolder());
        EXPECT_EQ(setupControl<QLineEdit>("txtBackupPath")->text(), store ? backupFolder() : history().BackupPath());
        EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    }
    recovery.refused = FolderRefusal();
    typeFolders();

    // A restored configuration raises Recover, and the engine is marked configured.
    recovery.restores = true;
    click("cmdRecover");
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(window()->engine().Configured());
    EXPECT_TRUE(traces().contains(QStringLiteral("Current State: UnconfiguredVisible Event: Recover")));
    window()->context().setRecoveryDialog(nullptr);
    window()->context().setHelpPage(nullptr);
}

// ---- Tab switching

// A Periods page as the tabs have it: a folder-name format box whose focus-loss handler takes the
// typed format or refuses it with the message, and a leave check that keeps the tab while the
// box holds a refused format.
class StandInPeriodsTab : public PanelTab
{
public:
    explicit StandInPeriodsTab(QWidget* window)
        : m_page(new QWidget(window))
    {
        m_page->setObjectName(QStringLiteral("picPe"));
        m_page->setGeometry(20, 60, 300, 100);
        m_format = new QLineEdit(m_page);
        m_format->setObjectName(QStringLiteral("txtPeFormat"));
        auto* hook = new FocusLossHook(m_format);
        QObject::connect(hook, &FocusLossHook::focusLost, m_format, [this] {
            steps.append(QStringLiteral("focusLost"));
            m_valid = PanelUtils::ValidateFolderFormat(m_format->text());
            if (!m_valid)
                MessageBox::show(QStringLiteral("The folder name format is not valid."));
        });
    }

    QString key() const override { return QStringLiteral("Periods"); }
    QWidget* page() const override { return m_page; }
    void layout() override { }
    void load() override { steps.append(QStringLiteral("load")); }
    bool leave() override
    {
        steps.append(QStringLiteral("leave"));
        return m_valid;
    }
    QLineEdit* format() const { return m_format; }

    QStringList steps;

private:
    QPointer<QWidget> m_page;
    QPointer<QLineEdit> m_format;
    bool m_valid = true;
};

TEST_F(PopupWindowBusTest, AClickOnAnotherTabRunsTheFocusLossHandlerBeforeTheLeaveCheck)
{
    start({ .hidden = false, .configured = true });
    ASSERT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    auto periods = std::make_unique<StandInPeriodsTab>(window());
    StandInPeriodsTab* page = periods.get();
    window()->addTab(std::move(periods));
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    auto* strip = window()->findChild<QTabBar*>();
    const auto selected = [&] { return strip->tabData(strip->currentIndex()).toString(); };

    clickTab("Periods");
    EXPECT_EQ(window()->context().currentTab(), QStringLiteral("Periods"));
    EXPECT_FALSE(page->page()->isHidden());
    for (const char* other : { "picSu", "picAg", "picIm", "picBa", "picLo", "picAt" })
        EXPECT_FALSE(showing(other)) << other;
    EXPECT_EQ(page->steps, QStringList({ "load" }));

    // A refused format: the handler tells the user, the leave check keeps the tab.
    ASSERT_TRUE(qv::test::readyToType(*page->format()));
    QTest::keyClicks(page->format(), QStringLiteral("'File'"));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    clickTab("Agents");
    EXPECT_EQ(page->steps, QStringList({ "load", "focusLost", "leave" }));
    EXPECT_EQ(promptTexts(), QStringList({ "The folder name format is not valid." }));
    EXPECT_EQ(window()->context().currentTab(), QStringLiteral("Periods"));
    EXPECT_EQ(selected(), QStringLiteral("Periods"));
    EXPECT_FALSE(page->page()->isHidden());

    // A format the check takes lets the switch go ahead.
    ASSERT_TRUE(qv::test::readyToType(*page->format()));
    page->format()->clear();
    QTest::keyClicks(page->format(), QStringLiteral("File '@yyyy'"));
    clickTab("Agents");
    EXPECT_EQ(page->steps.mid(3), QStringList({ "focusLost", "leave" }));
    EXPECT_EQ(window()->context().currentTab(), QStringLiteral("Agents"));
    EXPECT_EQ(selected(), QStringLiteral("Agents"));
    EXPECT_TRUE(showing("picAg"));
    EXPECT_TRUE(page->page()->isHidden());

    // Leaving the Agents tab runs no check; the state machine's own Click runs none either.
    clickTab("Periods");
    EXPECT_EQ(page->steps.mid(5), QStringList({ "load" }));
    window()->tabClick();
    EXPECT_EQ(page->steps.mid(5), QStringList({ "load", "load" }));
}

} // namespace
