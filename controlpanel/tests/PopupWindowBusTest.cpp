// The control panel's main window against the real engine and configuration store on the private
// bus (this process serves the error log): its state machine driven through every row the engine
// reaches, with the trace lines, the engine's events and the unload that ends the panel.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/shell/PanelTrayIcon.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/shell/QuickSetupPanel.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/TwipsLayout.h"
#include "tests/support/EngineBusFixture.h"
#include "tests/support/PrintQString.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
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

class PopupWindowBusTest : public test::EngineBusFixture
{
protected:
    void SetUp() override
    {
        EngineBusFixture::SetUp();
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
        s_log->takeLines();
        m_notesBefore = s_log->notes().size();
        MessageBox::takePrompts();
        MessageBox::clearAnswers();
        ModalDialog::clearAnswers();
        ModalDialog::takeShown();
    }
    void TearDown() override
    {
        if (m_startup && window() && !window()->isUnloadRequested()) {
            window()->Visible(PopupEvents::Exit);
            waitUnloaded();
        }
        m_startup.reset();
        ConfigClient::detach();
        EngineBusFixture::TearDown();
    }

    // Writes the preset into the configuration, then starts the panel as the program does.
    void start(const Preset& preset)
    {
        if (!ConfigClient::isAttached()) {
            ASSERT_TRUE(ConfigClient::attach());
        }
        const ConfigEntryRef root = ConfigClient::root();
        ASSERT_EQ(ConfigClient::seedSection(
                      QStringLiteral("Stowlet"), QStringLiteral("StowletBootConfig.xml"), s_engineDir),
            ConfigClient::SeedResult::Seeded);
        root.SetContent(preset.configured, QStringLiteral("Componants.Stowlet.Configured"));
        root.SetContent(preset.running, QStringLiteral("Componants.Stowlet.Run"));
        if (preset.bareSection) {
            root.SetContent(false, QStringLiteral("Componants.StowletControl.Hidden"));
        } else if (preset.hidden) {
            ASSERT_EQ(ConfigClient::seedSection(
                          QStringLiteral("StowletControl"), ControlStartup::bootFileName, s_programDir),
                ConfigClient::SeedResult::Seeded);
            root.SetContent(*preset.hidden, QStringLiteral("Componants.StowletControl.Hidden"));
        }
        m_startup = std::make_unique<ControlStartup>();
        m_startup->setBootFolder(s_programDir);
        ASSERT_TRUE(m_startup->main());
        m_unloaded = std::make_unique<QSignalSpy>(window(), &PopupWindow::unloaded);
    }

    PopupWindow* window() const { return m_startup->mainWindow(); }
    PanelTrayIcon* tray() const { return window()->trayIcon(); }
    bool offered(const char* item) const { return tray()->action(QString::fromLatin1(item))->isEnabled(); }
    QWidget* control(const char* name) const { return window()->findChild<QWidget*>(QString::fromLatin1(name)); }
    // Shown within the window, whether or not the window itself is.
    bool showing(const char* name) const { return !control(name)->isHidden(); }

    bool waitUnloaded() { return m_unloaded->count() > 0 || m_unloaded->wait(30000); }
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

    std::unique_ptr<ControlStartup> m_startup;
    std::unique_ptr<QSignalSpy> m_unloaded;
    qsizetype m_notesBefore = 0;
};

TEST_F(PopupWindowBusTest, AFirstStartIsHiddenAndViewShowsTheQuickSetup)
{
    start({});
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredHidden);
    EXPECT_EQ(setting(QStringLiteral("Componants.StowletControl.Hidden")), QVariant(true));
    EXPECT_TRUE(waitFor([&] { return !window()->isVisible(); }));
    EXPECT_TRUE(offered("mPopView"));
    EXPECT_FALSE(offered("mPopHide"));
    EXPECT_EQ(traces(), QStringList({ "Current State: Unloaded Event: Load" }));

    tray()->action(QStringLiteral("mPopView"))->trigger();
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredVisible);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(showing("picQuickSetup"));
    EXPECT_FALSE(showing("tabControlOptions"));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Stowlet Quick Setup"));
    EXPECT_EQ(setting(QStringLiteral("Componants.StowletControl.Hidden")), QVariant(false));
    EXPECT_TRUE(offered("mPopHide"));

    // Cancel tells the user and puts the window in the tray.
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdCancel")), Qt::LeftButton);
    EXPECT_EQ(window()->state(), PopupStates::UnconfiguredHidden);
    EXPECT_FALSE(window()->isVisible());

    // Exit from the tray leaves "Hidden" False for the next start; the engine's Shutdown unloads.
    tray()->action(QStringLiteral("mPopExit"))->trigger();
    ASSERT_TRUE(waitUnloaded());
    EXPECT_EQ(traces().mid(1),
        QStringList({ "Current State: UnconfiguredHidden Event: View", "Current State: UnconfiguredVisible Event: Hide",
            "Current State: UnconfiguredHidden Event: Exit" }));
    ASSERT_TRUE(ConfigClient::attach());
    EXPECT_EQ(setting(QStringLiteral("Componants.StowletControl.Hidden")), QVariant(false));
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
    EXPECT_TRUE(s_log->lines().contains(QStringLiteral("StowletControl frmPopup.Visible: Unexpected Event 8 in State 3 (0)")))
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
        QStringList(2, QStringLiteral("The quick setup starts the archive configuration afresh: the periods and agents "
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
            "Current State: ConfiguredVisible Event: Unconfigured", "Current State: UnconfiguredVisible Event: Exit" }));
}

TEST_F(PopupWindowBusTest, QuickSetupOkAnsweredLaterShowsTheTabsWithTheEngineStopped)
{
    start({ .hidden = false });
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
    ModalDialog::queueAnswer([](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdRunNow")), Qt::LeftButton);
    });
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdOK")), Qt::LeftButton);
    EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
    EXPECT_TRUE(window()->engine().Configured());
    EXPECT_TRUE(window()->engine().Run());
    EXPECT_TRUE(waitFor([&] { return window()->state() == PopupStates::RunningHidden; }));
    EXPECT_TRUE(waitFor([&] { return !window()->isVisible(); }));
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
            QStringList({ "The quick setup could not be saved, so Stowlet stays unconfigured. The error log tells why." }));
    }
    EXPECT_TRUE(ModalDialog::takeShown().isEmpty());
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
    const PurgeNotifyDetails details { 3, QStringLiteral("Mail"), QStringLiteral("\\\\Mailbox\\Inbox"), QStringLiteral("Mail") };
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

TEST_F(PopupWindowBusTest, ViewHideAndMinimizeInAConfiguredWindow)
{
    start({ .hidden = true, .configured = true });
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredHidden);
    window()->Visible(PopupEvents::View);
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(showing("picSu"));
    // Minimizing hides the window; its state and the setting stay visible.
    window()->showMinimized();
    EXPECT_TRUE(waitFor([&] { return !window()->isVisible(); }));
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredVisible);
    EXPECT_EQ(setting(QStringLiteral("Componants.StowletControl.Hidden")), QVariant(false));
    window()->Visible(PopupEvents::View);
    EXPECT_TRUE(window()->isVisible());
    QTest::mouseClick(static_cast<QPushButton*>(control("cmdHide")), Qt::LeftButton);
    EXPECT_EQ(window()->state(), PopupStates::ConfiguredHidden);
    EXPECT_FALSE(window()->isVisible());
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
        EXPECT_TRUE(traces().contains(QStringLiteral("Current State: ") + popupStateName(c.state) + QStringLiteral(" Event: Exit")));
        m_startup.reset();
        EXPECT_TRUE(QTest::qWaitFor([] { return !serviceRunning(QStringLiteral("org.qv.QVStowlet")); }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([] { return !serviceRunning(QStringLiteral("org.qv.QVConfig")); }, 30000));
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
    EXPECT_TRUE(s_log->lines().contains(QStringLiteral("StowletControl frmPopup.Visible: Unexpected Event 1 in State 0 (0)")));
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

} // namespace
