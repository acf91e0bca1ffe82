#pragma once

#include "controlpanel/backup/BackupProgressColumn.h"
#include "controlpanel/shell/BackupManager.h"
#include "interfaces/BackupServerEvents.h"
#include "interfaces/BackupServerRef.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"

#include <QAnyStringView>
#include <QDialog>
#include <QIcon>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace qv {

class BackupProblemsForm;
class Grid;
class PanelContext;
class UpDownTextBox;

// The backup manager window (frmBackupManager): copies the archive's period store files into the
// backup folder through a copy server in the engine process, while the engine is frozen. One
// object lives for the panel's whole run; each opening loads it afresh (showModal) and each close
// unloads it, its fields kept.
//
// A one-second tick picks the button's mode (running copy, Later, files to back up, no backup
// location, files to release, nothing to do); in unattended operation a countdown presses the
// button. The grid lists one period per row; its Free and Backup cells steer the mode and the Backup
// and Valid cells choose the files to copy, whose progress shows in the last column as a bar.
//
// Every complete run takes the configuration checkpoint (Stowlet.BackupTasks); a run is recorded
// (History.BackupRecorded, before the checkpoint) only when the server reports that it copied every
// queued file and no file was refused. From its opening the manager watches its engine: should the
// engine leave the bus, a run (also one whose start waits for a filing run) ends as failed, its
// files not yet copied among the problems, and the window asks the engine gone nothing more; it
// offers only "Try Again Later", and closes by itself when unattended, what it puts off being put off
// on the engine the panel attaches to next. A run that could not be started ends as failed too. Should
// the panel stall instead, the copy goes on without its answers (Status only informs): the run
// ends here once the missed events come, or, when the server dropped the connection for falling
// too far behind, from what the server tells of its run once advised again: whether it has ended,
// and each file's outcome, so that a period's backup is recorded exactly when its file was copied.
// Each file not copied is also written to the error log with its reason. Files
// not copied, and a configuration checkpoint that failed, are listed in the problems dialog: modally
// while the window is open, or, after an unattended run (which closes the window at its end,
// failures or not, a failed one putting the next backup off by the backup interval), in a window
// that waits for nobody, so that the backup timer and the tray go on until a person reads it. A
// close during a run cancels the copy, and the engine stays frozen until the server reports that
// the run has ended: one run of the manager lasts from its opening to its copy server's final
// event, and a new opening waits for it. Whether a close leaves such a run is decided once the
// close question has been answered, the copy having gone on meanwhile. Closed, the window follows
// such a run to its end all the same: each copy made is recorded and each failure listed, in a
// window that waits for nobody, and logged; nothing else of the window acts. A run ends once,
// whichever of its last event, the server's word after missed events or the engine leaving tells
// first; without its engine (open or closed) it ends as failed for each file not confirmed, and a
// copy confirmed whose record the engine could not take any more is recorded at the next opening.
// A new opening that stops waiting for such a run settles it the same way before it goes on.
// Unattended, the countdown's close-Outlook press comes once; should a store file stay held (by a
// program other than the system's own sessions), the next tick puts the backup off by the backup
// interval, logs each held file and closes; without its backup folder (and no delay chosen) it
// presses "Try Again Later". So the engine is never held frozen for a cause nobody is there to
// remove. Each tick checks that the engine's periods are still those listed
// (a configuration cleared or loaded again makes new ones) and reads the grid again when not.
// The tick, and the countdown's press with it, runs only while the window itself is what the panel
// waits in (PanelWait): not while a dialog of its own, such as the Change folder picker, is open,
// nor inside a call. Change is refused during a run.
class BackupManagerForm : public QDialog, public BackupManager
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmBackupManager");
    static inline const QString title = QStringLiteral("Orvane Stowlet Backup Manager");
    static inline const QString sectionKey = QStringLiteral("Componants.StowletControl.Strings.frmBackupManager");
    // The postponement of a due backup when the window closes without a press, in seconds; also
    // that of "Try Again Later" when no delay is chosen.
    static constexpr int closePostponement = 300;

    enum class Mode : qint32 { Neutral = 0, BackupNow = 1, Later = 2, CloseOutlook = 3, Running = 4, NothingToDo = 5 };

    // The grid's column flags; a mask joins them.
    enum ColumnFlag : qint32 {
        PeriodStoreColumn = 1,
        RecordedColumn = 2,
        LocatedColumn = 8,
        WatermarkColumn = 16,
        FreeColumn = 32,
        ValidColumn = 64,
        SizeColumn = 128,
        BackupColumn = 256,
        ProgressColumn = 512,
    };
    static constexpr qint32 allColumns = 1023;
    static constexpr int columnCount = 9;

    explicit BackupManagerForm(PanelContext& context, QWidget* parent = nullptr);
    ~BackupManagerForm() override;

    // Loads the window and shows it modally; returns once it has closed.
    void showModal() override;
    bool isShown() const override { return isVisible(); }
    // Closes the window when it is loaded (the close question and the unload steps run).
    void unload() override;
    // Unload: every way of closing comes here; a refused close keeps the window.
    void done(int result) override;

    bool isLoaded() const { return m_loaded; }
    Mode mode() const { return m_mode; }
    bool backupRunning() const { return m_backupRunning; }
    int countdown() const { return m_countdown; }
    // How often the close-Outlook action ran in this opening.
    int outlookCloses() const { return m_outlookCloses; }
    // True while a run that was cancelled by a close has not ended yet (the engine stays frozen).
    bool isDraining() const { return m_draining; }

    // The grid column of a flag; 0 for any other value.
    static int FlexColumn(qint32 flag);
    // The column widths in twips for a grid of that width: u is the width / 9 / 10, rounded half to
    // even; 13u - 60, 13u, 13u, 13u, 7u, 7u, 7u, 7u, 10u.
    static QList<int> columnWidths(int gridWidthTwips);
    // The cell rules: a date (empty for 0 or less, else short date and short time), a yes flag and a
    // backup status.
    static QString dateText(AutomationDate date);
    static QString yesText(bool value);
    static QString statusText(osBackupStatus status);

private:
    void buildDesign();
    void formLoad();
    bool queryUnload();
    void formUnload();

    // Texts, images, layout.
    void loadAll();
    void loadTexts();
    void loadGraphics();
    void layoutAll();
    void flexGrid();
    // Widens the columns that cannot show their texts whole, and the window with them.
    void fitColumns();
    QStringList widestTexts(qint32 flag) const;
    // Makes the window that much wider than its design, the grid, the frames and the banner
    // with it and the controls at their right ends moved along.
    void setExtraWidth(int twips);
    QString stringsText(const QString& key, const QString& defaultText) const;

    // Grid and displays.
    void populateAll();
    void populateFlexGrid(qint32 mask);
    // The columns of a row that read the store itself.
    static constexpr qint32 contentColumns = WatermarkColumn | ValidColumn | BackupColumn;
    // What a grid row has not read: the columns not known now (held, answered busy, or not reached
    // before the step ran out on a hold), and of those the ones answered busy.
    struct Unread
    {
        qint32 columns = 0;
        qint32 busy = 0;
    };
    // One step over the grid: the columns answered busy in it so far.
    struct Pass
    {
        qint32 busy = 0;
    };
    void populateRow(int row, qint32 columns, Pass& pass);
    // Whether grid row r's store file is there and may be written, so that a row not free is held
    // by another program.
    bool isHeldFile(int row) const;
    void populateLocation();
    // Ticks the stored policy's option; as a click (which stores it again) or quietly.
    void populatePolicy(bool asClick = true);
    void populateOthers();
    void showLocationPicture();

    // The tick and the modes.
    void onStatusTick();
    void setFormStatus();
    void applyLook(Mode mode);
    void setMode(Mode mode);
    int autoDelay() const;
    bool flagFilesToRelease() const;
    // The store files that the grid shows as not free although they are there (held by a session).
    QStringList heldStoreFiles() const;
    bool flagFilesToBackup() const;
    bool flagLater() const;
    bool flagBackupLocation() const;
    bool flagUnattended() const;
    void setFlagUnattended(bool value) const;
    void setLaterDisabled();
    void setLaterDefault();
    bool maySelfPress() const;

    // Actions.
    void cmdBackupClick();
    void doBackup();
    void startPendingRun();
    void postponeBy(qint64 seconds) const;
    // Closes the window after putting the next backup off; the close does not wait on the engine's
    // answer (it may have gone).
    void closePostponedBy(const std::function<qint64()>& seconds);
    qint32 delay() const;
    void closeOutlook();
    void onLaterTextChanged();
    void onLaterEdited();
    void onLaterUnitPicked(int index);
    // Status events one at a time, in their order, also those served inside a handler's calls.
    void onStatus(SBBackupEvent event, const QString& description, bool& cancel);
    void handleStatus(SBBackupEvent event, const QString& description, bool& cancel);
    // Whether grid row r has its period, and records that period's backup as made now; a record
    // the engine did not take (it has gone) is kept for the next opening.
    bool hasPeriod(int row) const;
    void recordBackup(int row);
    // Records each copy kept from a run whose engine went before it took the record, in the
    // periods of the engine now served; a copy whose store has no period any more is logged.
    void recordKeptCopies();
    // How a run that a close cancelled has ended: its last event came (or the server said so), its
    // engine left the bus, or an opening stopped waiting for it.
    enum class DrainEnd { Ended, EngineGone, NotAwaited };
    // The cancelled run has ended: its files whose outcome was not heard are settled as the server
    // tells (without an engine, each is listed as not copied), the server goes, the engine is no
    // longer frozen and the run's problems show.
    void endDrain(DrainEnd how = DrainEnd::Ended);
    // The engine has gone: each file of the run whose copy it had not confirmed shows why, and is
    // listed and logged.
    void failFilesWithoutEngine();
    // Whether the window shows a run whose copy has been started.
    bool runShown() const;
    // The copy server dropped this window's connection (the panel fell too far behind its events)
    // and it was advised again: the events missed meanwhile may have held the run's end, which the
    // server tells (whether its run is under way), whatever its queue still holds.
    void onServerReadvised();
    // After missed events: ends the run shown, or the drain, once the server says its run has ended,
    // unless its last event, heard during the ask, has ended it already.
    void endRunIfServerEnded();
    // What the server keeps of its last run: each file's outcome (none when it could not be read)
    // and whether every file was copied.
    struct ServerRunEnd
    {
        std::optional<QList<BackupFileOutcome>> outcomes;
        bool succeeded = false;
    };
    ServerRunEnd readRunEnd() const;
    // Settles each file of the run whose own outcome was not heard, as the outcomes tell.
    void settleUnheardFiles(const std::optional<QList<BackupFileOutcome>>& outcomes, bool cancelled);
    // The run has ended (its last event came, told, or the server said so after missed events,
    // BEStart): each file whose own outcome was not heard takes the one the server keeps, and the
    // run ends as cancelled when the server stopped it on a cancel, else as complete.
    void endRunAsServerTells(SBBackupEvent told);
    // Shows a file whose own outcome was missed as the server gives it (none: a cancelled run never
    // reached it, or the server could not be read).
    void settleMissedFile(const QString& file, const BackupFileOutcome* outcome, bool cancelled, bool outcomesRead);
    // A cancelled run's end: the window decides its mode afresh.
    void endCancelledRun();
    // The end of a complete run; copied: every queued file was copied.
    void endRun(bool copied);
    // What the window does once a run has ended: closes itself in unattended operation, else shows
    // the problems and decides its mode afresh.
    void afterRun(bool copied, bool unattended);
    // Watches the engine of the opening's copy server, which the window works with until its
    // next opening (a run that a close cancelled drains there).
    void watchEngine();
    void onClientGone(const QString& client);
    // Whether that engine has left the bus (asked of the bus, since a call that failed as the
    // engine ended may come before the news of its end).
    bool engineGone() const;
    // Runs a step that calls the engine; false when it failed. The failure is logged, unless the
    // engine has left the bus: then it failed for that alone, which the window tells as it hears it.
    template <typename F> bool runOnEngine(QAnyStringView routine, QString& failure, F&& body) const;
    template <typename F> bool runOnEngine(QAnyStringView routine, F&& body) const;
    // The engine left the bus during the run (also one whose start waited): the copy has gone
    // with it, and the run ends as failed.
    void endRunWithoutEngine();
    // Without its engine the window offers nothing: its tick stops, no store reads as free and the
    // button is off.
    void standWithoutEngine();
    // Runs work on the engine the panel holds, or, when the window's engine has gone, on the one
    // it attaches to next.
    void whenEngineBack(std::function<void()> work);
    // Whether the engine the panel holds is the one the window froze at its opening.
    bool holdsOpeningEngine() const;
    // A file the run did not copy: listed among the problems, and written to the error log with its
    // reason, which outlasts the problems window (it goes when the panel ends).
    void addProblem(QAnyStringView routine, const QString& file, const QString& reason);
    void showProblems();
    // The problems left once the window has closed, in a window that waits for nobody; added below
    // those it shows of the same run.
    void showProblemsWithoutWaiting();
    // The engine's periods are no longer those the grid lists (the configuration was cleared or
    // loaded again meanwhile): every reference the window holds would ask a period that is gone.
    bool storesChanged() const;
    void readStoresAgain();
    // Unattended, the close-Outlook action has run and a store file is still held by another
    // program: nobody can free it, so the backup is put off by the backup interval, each held file
    // logged, and the window closes.
    void putOffHeldStores();
    void releaseServer();
    // Waits for the end of a run that a close cancelled; the engine leaving the bus ends it too, and
    // so does the bound: the old run then ends on its own, its cancel asked for.
    void waitForDrainedRun();

    // Settings.
    void changePolicy();
    void cmdChangeClick();
    void onUnattendedToggled(bool checked);

    HistoryRef history() const;

    PanelContext& m_context;

    // Kept across openings.
    ConfigEntryRef m_strings;
    BackupServerRef m_server;
    BackupServerEvents m_serverEvents;
    QIcon m_cross;
    QIcon m_tick;
    QString m_laterCount;
    QString m_laterUnit;
    bool m_backupRunning = false;
    bool m_cancelBackup = false;
    bool m_buttonPressed = false;
    qint16 m_countdown = 0;
    Mode m_mode = Mode::Neutral;

    // The opening's own state.
    bool m_loaded = false;
    bool m_startPending = false;
    bool m_runFailed = false;
    // Counts the runs started, so that an ask of the server knows the run it asked about.
    quint64 m_run = 0;
    // One line per file that failed or was refused in the run: its name and the reason.
    QStringList m_problems;
    // The unique bus names of the engine the panel held at the opening (which the window froze)
    // and of the engine its copy server lives in, this one empty once it has left the bus; and the
    // run's files that the server has neither copied nor reported failed yet.
    QString m_openedOn;
    QString m_engineProcess;
    QStringList m_runFiles;
    // A run's end is in hand: the engine leaving meanwhile is found there.
    bool m_runEnding = false;
    // The problems shown after the window has closed: the run they belong to, and all of that
    // run's problems shown so far.
    std::unique_ptr<BackupProblemsForm> m_problemsWindow;
    quint64 m_problemsWindowRun = 0;
    QStringList m_problemsShown;
    // Copies made whose record the engine did not take (it had gone): the store file and when it
    // was copied.
    struct KeptCopy
    {
        QString file;
        AutomationDate when;
    };
    QList<KeptCopy> m_keptCopies;
    bool m_selfPressHeld = false;
    bool m_draining = false;
    // Events of the run in hand were missed (the server dropped the connection): the run's end is
    // asked of the server on each tick until it has come.
    bool m_eventsMissed = false;
    // While a cancelled run drains, asks the server each second whether it has ended, so that an end
    // whose event was missed holds nothing.
    QPointer<QTimer> m_drainCheck;
    // The Status events served while a handler of this window ran, not yet handled.
    struct NestedStatus
    {
        SBBackupEvent event;
        QString description;
    };
    QList<NestedStatus> m_nestedStatus;
    bool m_inStatus = false;
    // Ends the wait of an opening for a cancelled run's end, while one waits.
    std::function<void()> m_drained;
    int m_outlookCloses = 0;
    // Per data row (index r - 1): the period, read when the grid is built; its store file is the
    // progress column's.
    QList<PeriodRef> m_periods;
    // Per data row, what it has not read yet; read again at each refresh.
    QHash<int, Unread> m_unread;
    std::unique_ptr<BackupProgressColumn> m_progress;

    QPointer<QTimer> m_statusTimer;
    QPointer<QFrame> m_banner;
    QPointer<QLabel> m_descriptiveTitle;
    QPointer<QLabel> m_image;
    QPointer<QGroupBox> m_location;
    QPointer<QLabel> m_path;
    QPointer<QLabel> m_storeAvailable;
    QPointer<QLabel> m_storeAvailablePicture;
    QPointer<QPushButton> m_change;
    QPointer<QGroupBox> m_policy;
    QPointer<QRadioButton> m_policyAll;
    QPointer<QRadioButton> m_policyCheckStore;
    QPointer<QRadioButton> m_policyCheckHistory;
    QPointer<Grid> m_grid;
    QPointer<QLabel> m_tryLaterIn;
    QPointer<UpDownTextBox> m_laterText;
    QPointer<QComboBox> m_laterUnits;
    QPointer<QCheckBox> m_unattended;
    QPointer<QLabel> m_countdownLabel;
    QPointer<QPushButton> m_backup;
    int m_extraWidth = 0;
};

} // namespace qv
