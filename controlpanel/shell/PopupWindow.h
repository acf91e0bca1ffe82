#pragma once

#include "controlpanel/shell/PendingEngineChange.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PanelTab.h"
#include "controlpanel/shell/PopupStateTable.h"
#include "controlpanel/shell/PopupStates.h"
#include "controlpanel/shell/QuickSetupPanel.h"
#include "interfaces/AttachResult.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/StowletEvents.h"
#include "interfaces/StowletRef.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include <QTimer>

class QMessageBox;

namespace qv {

class PanelTrayIcon;
class ProgramSkeleton;
class PurgeNoticeForm;
class WindowManagerNotices;

// The control panel's main window (frmPopup), one per process and the owner of the panel's link to
// the engine. It wears one of three faces: the splash while it is filled, the quick-setup panel
// while the engine is not configured, and the tabbed pages. One state machine decides the face,
// whether the window is in the tray and whether it presents the engine as running: every user
// request and engine report goes through the dispatcher Visible, which carries out the row of
// PopupStateTable for the current state and the event.
//
// Engine events arrive while the window waits in its own calls to the engine, so Visible runs
// nested: a nested event sees the state the outer row set before its call, and only Visible's
// rows change the state. An unload asked for meanwhile (the engine's "Shutdown", the Exit of a
// hidden running window, a failed load) runs once, after every row and event handler has returned.
class PopupWindow : public QWidget
{
    Q_OBJECT
public:
    static inline const QString component = QStringLiteral("StowletControl");
    // Shown once after the configuration server put its boot file in place of a damaged or
    // unreadable configuration file; %1 is where that file is kept.
    static inline const QString keptConfigurationText = QStringLiteral(
        "The configuration file could not be read, so Stowlet starts as if it had never been set up. "
        "The damaged file is kept as %1. Nothing was deleted: to bring the archive's settings back, "
        "click Recover and choose a configuration backup.");
    static inline const QString module = QStringLiteral("frmPopup");
    // The tab keys in strip order, and the attention panel's.
    static const QStringList tabKeys;
    static inline const QString attentionKey = QStringLiteral("Attention");
    // The left and top of the tab strip in the window's inner area, in twips.
    static constexpr int stripLeft = 120;
    static constexpr int stripTop = 120;
    // The splash picture's size in pixels.
    static constexpr QSize splashSize { 220, 230 };
    // How long after the engine accepted an Exit the window waits for the engine's "Shutdown"
    // before it unloads all the same: long enough for a run to stop at its next item.
    static constexpr int shutdownHeardWithinMs = 30000;
    // How long an Exit waits at most for the engine to take its Shutdown.
    static constexpr int shutdownAnswerWithinMs = 3000;
    // Told when the engine has left the bus unasked (it crashed, or was killed): the window shows it
    // stopped and attaches to an engine again, which the bus starts when none runs.
    static inline const QString engineEndedText = QStringLiteral(
        "The Stowlet engine ended unexpectedly. The control panel starts it again, and archiving goes on "
        "as it was set; the error log holds the details.");
    // The engine ended unasked and no engine could be had again: the person is told, and the panel ends.
    static inline const QString engineLostText
        = QStringLiteral("Stowlet Control Unrecoverable Error - The engine ended and could not be started again: ");
    // Told when the engine's start lasts: the panel waits for it, at most the bound of a start.
    static inline const QString engineStartingText
        = QStringLiteral("Stowlet Control is waiting for the Stowlet engine to start.");
    static constexpr int engineStartNoticeMs = 2000;
    // The tray menu's notice while the panel waits for the engine: on a call or its run, or for an
    // engine that does not answer; and while a Start or Stop the person chose is not answered yet.
    static inline const QString engineWaitNotice = QStringLiteral("Waiting for the Stowlet engine to answer");
    static inline const QString startWaitsNotice
        = QStringLiteral("Start asked: waiting for the Stowlet engine to answer");
    static inline const QString stopWaitsNotice = QStringLiteral("Stop asked: waiting for the Stowlet engine to answer");
    // An engine that keeps ending: ended this often within this time, it is not started again.
    static constexpr int engineEndsAtMost = 3;
    static constexpr int engineEndsWithinMs = 120000;

    explicit PopupWindow(ProgramSkeleton& skeleton, QWidget* parent = nullptr);
    ~PopupWindow() override;

    PanelContext& context() { return m_context; }
    // A page of the main window; the window keeps it. Pages not added by load() are blank.
    void addTab(std::unique_ptr<PanelTab> tab);
    PanelTab* tab(const QString& key) const;
    // The quick-setup face in place of the window's own (a child of this window), before load().
    void setQuickSetupPanel(QuickSetupPanel* panel);
    QuickSetupPanel* quickSetupPanel() const { return m_quickSetup; }

    // Form_Load: caption, tray icon, layout entry, engine and its events, metrics, FillForm and
    // the state machine's Load. A failure is logged; without the engine the window unloads.
    void load();
    // Why load() unloads the window (the engine could not be reached), as logged; empty otherwise.
    const QString& loadFailure() const { return m_loadFailure; }
    // Why the panel ended without an engine after the one it held ended (logged and told); empty
    // otherwise. The program then ends with a failure.
    const QString& engineLost() const { return m_engineLost; }
    // Form_Unload as the program skeleton runs it: saves the configuration and lets go of the
    // tray icon, the backup manager and the engine; the skeleton then notes the stop and releases
    // the servers.
    void releaseAll();
    // Unloads once no row or engine event is in hand (at once when none is).
    void requestUnload();
    bool isUnloadRequested() const { return m_unloadRequested; }

    // The state machine.
    PopupStates state() const { return m_state; }
    void Visible(PopupEvents event);
    // The setting "Hidden" (created True when missing); neither saves.
    bool hiddenSetting() const;
    void setHiddenSetting(bool hidden) const;

    // Faces.
    void fillForm();
    void showSplash();
    void showQuickSetup();
    // The configuration server put its boot file in place of a damaged configuration file: the
    // panel takes the kept file's name from the tree when the quick setup loads, and tells the
    // user where the file is kept and that Recover brings a backup back as soon as the window
    // shows the quick setup; once told, the name is removed from the tree, so that it is told once
    // and not lost when the panel ends before its window was opened.
    void noteKeptConfiguration();
    void tellKeptConfiguration();
    void showMain();
    void setupFormContext();
    void formRun(bool running);
    void runDisable(bool running);
    // The strip's Click on the selected tab: only that page shows (the attention panel hidden),
    // its key becomes the current tab, and it loads. The state machine calls it directly, with no
    // leave check; a key that is no tab's changes nothing.
    void tabClick();
    // The strip's BeforeClick: the leave check of the tab shown last (Summary, Periods, Backup);
    // false keeps that tab.
    bool tabBeforeClick();
    // A switch by the user to the tab at that index: the strip takes the focus, the tab being left
    // is asked, then Click.
    void selectTab(int index);

    // Buttons.
    void cmdExitClick();
    void cmdHideClick();
    void cmdSuSetupWizClick();
    // Asks the engine to stop while the window shows it running, and to start otherwise.
    void cmdStopStartClick();
    // The tray menu's About: the about box, modal.
    void mPopAboutClick();
    // The tray menu's Exit, at any moment.
    void mPopExitClick();

    // What other windows read.
    QString productName() const;
    QString componant() const { return component; }
    QString version() const;

    PanelTrayIcon* trayIcon() const { return m_tray.get(); }
    QTimer* backupTimer() const { return m_backupTimer; }
    const StowletRef& engine() const { return m_engine; }

Q_SIGNALS:
    // The window is about to let go of the engine: pages let go of the engine's objects they
    // hold, while the connection still takes their releases.
    void releasingEngine();
    // The window has let go of its objects; the program ends once the skeleton has released the
    // servers (connect with a queued connection).
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Counts the rows and engine events in hand; the last one out runs a pending unload.
    class BusyScope
    {
    public:
        explicit BusyScope(PopupWindow& window);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        PopupWindow& m_window;
    };

    class UserInputWatch;

    enum class Face { Splash, QuickSetup, Main };
    void showFace(Face face);
    void createControls();
    void completePages();
    void bindEngine();
    // Attaches to the engine (the bus starts it when none runs); should that last, the person is
    // told after engineStartNoticeMs that the panel waits for the engine, until the attach ends.
    AttachResult attachToEngine();
    // Watches the bus name of the engine bound, so that its end is noticed at once.
    void watchEngine();
    // The engine's process left the bus: unless the panel let it go, the window shows the engine
    // stopped, says so, and attaches to an engine again once no call waits.
    void onEngineGone(const QString& process);
    // Lets go of the engine bound (its events, its objects the pages hold, the connector).
    void forgetEngine();
    void attachAgain();
    // No engine to be had again: logged, told, and the panel ends with a failure.
    void endWithoutEngine(const QString& reason);
    // The purge notice is put away unanswered: the question it shows is moot.
    void withdrawPurgeNotice();
    // The engine's Shutdown; an engine that does not answer unloads the window instead.
    void shutdownEngine();
    // Asks the engine to shut down, waiting shutdownAnswerWithinMs at most for its answer.
    void askEngineShutdown();
    // An Exit chosen while the panel waits: the engine is asked to shut down, every wait on it ends
    // at once, and the window unloads once the calls in hand have returned.
    void leaveWithoutWaiting();
    // The tray menu's notice of what the panel waits for from the engine, afresh.
    void showEngineWait();
    void stateMonitor(PopupStates state, PopupEvents event) const;
    void perform(const PopupStep& step);
    void startByHiddenSetting();
    bool saveAndConfigure();
    void askUnconfigure();
    void quickSetupOK();
    void hideIfHiddenState();
    // Out of sight without a notification area: in a hidden state, on the taskbar. A window there
    // that the user has before them (restored from the taskbar, or never minimized where no window
    // manager does it) is shown as View shows it.
    bool isPutAwayOnTaskbar() const;
    void viewIfRestoredByUser();
    // The window manager's close (the close box) as the person made it, at that time on the display.
    void closeAsAsked(quint32 madeAt);
    void viewOnUserInput();
    // Out of sight: hidden into the notification area, or minimized when there is none.
    void putAway();
    bool trayAvailable() const;
    void onTrayAvailableChanged(bool available);
    void onBackupTimer();
    // The backup check once no call of this process waits, while the timer runs.
    void checkBackupAfterCalls();

    void onActivity(EngineActivity activity);
    void onConfigured(bool configured);
    void onRun(bool running);
    void onReadvised();
    // What the window follows of the engine, read afresh.
    struct EngineReading
    {
        bool configured = false;
        bool running = false;
        bool processing = false;
    };
    // Run and Configured events of the engine noted rather than dispatched, the last of each.
    struct HeardState
    {
        std::optional<bool> configured;
        std::optional<bool> running;
    };
    // An engine's Run or Configured event: dispatched, or kept in that field until it can be.
    void hearEngineState(std::optional<bool> HeardState::*field, bool value, PopupEvents event);
    // The tray icon's look once a run has ended (Activity "Complete" or "Stop").
    void showRunEnded();
    // Whether an engine event waits for the rows under way to be done (isHeldForTheRow's comment).
    bool isHeldForTheRow(PopupEvents event) const;
    // The row's steps in order; until the row has set its next state, the engine's events wait.
    void performRow(const PopupRow& row);
    // The tray icon's look of a run's start or end heard while rows were under way, once they are done.
    void showRunLookHeld();
    // The Start/Stop button's caption and the tray's Start or Stop for an engine running or not.
    void offerRunChange(bool running);
    // Shows the caption for an engine running or not, unless another was shown while it was read
    // (whether it was shown).
    bool showStopStartCaption(bool running);
    // The change the window offers once its rows are done: the opposite of a Start or Stop pending,
    // else of its state.
    void showRunOffer();
    QString stopStartCaption(bool running) const;
    // Reads the engine after a drop; Run and Configured events heard meanwhile are noted, not
    // dispatched (m_heardWhileReading). None when a read failed (logged).
    std::optional<EngineReading> readEngineAfterDrop();
    // What a reading after a drop had the window follow: what it read, or what was heard during it
    // where that was followed too.
    static HeardState takenByReading(const std::optional<EngineReading>& reading, const HeardState& heardAfter);
    // Raises only the state events that change the state towards what the engine has.
    void followEngine(std::optional<bool> configured, std::optional<bool> running);
    // Sends the person's Start or Stop; one the engine does not answer is pending until it answers
    // again (PendingEngineChange).
    void askRun(bool run);
    void onNotify(SLNotifyType type, const QVariant& details, slPurgeNotifyResult& answer);

    // A text below "Componants.StowletControl", empty when missing; nothing is created.
    QString text(const QString& key) const;
    // A configured size in twips; 0 when missing.
    int configuredSize(const QString& key) const;
    int tabsHeight() const;
    void showMessage(const QString& key) const;
    std::vector<QWidget*> pages(bool withLog) const;
    // cmdHide, cmdExit and cmdStopStart, in the order the faces switch them.
    std::vector<QWidget*> buttons() const;

    ProgramSkeleton& m_skeleton;
    ErrorTrap m_trap { component, module };
    PanelContext m_context;
    std::vector<std::unique_ptr<PanelTab>> m_tabs;
    PopupStates m_state = PopupStates::Unloaded;
    StowletRef m_engine;
    StowletEvents m_events;
    ConfigEntryRef m_formLayout;
    std::unique_ptr<PanelTrayIcon> m_tray;
    std::unique_ptr<PurgeNoticeForm> m_purgeNotice;
    int m_busy = 0;
    bool m_unloadRequested = false;
    bool m_unloadScheduled = false;
    bool m_released = false;
    QString m_loadFailure;
    QString m_engineLost;
    // The unique bus name of the engine bound; empty once it has gone or been let go.
    QString m_engineProcess;
    // When the engines held ended unasked, the latest last (as far as engineEndsAtMost).
    QList<qint64> m_engineEnds;
    bool m_attachQueued = false;
    // A Start or Stop of the person's that the engine which went had not answered: asked again of
    // the engine attached next.
    std::optional<bool> m_runAskedOfEngineGone;
    QPointer<QMessageBox> m_engineNotice;
    // The engine's Run, Configured and Activity events heard so far, and those of Run and
    // Configured heard while the engine is read after a drop, which the reading follows.
    quint64 m_engineEventsHeard = 0;
    // The engine's Activity events of a run's start or end (Start, Complete, Stop) heard so far.
    quint64 m_runActivitiesHeard = 0;
    bool m_readingEngine = false;
    HeardState m_heardWhileReading;
    // What the last reading after a drop took of Run and Configured, each until the next event of
    // its kind: that event may be the one of the change the reading already took.
    HeardState m_takenByReading;
    // State rows under way (nested ones included), and the engine's events that the state they left
    // did not expect meanwhile, followed once they are done.
    int m_rowsUnderWay = 0;
    // Rows under way that have not yet set their next state.
    int m_rowsBeforeTheirState = 0;
    HeardState m_heardDuringRow;
    // The last start or end of a run heard while rows were under way.
    enum class RunLook { None, Started, Ended };
    RunLook m_runLookDuringRow = RunLook::None;
    // The person's Start or Stop that the engine did not answer yet; the window offers its opposite.
    PendingEngineChange m_pendingRun { QStringLiteral("the Start or Stop asked") };
    // Start/Stop captions shown so far: one read while another was shown is out of date.
    quint64 m_stopStartCaptionsShown = 0;
    // An Exit the engine accepted unloads the window at the latest after shutdownHeardWithinMs,
    // should its "Shutdown" not reach the window.
    QTimer m_shutdownNotHeard;
    // A backup was due while the engine processed: checked again when its run ends.
    bool m_backupAfterRun = false;
    bool m_backupCheckQueued = false;
    // The configuration file the configuration server kept aside, until the user has been told.
    QString m_keptConfiguration;
    // When the person made the close that closeEvent handles, where the display tells.
    std::optional<quint32> m_closeMadeAt;

    QPointer<QFrame> m_strip;
    QPointer<QTabBar> m_tabBar;
    QPointer<QLabel> m_splash;
    QPointer<QuickSetupPanel> m_quickSetup;
    QPointer<QPushButton> m_hideButton;
    QPointer<QPushButton> m_stopStartButton;
    QPointer<QPushButton> m_exitButton;
    QPointer<QTimer> m_backupTimer;
    QPointer<WindowManagerNotices> m_windowManager;
};

} // namespace qv
