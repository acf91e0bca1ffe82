#include "controlpanel/backup/BackupManagerForm.h"

#include "archiveutils/ArchiveUtils.h"
#include "controlpanel/backup/BackupProblemsForm.h"
#include "controlpanel/backup/BackupSelection.h"
#include "controlpanel/backup/ProgressBarDelegate.h"
#include "controlpanel/shell/BusyAnswer.h"
#include "controlpanel/shell/BusyTold.h"
#include "controlpanel/shell/MailClientWait.h"
#include "controlpanel/shell/FolderChoice.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PanelUtils.h"
#include "controlpanel/shell/PanelWait.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/MonitorRef.h"
#include "interfaces/StowletRef.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/RemoteObject.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/CaptionFrame.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/desktop/UpDownTextBox.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Inspector.h"
#include "platform/outlook/Inspectors.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"
#include "platform/runtime/NumberText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace qv {

namespace {

    const ErrorTrap s_trap(PopupWindow::component, BackupManagerForm::module);

    constexpr int s_clientWidth = 10215;
    constexpr int s_clientHeight = 6720;
    constexpr int s_tickInterval = 1000;
    // How long a new opening waits at most for the end of a run that a close cancelled.
    constexpr int s_drainWaitBound = 60000;

    const QString s_stringType = QStringLiteral("String");

    struct ColumnDesign
    {
        qint32 flag;
        const char* heading;
        const char* toolTip;
    };

    // In table order: the flags 1, 2, 8, 16, 32, 64, 128, 256, 512.
    const ColumnDesign s_columns[] = {
        { BackupManagerForm::PeriodStoreColumn, "Period Store", "Root Outlook Folder Name of Period Store" },
        { BackupManagerForm::RecordedColumn, "Recorded", "Last recorded backup" },
        { BackupManagerForm::LocatedColumn, "Located", "Date of last backup file found in backup location" },
        { BackupManagerForm::WatermarkColumn, "Watermark", "Date of most recent Item in Period Store" },
        { BackupManagerForm::FreeColumn, "Free", "Test that Period Store file has not been locked by Outlook" },
        { BackupManagerForm::ValidColumn, "Valid", "Test that file can be read by Outlook" },
        { BackupManagerForm::SizeColumn, "Size", "Size of Period Store to be backed up" },
        { BackupManagerForm::BackupColumn, "Backup", "Requirement for backup based on selected Policy" },
        { BackupManagerForm::ProgressColumn, "Progress", "Period Store Backup Progress" },
    };

    struct ModeLook
    {
        BackupManagerForm::Mode mode;
        const char* tipKey;
        const char* captionKey;
        const char* caption;
    };

    const ModeLook s_looks[] = {
        { BackupManagerForm::Mode::BackupNow, "cmdBackup-NowTip", "cmdBackup-Now", "Backup Now" },
        { BackupManagerForm::Mode::Later, "cmdBackup-LaterTip", "cmdBackup-Later", "Try Again Later" },
        { BackupManagerForm::Mode::CloseOutlook, "cmdBackup-CloseOutlookTip", "cmdBackup-CloseOutlook",
            "Save && Close Outlook" },
        { BackupManagerForm::Mode::Running, "cmdBackup-CancelTip", "cmdBackup-Cancel", "Cancel Backup" },
        { BackupManagerForm::Mode::NothingToDo, "cmdBackup-NothingToDoTip", "cmdBackup-NothingToDo", "Close" },
    };

    const char* const s_laterUnits[] = { "Backup Now", "Minute", "Hour", "Day" };

    // Texts of this window beyond its controls' captions, created with these defaults when missing.
    const QString s_closeWarningKey = QStringLiteral("CloseWarning");
    const QString s_closeWarning = QStringLiteral(
        "Closing the Backup Manager while it is running may result in backed up stored being left corrupt");
    const QString s_configNotCopiedKey = QStringLiteral("NotCopied-Configuration");
    const QString s_configNotCopied = QStringLiteral("Configuration: Not copied; the error log says why");
    const QString s_engineEndedKey = QStringLiteral("NotCopied-EngineEnded");
    const QString s_engineEnded = QStringLiteral("Not copied: the engine ended during the backup");
    const QString s_missedReportKey = QStringLiteral("NotConfirmed-MissedReport");
    const QString s_missedReport = QStringLiteral("Not confirmed: the report of this copy was missed");
    const QString s_heldKey = QStringLiteral("NotCopied-Held");
    const QString s_held = QStringLiteral("Not copied: the store file is held by another program");
    const QString s_notStartedKey = QStringLiteral("NotStarted");
    const QString s_notStarted = QStringLiteral("Backup: Not started; ");
    const QString s_runEngineEndedKey = QStringLiteral("NotCompleted-EngineEnded");
    const QString s_runEngineEnded = QStringLiteral("Backup: Not completed; the engine ended during the backup");
    const QString s_laterCountKey = QStringLiteral("MsgLaterCount");
    const QString s_laterCountMessage
        = QStringLiteral("The number of units to wait must be a whole number from 1 upward.");

    struct Refusal
    {
        SBBackupError error;
        const char* key;
        const char* text;
    };
    const Refusal s_refusals[] = {
        { SBBackupError::BENoSourceFile, "Refused-NoSourceFile", "Not copied: the store file is missing" },
        { SBBackupError::BECantReadSourceFile, "Refused-CantReadSourceFile",
            "Not copied: the store file cannot be read" },
        { SBBackupError::BECantAccessBackupFolder, "Refused-CantAccessBackupFolder",
            "Not copied: the backup folder cannot be reached" },
        { SBBackupError::BECantOverwriteDestinationFolder, "Refused-BackupIsStore",
            "Not copied: the backup folder is the store's own folder" },
    };

    QString fixed(const char* text)
    {
        return QString::fromLatin1(text);
    }

    // A Later count as the user may give it: a whole number from 1 upward, blanks around it allowed.
    bool isLaterCount(const QString& text)
    {
        static const QRegularExpression wholeNumber(QStringLiteral("^\\s*\\d{1,5}\\s*$"));
        return wholeNumber.match(text).hasMatch() && text.trimmed().toInt() >= 1;
    }

    void setCaption(QWidget* control, const QString& text)
    {
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(text);
        else if (auto* frame = qobject_cast<QGroupBox*>(control))
            frame->setTitle(text);
    }

    QString captionOf(const QWidget* control)
    {
        if (auto* label = qobject_cast<const QLabel*>(control))
            return label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(control))
            return button->text();
        if (auto* frame = qobject_cast<const QGroupBox*>(control))
            return frame->title();
        return {};
    }

} // namespace

BackupManagerForm::BackupManagerForm(PanelContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(module);
    // The rule for the panel's waits follows every call from here on.
    PanelWait::instance();
    buildDesign();
}

BackupManagerForm::~BackupManagerForm()
{
    m_serverEvents.disconnect();
}

template <typename F> bool BackupManagerForm::runOnEngine(QAnyStringView routine, QString& failure, F&& body) const
{
    try {
        body();
        return true;
    } catch (const std::exception& thrown) {
        failure = AutomationError::fromFailure(thrown).description();
        // A call that met the engine's end failed for that alone: the window tells of the end as it
        // hears of it, and nothing of the engine gone is read again.
        if (!engineGone())
            s_trap.logFailure(routine, thrown);
    }
    return false;
}

template <typename F> bool BackupManagerForm::runOnEngine(QAnyStringView routine, F&& body) const
{
    QString failure;
    return runOnEngine(routine, failure, std::forward<F>(body));
}

// ---- Design

void BackupManagerForm::buildDesign()
{
    setWindowTitle(title);
    const TwipsLayout layout(this);
    layout.resizeClient(this, s_clientWidth, s_clientHeight);

    m_banner = new QFrame(this);
    m_banner->setObjectName(QStringLiteral("picBanner"));
    m_banner->setAutoFillBackground(true);
    QPalette banner = m_banner->palette();
    banner.setColor(QPalette::Window, Qt::white);
    m_banner->setPalette(banner);
    layout.place(m_banner, 0, 0, 10215, 975);
    m_descriptiveTitle = new QLabel(fixed("Backup Period Stores to a network location or removeable media"), m_banner);
    m_descriptiveTitle->setObjectName(QStringLiteral("lblDescriptiveTitle"));
    QFont bold = m_descriptiveTitle->font();
    bold.setBold(true);
    m_descriptiveTitle->setFont(bold);
    m_descriptiveTitle->setWordWrap(true);
    layout.place(m_descriptiveTitle, 330, 240, 4815, 375);
    m_image = new QLabel(m_banner);
    m_image->setObjectName(QStringLiteral("Image1"));
    layout.place(m_image, 6000, 0, 4500, 1650);

    m_location = new CaptionFrame(fixed("Backup Store Location"), this);
    m_location->setObjectName(QStringLiteral("fraLocation"));
    layout.place(m_location, 120, 1080, 9975, 700);
    // The availability label is wider than the design's 2070 twips, which cut its text at the
    // usual font; the path ends before it rather than under it.
    m_path = new QLabel(QStringLiteral("Label2"), m_location);
    m_path->setObjectName(QStringLiteral("lblPath"));
    layout.place(m_path, 150, 300, 5100, 315);
    m_storeAvailable = new QLabel(fixed("Backup Location Available"), m_location);
    m_storeAvailable->setObjectName(QStringLiteral("lblStoreAvailable"));
    m_storeAvailable->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout.place(m_storeAvailable, 5280, 300, 2610, 315);
    m_storeAvailablePicture = new QLabel(m_location);
    m_storeAvailablePicture->setObjectName(QStringLiteral("picStoreAvailable"));
    m_storeAvailablePicture->setAlignment(Qt::AlignCenter);
    layout.place(m_storeAvailablePicture, 7920, 240, 315, 315);
    m_change = new QPushButton(fixed("Change"), m_location);
    m_change->setObjectName(QStringLiteral("cmdChange"));
    m_change->setAutoDefault(false);
    layout.place(m_change, 8400, 240, 1380, 315);

    m_policy = new CaptionFrame(fixed("Backup Policy"), this);
    m_policy->setObjectName(QStringLiteral("fraPolicy"));
    m_policy->setToolTip(fixed("Select policy to to determine if a Period Store should be backed up"));
    layout.place(m_policy, 120, 1920, 9975, 1455);
    m_policyAll = new QRadioButton(fixed("Backup all Period Store files"), m_policy);
    m_policyAll->setObjectName(QStringLiteral("optPolicyAll"));
    m_policyAll->setToolTip(fixed("Always backup all Period Stores"));
    layout.place(m_policyAll, 120, 240, 4815, 555);
    // The two longer options take the frame's width: the design's cut their texts.
    m_policyCheckStore
        = new QRadioButton(fixed("Backup only out of date Period Stores based on Store Location"), m_policy);
    m_policyCheckStore->setObjectName(QStringLiteral("optPolicyCheckStore"));
    m_policyCheckStore->setToolTip(fixed("For Network - Reference Period Stores in Backup Store Location to determine "
                                         "if a Store requires backup"));
    layout.place(m_policyCheckStore, 120, 720, 9735, 255);
    m_policyCheckHistory
        = new QRadioButton(fixed("Backup only Period Stores updated since last recorded backup"), m_policy);
    m_policyCheckHistory->setObjectName(QStringLiteral("optPolicyCheckHistory"));
    m_policyCheckHistory->setToolTip(fixed("For Rermoveable Media - Reference the date and time stamp of last backup "
                                           "to determine if a Store requires backup"));
    layout.place(m_policyCheckHistory, 120, 1080, 9735, 255);

    m_grid = new Grid(this);
    m_grid->setObjectName(QStringLiteral("fgcPeriods"));
    m_grid->setHeadingRow(true);
    m_grid->setItemDelegateForColumn(FlexColumn(ProgressColumn), new ProgressBarDelegate(m_grid));
    m_progress = std::make_unique<BackupProgressColumn>(m_grid, FlexColumn(ProgressColumn));
    layout.place(m_grid, 120, 3600, 9975, 1995);

    // Wider than the design's 855 twips, which cut the text, so the number box moves right; the
    // unattended box is wider for the same reason, and the countdown moves along and reaches
    // the right margin, so that "Countdown Seconds" and its number show whole.
    m_tryLaterIn = new QLabel(fixed("Try later in"), this);
    m_tryLaterIn->setObjectName(QStringLiteral("lblTryLaterIn"));
    layout.place(m_tryLaterIn, 120, 5805, 1170, 315);
    // The count box and its up-down arrows (updLater) are one control.
    m_laterText = new UpDownTextBox(this);
    m_laterText->setObjectName(QStringLiteral("txtLater"));
    m_laterText->setRange(1, 999);
    layout.place(m_laterText, 1320, 5760, 375 + 255 + 1, 315);
    m_laterUnits = new QComboBox(this);
    m_laterUnits->setObjectName(QStringLiteral("cboLater"));
    m_laterUnits->setEditable(true);
    m_laterUnits->setInsertPolicy(QComboBox::NoInsert);
    layout.place(m_laterUnits, 2040, 5760, 1575, 315);
    m_unattended = new QCheckBox(fixed("Enable unattended opperation"), this);
    m_unattended->setObjectName(QStringLiteral("chkUnattendedOpperation"));
    m_unattended->setToolTip(fixed("If backup can proceed it will start automatically after a short delay period"));
    layout.place(m_unattended, 3960, 5790, 3300, 255);
    m_countdownLabel = new QLabel(fixed("Countdown Seconds"), this);
    m_countdownLabel->setObjectName(QStringLiteral("lblCountdown"));
    layout.place(m_countdownLabel, 7320, 5805, 2775, 255);
    m_backup = new QPushButton(this);
    m_backup->setObjectName(QStringLiteral("cmdBackup"));
    m_backup->setAutoDefault(false);
    layout.place(m_backup, 7800, 6240, 2295, 350);

    m_drainCheck = new QTimer(this);
    m_drainCheck->setInterval(s_tickInterval);
    connect(m_drainCheck, &QTimer::timeout, this, &BackupManagerForm::endRunIfServerEnded);
    m_statusTimer = new QTimer(this);
    m_statusTimer->setObjectName(QStringLiteral("tmrStatus"));
    m_statusTimer->setInterval(s_tickInterval);

    connect(m_statusTimer, &QTimer::timeout, this, &BackupManagerForm::onStatusTick);
    connect(m_backup, &QPushButton::clicked, this, &BackupManagerForm::cmdBackupClick);
    connect(m_change, &QPushButton::clicked, this, &BackupManagerForm::cmdChangeClick);
    for (QRadioButton* option : { m_policyAll.data(), m_policyCheckStore.data(), m_policyCheckHistory.data() }) {
        // A tick set by code counts as a click, as the loader relies on.
        connect(option, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                changePolicy();
        });
    }
    connect(m_unattended, &QCheckBox::toggled, this, &BackupManagerForm::onUnattendedToggled);
    connect(m_laterText, &UpDownTextBox::textChanged, this, &BackupManagerForm::onLaterTextChanged);
    connect(m_laterText, &UpDownTextBox::editingFinished, this, &BackupManagerForm::onLaterEdited);
    connect(m_laterUnits, &QComboBox::activated, this, &BackupManagerForm::onLaterUnitPicked);
}

// ---- Life cycle

void BackupManagerForm::showModal()
{
    if (m_loaded)
        return;
    if (m_draining)
        waitForDrainedRun();
    formLoad();
    ModalDialog::exec(*this);
    // Problems of a run that the window did not show before it closed (an unattended run closes it
    // at its end) show now, the engine no longer frozen.
    showProblemsWithoutWaiting();
}

void BackupManagerForm::unload()
{
    if (m_loaded)
        done(QDialog::Rejected);
    // The panel is ending: no problems dialog comes up after the window, and one shown goes; the
    // periods listed are let go of before the engine, and the text section before the panel's stop
    // is noted. Closed, the window reads them no more; the next opening takes them anew.
    m_problems.clear();
    if (m_problemsWindow)
        m_problemsWindow->close();
    m_periods.clear();
    m_strings = {};
}

void BackupManagerForm::formLoad()
{
    m_loaded = true;
    m_buttonPressed = false;
    // Every opening starts with no run of its own; a run that a close left to end on its own is
    // let go (this opening freezes the engine anew).
    m_backupRunning = false;
    m_startPending = false;
    m_draining = false;
    m_drainCheck->stop();
    m_eventsMissed = false;
    m_runFailed = false;
    m_selfPressHeld = false;
    m_runEnding = false;
    m_outlookCloses = 0;
    m_openedOn.clear();
    m_engineProcess.clear();
    s_trap.run("Form_Load", [this] {
        m_context.engine().SetFreeze(true);
        recordKeptCopies();
        m_strings = m_context.config().Entry(sectionKey, true);
        m_server = BackupServerRef::create();
        m_serverEvents.onStatus = [this](SBBackupEvent event, const QString& description, bool& cancel) {
            onStatus(event, description, cancel);
        };
        m_serverEvents.onReadvised = [this] { onServerReadvised(); };
        m_serverEvents.connect(m_server);
        watchEngine();
        loadAll();
        layoutAll();
        populateAll();
        m_statusTimer->start();
        m_countdown = qint16(autoDelay());
        setMode(Mode::Neutral);
    });
}

void BackupManagerForm::done(int result)
{
    if (!m_loaded) {
        QDialog::done(result);
        return;
    }
    if (!queryUnload())
        return;
    // The window may have closed while the question was open (an unattended run that ended then):
    // its unload steps have run.
    if (!m_loaded)
        return;
    formUnload();
    m_loaded = false;
    QDialog::done(result);
}

bool BackupManagerForm::queryUnload()
{
    bool close = true;
    s_trap.run("Form_QueryUnload", [&] {
        if (!m_backupRunning)
            return;
        const QString warning = stringsText(s_closeWarningKey, s_closeWarning);
        close = MessageBox::show(
                    warning, MessageBox::Buttons::OkCancel, {}, MessageBox::Icon::None, MessageBox::Button::Ok, this)
            == MessageBox::Button::Ok;
        // The copy went on while the question was open: what the close leaves behind is decided
        // now. A run that has ended meanwhile leaves nothing to wait for.
        if (!close || !m_loaded || !m_backupRunning)
            return;
        // The copy is cancelled at its next event; until the server reports the end of the run the
        // engine stays frozen and the server held.
        m_cancelBackup = true;
        if (m_startPending) {
            m_startPending = false;
            m_backupRunning = false;
        } else {
            m_draining = true;
        }
    });
    return close;
}

void BackupManagerForm::formUnload()
{
    // Each step goes on after a failed one, so that the engine is never left frozen by one.
    ContinuingTrap trap = s_trap.steps(QStringLiteral("Form_Unload"));
    // Without its engine, the window's due backup is put off on the engine held next; the freeze
    // went with the engine.
    const bool engineGone = this->engineGone();
    if (!m_buttonPressed) {
        whenEngineBack([this] {
            s_trap.run("Form_Unload", [this] {
                if (history().BackupDue())
                    postponeBy(closePostponement);
            });
        });
    }
    m_statusTimer->stop();
    if (m_draining) {
        m_drainCheck->start();
        return;
    }
    trap.step([this] { releaseServer(); });
    if (!engineGone && holdsOpeningEngine())
        trap.step([this] { m_context.engine().SetFreeze(false); });
}

void BackupManagerForm::whenEngineBack(std::function<void()> work)
{
    m_context.whenEngineHeld(this, std::move(work), engineGone() ? m_openedOn : QString());
}

bool BackupManagerForm::holdsOpeningEngine() const
{
    const std::shared_ptr<RemoteObject>& remote = m_context.engine().handle().remote();
    return remote && remote->owner() == m_openedOn;
}

void BackupManagerForm::releaseServer()
{
    m_server = {};
    // The connection may be in hand (a Status event closing the window): let go of it once that has
    // returned, unless a new opening has connected it to its own server meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (m_server.isNull())
            m_serverEvents.disconnect();
    });
}

void BackupManagerForm::waitForDrainedRun()
{
    // The cancel reaches the old server only through its own connection, and the engine stays
    // frozen for it: the new opening connects a server of its own only after that run's last event.
    const std::shared_ptr<RemoteObject>& remote = m_server.handle().remote();
    PanelWait::Loop wait(remote ? remote->owner() : QString());
    m_drained = [&wait] { wait.finish(); };
    const auto done = qScopeGuard([this] { m_drained = nullptr; });
    QTimer bound;
    bound.setSingleShot(true);
    bool timedOut = false;
    connect(&bound, &QTimer::timeout, this, [&wait, &timedOut] {
        timedOut = true;
        wait.finish(false);
    });
    bound.start(s_drainWaitBound);
    if (wait.exec() || !m_draining)
        return;
    // The engine has gone, and its copy with it; or the run has not ended within the bound: it ends
    // on its own, its cancel asked for, and this opening's server takes the place of its server.
    // What it did is settled first, as far as it is known: each copy confirmed is recorded, and each
    // file whose copy was not is listed and logged.
    endDrain(timedOut ? DrainEnd::NotAwaited : DrainEnd::EngineGone);
}

HistoryRef BackupManagerForm::history() const
{
    return m_context.engine().History();
}

// ---- Texts, images, layout

QString BackupManagerForm::stringsText(const QString& key, const QString& defaultText) const
{
    return m_strings.Entry(key, true, s_stringType, defaultText).GetContent().toString();
}

void BackupManagerForm::loadAll()
{
    loadTexts();
    loadGraphics();
}

void BackupManagerForm::loadTexts()
{
    s_trap.run("LoadTexts", [this] {
        // Each control's caption, then its tool tip, with the design text as default.
        QWidget* const captioned[] = { m_descriptiveTitle, m_tryLaterIn, m_location, m_change, m_policy, m_policyAll,
            m_policyCheckStore, m_policyCheckHistory, m_storeAvailable, m_unattended, m_countdownLabel };
        for (QWidget* control : captioned) {
            const QString name = control->objectName();
            setCaption(control, stringsText(name, captionOf(control)));
            control->setToolTip(stringsText(name + QStringLiteral("-Tip"), control->toolTip()));
        }
        m_backup->setToolTip(stringsText(QStringLiteral("cmdBackup-Tip"), m_backup->toolTip()));
        m_laterUnits->setToolTip(stringsText(QStringLiteral("cboLater-Tip"), m_laterUnits->toolTip()));

        const QString listKey = QStringLiteral("cboLater");
        if (m_strings.Entry(listKey).isNull()) {
            const ConfigEntryRef list = m_strings.Entry(listKey, true);
            int position = 0;
            for (const char* unit : s_laterUnits)
                list.Entry(QString::number(++position), true, s_stringType, fixed(unit));
        }
        m_laterCount = m_strings.Entry(QStringLiteral("txtLater"), true, QStringLiteral("Integer"), qint16(10))
                           .GetContent()
                           .toString();
        m_laterUnit = m_strings.GetContent(QStringLiteral("cboLater.1")).toString();
        const QSignalBlocker blocker(m_laterUnits);
        m_laterUnits->clear();
        for (const ConfigEntryRef& unit : m_strings.Entry(listKey).ConfigEntries())
            m_laterUnits->addItem(unit.GetContent().toString());
    });
}

void BackupManagerForm::loadGraphics()
{
    s_trap.run("LoadGraphics", [this] {
        const auto load = [](const QString& name) {
            const QString path = QDir(AppFolders::programFolder()).filePath(name);
            if (!QFileInfo(path).isFile())
                throw AutomationError(53, QStringLiteral("File not found: ") + path);
            return QIcon(path);
        };
        m_cross = QIcon();
        m_tick = QIcon();
        m_cross = load(QStringLiteral("cross.ico"));
        m_tick = load(QStringLiteral("tick.ico"));
    });
    showLocationPicture();
}

void BackupManagerForm::showLocationPicture()
{
    // Shown on every path to it; the tick only when the backup folder exists.
    const bool available = s_trap.value("PopulateLocation", false, [this] { return flagBackupLocation(); });
    const QIcon& icon = available ? m_tick : m_cross;
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    m_storeAvailablePicture->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(side, side));
}

void BackupManagerForm::layoutAll()
{
    flexGrid();
}

QList<int> BackupManagerForm::columnWidths(int gridWidthTwips)
{
    const int unit = int(std::nearbyint(double(gridWidthTwips) / columnCount / 10.0));
    return { 13 * unit - 60, 13 * unit, 13 * unit, 13 * unit, 7 * unit, 7 * unit, 7 * unit, 7 * unit, 10 * unit };
}

int BackupManagerForm::FlexColumn(qint32 flag)
{
    switch (flag) {
    case PeriodStoreColumn:
        return 0;
    case RecordedColumn:
        return 1;
    case LocatedColumn:
        return 2;
    case WatermarkColumn:
        return 3;
    case FreeColumn:
        return 4;
    case ValidColumn:
        return 5;
    case SizeColumn:
        return 6;
    case BackupColumn:
        return 7;
    case ProgressColumn:
        return 8;
    default:
        return 0;
    }
}

void BackupManagerForm::flexGrid()
{
    s_trap.run("FlexGrid", [this] {
        setExtraWidth(0);
        m_periods.clear();
        m_unread.clear();
        m_progress->setFiles({});
        m_grid->clearTexts();
        const ConfigEntryRef headings = m_strings.Entry(QStringLiteral("fgcPeriods"), true);
        m_grid->setColumns(columnCount);
        m_periods = history().Periods().Items();
        QStringList files;
        for (const PeriodRef& period : std::as_const(m_periods))
            files.append(period.FullFileName());
        m_progress->setFiles(files);
        m_grid->setRows(int(m_periods.size()) + 1);
        const QList<int> widths = columnWidths(m_grid->widthTwips());
        for (const ColumnDesign& column : s_columns) {
            const int index = FlexColumn(column.flag);
            const ConfigEntryRef heading
                = headings.Entry(QStringLiteral("Heading%1").arg(index), true, s_stringType, fixed(column.heading));
            m_grid->setText(0, index, heading.GetContent().toString());
            m_grid->setColumnWidthTwips(index, widths.at(index));
            m_grid->setColumnToolTip(index, fixed(column.toolTip));
        }
        fitColumns();
    });
}

void BackupManagerForm::fitColumns()
{
    int total = 0;
    for (const ColumnDesign& column : s_columns) {
        const int index = FlexColumn(column.flag);
        const int fitting = m_grid->fittingWidthTwips(index, widestTexts(column.flag));
        m_grid->setColumnWidthTwips(index, std::max(m_grid->columnWidthTwips(index), fitting));
        total += m_grid->columnWidthTwips(index);
    }
    setExtraWidth(std::max(0, total - m_grid->innerWidthTwips()));
}

QStringList BackupManagerForm::widestTexts(qint32 flag) const
{
    QStringList texts;
    switch (flag) {
    case PeriodStoreColumn:
        texts.append(BusyAnswer::shortText());
        for (int row = 1; row < m_grid->rows(); ++row)
            texts.append(m_grid->text(row, FlexColumn(flag)));
        break;
    case RecordedColumn:
    case LocatedColumn:
    case WatermarkColumn: {
        // Any date may show: the 28th of every month at 22:58 gives the widest the user's formats
        // write (two-digit day and hour, each month's name).
        const int year = AutomationDateTime::year(AutomationDateTime::today());
        for (int month = 1; month <= 12; ++month) {
            if (const auto date = AutomationDateTime::fromDate(QDate(year, month, 28), QTime(22, 58)))
                texts.append(dateText(*date));
        }
        break;
    }
    case FreeColumn:
    case ValidColumn:
        texts << yesText(true) << BusyAnswer::shortText();
        break;
    case SizeColumn:
        texts.append(BusyAnswer::shortText());
        for (int row = 1; row < m_grid->rows(); ++row)
            texts.append(m_grid->text(row, FlexColumn(flag)));
        break;
    case BackupColumn:
        texts << statusText(osBackupStatus::osNeedsBackup) << statusText(osBackupStatus::osNotPossible)
              << BusyAnswer::shortText();
        break;
    case ProgressColumn:
        // A failure's description shows whole in the problems dialog, not here.
        texts << BackupProgressColumn::startedText << QStringLiteral("100%") << BackupProgressColumn::completeText
              << BackupProgressColumn::cancelledText;
        break;
    default:
        break;
    }
    return texts;
}

void BackupManagerForm::setExtraWidth(int twips)
{
    const int change = twips - m_extraWidth;
    if (change == 0)
        return;
    m_extraWidth = twips;
    const TwipsLayout layout(this);
    layout.resizeClient(this, s_clientWidth + twips, s_clientHeight);
    for (QWidget* control : std::initializer_list<QWidget*> {
             m_banner, m_location, m_policy, m_policyCheckStore, m_policyCheckHistory, m_grid }) {
        const QRect place = layout.placeOf(control);
        layout.place(control, place.left(), place.top(), place.width() + change, place.height());
    }
    for (QWidget* control :
        std::initializer_list<QWidget*> { m_storeAvailable, m_storeAvailablePicture, m_change, m_backup }) {
        const QRect place = layout.placeOf(control);
        layout.place(control, place.left() + change, place.top(), place.width(), place.height());
    }
}

// ---- Grid and displays

QString BackupManagerForm::dateText(AutomationDate date)
{
    if (date.days <= 0)
        return {};
    return DatePattern::format(date, QStringLiteral("Short Date")) + QLatin1Char(' ')
        + DatePattern::format(date, QStringLiteral("Short Time"));
}

QString BackupManagerForm::yesText(bool value)
{
    return value ? QStringLiteral("Yes") : QString();
}

QString BackupManagerForm::statusText(osBackupStatus status)
{
    switch (status) {
    case osBackupStatus::osNeedsBackup:
        return QStringLiteral("Yes");
    case osBackupStatus::osNotPossible:
        return QStringLiteral("Error");
    default:
        return {};
    }
}

void BackupManagerForm::populateAll()
{
    populateFlexGrid(allColumns);
    populateLocation();
    populatePolicy();
    populateOthers();
}

void BackupManagerForm::populateFlexGrid(qint32 mask)
{
    s_trap.run("PopulateFlexGrid", [&] {
        // The whole grid is one step: its reads wait on other programs' holds half a second in all,
        // however many stores there are, and what is not read in it shows as busy until a later one.
        const MailClientWait step;
        Pass pass;
        // Cells never answered busy first, those answered busy before after them: a step that runs
        // out on a hold has read something new, so that every cell comes right while the hold lasts.
        for (const bool retry : { false, true }) {
            for (int row = 1; row <= m_periods.size(); ++row) {
                const Unread unread = m_unread.value(row);
                const qint32 columns = (mask | unread.columns) & (retry ? unread.busy : ~unread.busy);
                if (columns != 0)
                    populateRow(row, columns, pass);
            }
        }
        fitColumns();
    });
}

void BackupManagerForm::populateRow(int row, qint32 columns, Pass& pass)
{
    const PeriodRef& period = m_periods.at(row - 1);
    Unread unread;
    // A value the engine cannot read now shows as busy, never as a value, and is read again at the
    // next refresh. A column answered busy is not asked of the next rows in the same step: they
    // would wait on the same hold. Nor is anything asked once the step has run out on a hold.
    const auto read = [&](qint32 flag, auto&& text) -> QString {
        if (MailClientWait::spent()) {
            unread.columns |= flag;
            return BusyAnswer::shortText();
        }
        if (pass.busy & flag) {
            unread.columns |= flag;
            unread.busy |= flag;
            return BusyAnswer::shortText();
        }
        bool answered = false;
        const QString shown = BusyAnswer::textOr(
            [&] {
                QString made = text();
                answered = true;
                return made;
            },
            BusyAnswer::shortText());
        if (!answered) {
            pass.busy |= flag;
            unread.columns |= flag;
            unread.busy |= flag;
        }
        return shown;
    };
    // The store's contents are read only once it is known to be free of other programs: a held
    // store's reads would wait on that program (ten seconds each while it writes), and the engine
    // with them. Its cells are not known now.
    std::optional<bool> released;
    if (columns & (FreeColumn | contentColumns)) {
        columns |= FreeColumn;
        const QString shown = read(FreeColumn, [&] {
            released = period.SourceReleased();
            return yesText(*released);
        });
        const bool held = released && !*released && isHeldFile(row);
        m_grid->setText(row, FlexColumn(FreeColumn), held ? BusyAnswer::shortText() : shown);
        if (!released || held) {
            // Read once the store is known free: the cells say busy meanwhile.
            const qint32 unknown = columns & contentColumns;
            const qint32 notKnown = unknown | (held ? FreeColumn : 0);
            unread.columns |= notKnown;
            if (held || (unread.busy & FreeColumn))
                unread.busy |= notKnown;
            for (const ColumnDesign& column : s_columns) {
                if (unknown & column.flag)
                    m_grid->setText(row, FlexColumn(column.flag), BusyAnswer::shortText());
            }
            columns &= ~unknown;
        }
    }
    for (const ColumnDesign& column : s_columns) {
        if (!(columns & column.flag))
            continue;
        QString text;
        switch (column.flag) {
        case PeriodStoreColumn:
            text = read(column.flag, [&] { return period.FolderName(); });
            break;
        case RecordedColumn:
            text = read(column.flag, [&] { return dateText(period.BackupRecorded()); });
            break;
        case LocatedColumn:
            text = read(column.flag, [&] { return dateText(period.BackupLocated()); });
            break;
        case WatermarkColumn:
            text = read(column.flag, [&] { return dateText(period.Watermark()); });
            break;
        case ValidColumn:
            text = read(column.flag, [&] { return yesText(period.IntegrityCheck()); });
            break;
        case SizeColumn:
            text = read(column.flag, [&] { return PanelUtils::DisplayFileSizeText(period.FileSize()); });
            break;
        case BackupColumn:
            text = read(column.flag, [&] { return statusText(period.BackupStatus()); });
            break;
        default:
            // Free is written above; the Progress column by the copy's events only.
            continue;
        }
        m_grid->setText(row, FlexColumn(column.flag), text);
    }
    Unread& kept = m_unread[row];
    kept.columns = (kept.columns & ~columns) | unread.columns;
    kept.busy = (kept.busy & ~columns) | unread.busy;
    if (kept.columns == 0)
        m_unread.remove(row);
}

bool BackupManagerForm::isHeldFile(int row) const
{
    // A locked store file, not a missing or a read-only one: closing the mail client cannot bring
    // those back.
    const QStringList& files = m_progress->files();
    if (row < 1 || row > files.size())
        return false;
    const QFileInfo file(files.at(row - 1));
    return file.isFile() && file.isWritable();
}

void BackupManagerForm::populateLocation()
{
    s_trap.run("PopulateLocation", [this] { m_path->setText(history().BackupPath()); });
    showLocationPicture();
}

void BackupManagerForm::populatePolicy(bool asClick)
{
    s_trap.run("PopulatePolicy", [&] {
        std::vector<QSignalBlocker> quiet;
        quiet.reserve(3);
        if (!asClick) {
            for (QRadioButton* option : { m_policyAll.data(), m_policyCheckStore.data(), m_policyCheckHistory.data() })
                quiet.emplace_back(option);
        }
        // All three clear first, so that the stored policy's option changes and counts as a click.
        for (QRadioButton* option : { m_policyAll.data(), m_policyCheckStore.data(), m_policyCheckHistory.data() }) {
            const QSignalBlocker blocker(option);
            option->setAutoExclusive(false);
            option->setChecked(false);
            option->setAutoExclusive(true);
        }
        const osBackupPolicy policy = history().BackupPolicy();
        m_policyAll->setChecked(policy == osBackupPolicy::BPAlways);
        m_policyCheckStore->setChecked(policy != osBackupPolicy::BPAlways && policy != osBackupPolicy::BPCheckHistory);
        m_policyCheckHistory->setChecked(policy == osBackupPolicy::BPCheckHistory);
    });
}

void BackupManagerForm::populateOthers()
{
    s_trap.run("PopulateOthers", [this] { m_unattended->setChecked(flagUnattended()); });
}

// ---- The tick and the modes

void BackupManagerForm::onStatusTick()
{
    // Only while this window is what the panel waits in: a dialog of its own in front (the folder
    // picker, a question) or a call in hand stops the tick, and the countdown with it.
    if (!PanelWait::admits(this))
        return;
    if (m_eventsMissed) {
        endRunIfServerEnded();
        if (!m_loaded)
            return;
    }
    s_trap.run("tmrStatus_Timer", [this] { setFormStatus(); });
}

void BackupManagerForm::setFormStatus()
{
    s_trap.run("SetFormStatus", [this] {
        if (m_backupRunning && m_startPending)
            startPendingRun();
        if (m_backupRunning) {
            applyLook(Mode::Running);
            return;
        }
        if (storesChanged())
            readStoresAgain();
        populateFlexGrid(LocatedColumn | FreeColumn);
        if (flagLater())
            applyLook(Mode::Later);
        else if (flagFilesToBackup())
            applyLook(Mode::BackupNow);
        else if (!flagBackupLocation())
            applyLook(Mode::Later);
        else if (flagFilesToRelease())
            applyLook(Mode::CloseOutlook);
        else
            applyLook(Mode::NothingToDo);

        // The count stops at its lowest value rather than fail every tick from there on.
        const bool unattended = flagUnattended();
        if (unattended && m_countdown > std::numeric_limits<qint16>::min())
            --m_countdown;
        // "Try Again Later" without a chosen delay (the backup folder is missing) is pressed too:
        // nobody may be there to bring the folder back, and the engine waits meanwhile.
        const bool pressable = m_mode == Mode::CloseOutlook || m_mode == Mode::BackupNow || m_mode == Mode::NothingToDo
            || (m_mode == Mode::Later && !flagLater());
        if (unattended && m_countdown <= 0 && m_mode == Mode::CloseOutlook && m_outlookCloses > 0) {
            putOffHeldStores();
            return;
        }
        if (pressable && m_countdown <= 0 && maySelfPress()) {
            cmdBackupClick();
            if (!m_loaded)
                return;
        }
        m_countdownLabel->setText(m_strings.GetContent(QStringLiteral("lblCountdown")).toString() + QLatin1Char(' ')
            + QString::number(m_countdown));
    });
}

bool BackupManagerForm::storesChanged() const
{
    // The engine hands out each period as the same object for as long as it holds it.
    return s_trap.value("SetFormStatus", false, [this] {
        const QList<PeriodRef> periods = history().Periods().Items();
        return !std::ranges::equal(periods, m_periods,
            [](const PeriodRef& now, const PeriodRef& listed) { return now.handle().isSameObject(listed.handle()); });
    });
}

void BackupManagerForm::readStoresAgain()
{
    layoutAll();
    populateFlexGrid(allColumns);
    populateLocation();
}

void BackupManagerForm::putOffHeldStores()
{
    for (const QString& file : heldStoreFiles()) {
        s_trap.log("SetFormStatus",
            QStringLiteral("%1 is held by another program and was not backed up: the backup is put off by the "
                           "backup interval")
                .arg(QDir::toNativeSeparators(file)));
    }
    closePostponedBy([this] { return history().BackupSeconds(); });
}

bool BackupManagerForm::maySelfPress() const
{
    // The countdown presses in unattended operation only, whatever "AutoDelay" holds; not again
    // after a run that failed, and the close-Outlook action at most once per opening.
    if (m_selfPressHeld || !flagUnattended())
        return false;
    return !(m_mode == Mode::CloseOutlook && m_outlookCloses > 0);
}

void BackupManagerForm::applyLook(Mode mode)
{
    for (const ModeLook& look : s_looks) {
        if (look.mode != mode)
            continue;
        m_backup->setToolTip(stringsText(fixed(look.tipKey), m_backup->toolTip()));
        m_backup->setText(stringsText(fixed(look.captionKey), fixed(look.caption)));
        if (mode == Mode::Later)
            setLaterDefault();
        else
            setLaterDisabled();
        if (mode == Mode::Running || (mode == Mode::Later && flagLater()))
            m_countdownLabel->setVisible(false);
        else
            m_countdownLabel->setVisible(flagUnattended());
        if (mode == Mode::BackupNow)
            m_change->setEnabled(true);
        else if (mode == Mode::Running)
            m_change->setEnabled(false);
        m_backup->setEnabled(true);
        setMode(mode);
        return;
    }
}

void BackupManagerForm::setMode(Mode mode)
{
    if (mode != m_mode)
        m_countdown = qint16(autoDelay());
    m_mode = mode;
}

int BackupManagerForm::autoDelay() const
{
    const int delay = m_strings.Entry(QStringLiteral("AutoDelay"), true, QStringLiteral("Integer"), qint16(30))
                          .GetContent()
                          .toInt();
    return std::clamp(delay, int(std::numeric_limits<qint16>::min()), int(std::numeric_limits<qint16>::max()));
}

bool BackupManagerForm::flagFilesToRelease() const
{
    return !m_backupRunning && !heldStoreFiles().isEmpty();
}

QStringList BackupManagerForm::heldStoreFiles() const
{
    QStringList held;
    for (int row = 1; row < m_grid->rows(); ++row) {
        if (m_grid->text(row, FlexColumn(FreeColumn)) != yesText(true) && isHeldFile(row))
            held.append(m_progress->files().at(row - 1));
    }
    return held;
}

bool BackupManagerForm::flagFilesToBackup() const
{
    if (m_backupRunning)
        return false;
    const QString yes = yesText(true);
    for (int row = 1; row < m_grid->rows(); ++row) {
        if (m_grid->text(row, FlexColumn(FreeColumn)) == yes && m_grid->text(row, FlexColumn(BackupColumn)) == yes)
            return true;
    }
    return false;
}

bool BackupManagerForm::flagLater() const
{
    return delay() > 0;
}

bool BackupManagerForm::flagBackupLocation() const
{
    return s_trap.value("FlagBackupLocation", false, [this] { return history().BackupLocationAvailable(); });
}

bool BackupManagerForm::flagUnattended() const
{
    // Without the window's engine, as the window last read it: the engine gone is not asked.
    if (m_engineProcess.isEmpty())
        return m_unattended->isChecked();
    return s_trap.value("FlagUnattended", false, [this] { return history().BackupUnattended(); });
}

void BackupManagerForm::setFlagUnattended(bool value) const
{
    s_trap.run("FlagUnattended", [&] { history().SetBackupUnattended(value); });
}

void BackupManagerForm::setLaterDisabled()
{
    if (m_laterText->text() != QStringLiteral(" "))
        m_laterText->setText(QStringLiteral(" "));
    const QString first = m_strings.GetContent(QStringLiteral("cboLater.1")).toString();
    if (m_laterUnits->currentText() != first)
        m_laterUnits->setCurrentText(first);
    m_laterText->setEnabled(false);
    m_laterUnits->setEnabled(true);
}

void BackupManagerForm::setLaterDefault()
{
    // A count being typed is not overwritten under the user's hands.
    if (!m_laterText->hasFocus() && m_laterText->text() != m_laterCount)
        m_laterText->setText(m_laterCount);
    if (m_laterUnits->currentText() != m_laterUnit)
        m_laterUnits->setCurrentText(m_laterUnit);
    m_laterText->setEnabled(true);
    m_laterUnits->setEnabled(true);
}

// ---- Actions

void BackupManagerForm::cmdBackupClick()
{
    m_buttonPressed = true;
    s_trap.run("cmdBackup_Click", [this] {
        switch (m_mode) {
        case Mode::BackupNow:
            doBackup();
            break;
        case Mode::Later: {
            // No chosen delay (the backup folder is missing) puts the backup off as the close box
            // does, never to now.
            const qint32 seconds = delay();
            closePostponedBy([seconds] { return seconds > 0 ? seconds : closePostponement; });
            break;
        }
        case Mode::CloseOutlook:
            if (m_outlookCloses == 0)
                closeOutlook();
            break;
        case Mode::Running:
            m_cancelBackup = true;
            if (m_startPending) {
                // No copy was started yet: nothing to wait for.
                m_startPending = false;
                m_backupRunning = false;
                setFormStatus();
            }
            break;
        case Mode::NothingToDo:
            closePostponedBy([this] { return history().BackupSeconds(); });
            break;
        case Mode::Neutral:
            break;
        }
    });
}

void BackupManagerForm::postponeBy(qint64 seconds) const
{
    const std::optional<AutomationDate> when
        = AutomationDateTime::add(DateUnit::Second, seconds, AutomationDateTime::now());
    if (!when)
        throw AutomationError::overflow();
    history().SetNextBackup(*when);
}

void BackupManagerForm::closePostponedBy(const std::function<qint64()>& seconds)
{
    // Without the window's engine, on the engine the panel attaches to next.
    whenEngineBack([this, seconds] { s_trap.run("cmdBackup_Click", [&] { postponeBy(seconds()); }); });
    done(QDialog::Accepted);
}

void BackupManagerForm::doBackup()
{
    // The folder stays as it is until the run has ended.
    m_change->setEnabled(false);
    m_backupRunning = true;
    m_cancelBackup = false;
    m_runFailed = false;
    m_problems.clear();
    m_runFiles.clear();
    ++m_run;
    m_eventsMissed = false;
    m_startPending = true;
    startPendingRun();
}

void BackupManagerForm::startPendingRun()
{
    QString failure;
    const bool started = runOnEngine("DoBackup", failure, [this] {
        // A filing run that was under way when the window opened ends before a copy starts; the
        // tick asks again.
        if (m_context.engine().Monitor().Processing())
            return;
        m_startPending = false;
        const HistoryRef archive = history();
        const QString backupPath = archive.BackupPath();
        const QString yes = yesText(true);
        const QStringList files = m_progress->files();
        for (int row = 1; row <= files.size(); ++row) {
            const auto reads = [&](qint32 column) { return m_grid->text(row, FlexColumn(column)) == yes; };
            const BackupSelection::Choice choice = BackupSelection::choose({ .free = reads(FreeColumn),
                .valid = reads(ValidColumn),
                .needsBackup = reads(BackupColumn),
                .fileWritable = isHeldFile(row),
                .needUnread = (m_unread.value(row).columns & BackupColumn) != 0 });
            if (choice == BackupSelection::Choice::HeldNotCopied) {
                m_runFailed = true;
                const QString reason = stringsText(s_heldKey, s_held);
                m_progress->setText(row, reason);
                addProblem("DoBackup", files.at(row - 1), reason);
            }
            if (choice != BackupSelection::Choice::Copy)
                continue;
            const SBBackupError refused = m_server.Add(files.at(row - 1), backupPath);
            if (refused == SBBackupError::BENone) {
                m_runFiles.append(files.at(row - 1));
                continue;
            }
            m_runFailed = true;
            for (const Refusal& refusal : s_refusals) {
                if (refusal.error != refused)
                    continue;
                const QString reason = stringsText(fixed(refusal.key), fixed(refusal.text));
                m_progress->setText(row, reason);
                addProblem("DoBackup", files.at(row - 1), reason);
            }
        }
        m_server.Run();
    });
    // An engine that has gone ends the run as it leaves the bus (onClientGone).
    if (started || engineGone())
        return;
    // A run that could not be started has failed: it ends so, with its reason, and the countdown
    // does not press again.
    m_startPending = false;
    m_backupRunning = false;
    m_runFailed = true;
    m_problems.append(stringsText(s_notStartedKey, s_notStarted) + failure);
    afterRun(false, m_unattended->isChecked());
}

qint32 BackupManagerForm::delay() const
{
    return s_trap.value("Delay", qint32(0), [this] {
        // While the count box is open, the remembered count stands for what is being typed.
        const QString countText = m_laterText->isEnabled() ? m_laterCount : m_laterText->text();
        const double count = std::nearbyint(NumberText::leadingNumber(countText));
        if (count < std::numeric_limits<qint32>::min() || count > std::numeric_limits<qint32>::max())
            throw AutomationError::overflow();
        return ArchiveUtils::CalculateSeconds(qint32(count), m_laterUnits->currentText(), s_trap);
    });
}

void BackupManagerForm::closeOutlook()
{
    ++m_outlookCloses;
    BusyTold::run(s_trap, "CloseOutlook", BusyTold::captionOf(*m_backup), this, [this] {
        const std::shared_ptr<outlook::Application> application = outlook::Application::create();
        const std::shared_ptr<outlook::Inspectors> inspectors = application->inspectors();
        while (inspectors->count() > 0)
            inspectors->item(1)->close(0);
        application->quit();
        m_context.engine().ReleaseOutlook();
    });
}

void BackupManagerForm::onLaterTextChanged()
{
    s_trap.run("txtLater_Change", [this] {
        const QString text = m_laterText->text();
        if (isLaterCount(text))
            m_laterCount = text.trimmed();
    });
}

void BackupManagerForm::onLaterEdited()
{
    s_trap.run("txtLater_Validate", [this] {
        if (!m_laterText->isEnabled() || isLaterCount(m_laterText->text()))
            return;
        // Refused: the remembered count stays.
        const QString message = stringsText(s_laterCountKey, s_laterCountMessage);
        m_laterText->setText(m_laterCount);
        MessageBox::show(message, MessageBox::Buttons::Ok, {}, MessageBox::Icon::None, {}, this);
    });
}

void BackupManagerForm::onLaterUnitPicked(int index)
{
    s_trap.run("cboLater_Click", [&] {
        const QString text = m_laterUnits->itemText(index);
        const QVariant first = m_strings.GetContent(QStringLiteral("cboLater.1"));
        if (!first.isValid())
            throw AutomationError::objectNotSet();
        if (text == first.toString()) {
            setLaterDisabled();
            return;
        }
        m_laterUnit = text;
        setLaterDefault();
    });
}

void BackupManagerForm::onStatus(SBBackupEvent event, const QString& description, bool& cancel)
{
    if (m_inStatus) {
        // Served inside a call that the handler in hand makes: a server sends events without
        // waiting for each answer only to a panel that is catching up, whose answers come too late
        // to count. The event waits for its turn, so that its effects follow the earlier event's.
        cancel = cancel || m_cancelBackup || m_draining;
        m_nestedStatus.append({ event, description });
        return;
    }
    m_inStatus = true;
    const auto done = qScopeGuard([this] { m_inStatus = false; });
    handleStatus(event, description, cancel);
    while (!m_nestedStatus.isEmpty()) {
        const NestedStatus next = m_nestedStatus.takeFirst();
        bool lateCancel = false;
        handleStatus(next.event, next.description, lateCancel);
    }
}

void BackupManagerForm::handleStatus(SBBackupEvent event, const QString& description, bool& cancel)
{
    // A run that a close cancelled is followed to its end with the window closed: what it copies
    // or fails to copy is recorded and reported as in the open window, and nothing of the window
    // acts on it.
    const bool draining = m_draining;
    if (!m_loaded && !draining)
        return;
    runOnEngine("mobjBackupServer_Status", [&] {
        if (m_cancelBackup || draining)
            cancel = true;
        switch (event) {
        case SBBackupEvent::BEStart:
            if (draining)
                break;
            m_backupRunning = true;
            setFormStatus();
            break;
        case SBBackupEvent::BEFileStart: {
            // Events of a run whose end was read from the server already come late: it is over.
            if (!m_backupRunning)
                break;
            const QList<int> rows = m_progress->rowsOf(description);
            const int last = rows.isEmpty() ? 0 : rows.last();
            m_progress->fileStarted(description, hasPeriod(last) ? m_periods.at(last - 1).FileSize() : 0);
            break;
        }
        case SBBackupEvent::BEProgress:
            if (m_backupRunning && !draining)
                m_progress->progress(description);
            break;
        case SBBackupEvent::BEFileComplete:
            if (!m_backupRunning)
                break;
            m_runFiles.removeAll(description);
            for (const int row : m_progress->fileEnded(description, BackupProgressColumn::completeText)) {
                recordBackup(row);
                m_grid->setCurrentCell(row, 0);
            }
            break;
        case SBBackupEvent::BEError: {
            if (!m_backupRunning)
                break;
            m_runFailed = true;
            const QString file = m_progress->failed(description);
            m_runFiles.removeAll(file);
            addProblem("mobjBackupServer_Status", file, description);
            break;
        }
        case SBBackupEvent::BECancel:
        case SBBackupEvent::BEComplete:
            // Read now, also when the event comes late (the panel was behind): the server keeps the
            // outcomes until its next run, which only this window starts, after this event.
            if (draining)
                endDrain();
            else if (m_backupRunning)
                endRunAsServerTells(event);
            break;
        }
    });
}

bool BackupManagerForm::hasPeriod(int row) const
{
    // The periods go when the panel ends, a cancelled run perhaps still draining.
    return row >= 1 && row <= m_periods.size();
}

void BackupManagerForm::recordBackup(int row)
{
    if (!hasPeriod(row))
        return;
    const KeptCopy copy { m_progress->files().value(row - 1), AutomationDateTime::now() };
    const bool recorded
        = runOnEngine("mobjBackupServer_Status", [&] { m_periods.at(row - 1).SetBackupRecorded(copy.when); });
    // A record that did not reach the engine (it has gone, or did not answer) is made again at
    // the next opening; made twice, it holds the same date.
    if (!recorded && !copy.file.isEmpty())
        m_keptCopies.append(copy);
}

void BackupManagerForm::recordKeptCopies()
{
    if (m_keptCopies.isEmpty())
        return;
    QList<PeriodRef> periods;
    if (!s_trap.run("Form_Load", [&] { periods = history().Periods().Items(); }))
        return;
    QList<KeptCopy> notTaken;
    for (const KeptCopy& copy : std::exchange(m_keptCopies, {})) {
        const auto period = std::ranges::find_if(periods, [&](const PeriodRef& held) {
            return s_trap.value("Form_Load", false, [&] { return held.FullFileName() == copy.file; });
        });
        if (period == periods.end()) {
            s_trap.log("Form_Load",
                QStringLiteral("%1 was backed up, but its period is gone: not recorded")
                    .arg(QDir::toNativeSeparators(copy.file)));
            continue;
        }
        if (!s_trap.run("Form_Load", [&] { period->SetBackupRecorded(copy.when); }))
            notTaken.append(copy);
    }
    m_keptCopies = notTaken;
}

void BackupManagerForm::endCancelledRun()
{
    m_backupRunning = false;
    populateFlexGrid(RecordedColumn);
    setFormStatus();
}

bool BackupManagerForm::runShown() const
{
    return m_loaded && m_backupRunning && !m_startPending;
}

void BackupManagerForm::onServerReadvised()
{
    if (!m_draining && !runShown())
        return;
    // Whether work is left says nothing of the run: a run cancelled at a file's start keeps its
    // queue. The server's word on the run itself tells; until it says the run has ended, its
    // later events come through the new connection, and each tick asks again.
    m_eventsMissed = runShown();
    endRunIfServerEnded();
}

void BackupManagerForm::endRunIfServerEnded()
{
    if (!m_draining && !runShown()) {
        m_eventsMissed = false;
        return;
    }
    // The call serves events: the run's last one may come meanwhile and end the run there, which
    // may close the window and let go of the server. The run then ends once, there; the server is
    // held for the call.
    const quint64 run = m_run;
    const BackupServerRef server = m_server;
    bool ended = false;
    runOnEngine("mobjBackupServer_Readvised", [&] { ended = !server.Running(); });
    if (!ended || run != m_run || (!m_draining && !runShown()))
        return;
    // The run's last events may come through the new connection too: they find it ended.
    if (m_draining)
        endDrain();
    else
        endRunAsServerTells(SBBackupEvent::BEStart);
}

BackupManagerForm::ServerRunEnd BackupManagerForm::readRunEnd() const
{
    ServerRunEnd end;
    runOnEngine("mobjBackupServer_Status", [&] {
        end.outcomes = m_server.FileOutcomes();
        end.succeeded = m_server.RunSucceeded();
    });
    return end;
}

void BackupManagerForm::settleUnheardFiles(const std::optional<QList<BackupFileOutcome>>& outcomes, bool cancelled)
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("mobjBackupServer_Status"));
    for (const QString& file : std::exchange(m_runFiles, {})) {
        const BackupFileOutcome* outcome = nullptr;
        if (outcomes) {
            const auto found = std::ranges::find(*outcomes, file, &BackupFileOutcome::sourceFile);
            outcome = found != outcomes->end() ? &*found : nullptr;
        }
        trap.step([&] { settleMissedFile(file, outcome, cancelled, outcomes.has_value()); });
    }
}

void BackupManagerForm::endRunAsServerTells(SBBackupEvent told)
{
    m_backupRunning = false;
    m_eventsMissed = false;
    // The engine may leave meanwhile: the end in hand then goes on without it.
    m_runEnding = true;
    const auto ended = qScopeGuard([this] { m_runEnding = false; });
    const ServerRunEnd end = readRunEnd();
    if (engineGone()) {
        endRunWithoutEngine();
        return;
    }
    bool cancelled = told == SBBackupEvent::BECancel;
    if (told == SBBackupEvent::BEStart) {
        // No last event was heard: the outcomes tell a cancelled run; unread, the cancel asked for.
        cancelled = end.outcomes ? std::ranges::any_of(*end.outcomes,
                        [](const BackupFileOutcome& outcome) { return outcome.event == SBBackupEvent::BECancel; })
                                 : m_cancelBackup;
    }
    settleUnheardFiles(end.outcomes, cancelled);
    if (cancelled) {
        endCancelledRun();
        return;
    }
    endRun(!m_runFailed && end.succeeded);
}

void BackupManagerForm::settleMissedFile(
    const QString& file, const BackupFileOutcome* outcome, bool cancelled, bool outcomesRead)
{
    const auto show = [&](const QString& text) {
        const QList<int> rows = m_progress->fileEnded(file, text);
        for (const int row : rows)
            m_grid->setCurrentCell(row, 0);
        return rows;
    };
    if (outcome && outcome->event == SBBackupEvent::BEFileComplete) {
        // Copied: the period's backup is recorded as when its report comes.
        for (const int row : show(BackupProgressColumn::completeText))
            recordBackup(row);
        return;
    }
    if (outcome && outcome->event == SBBackupEvent::BEError) {
        m_runFailed = true;
        show(outcome->description);
        addProblem("mobjBackupServer_Status", file, outcome->description);
        return;
    }
    if (outcome || (cancelled && !outcomesRead)) {
        show(BackupProgressColumn::cancelledText);
        return;
    }
    if (cancelled)
        return; // a cancelled run never reached it
    // Perhaps copied, perhaps not: the file is not recorded, so the next backup takes it.
    m_runFailed = true;
    const QString reason = stringsText(s_missedReportKey, s_missedReport);
    show(reason);
    addProblem("mobjBackupServer_Status", file, reason);
}

void BackupManagerForm::endRun(bool copied)
{
    // A failed step does not keep an unattended window open, and the engine frozen, after the run.
    // A run with failures is not recorded, which would report it as done; its configuration is
    // saved aside all the same, as after every complete run, so that a store that keeps failing
    // does not stop the configuration's backups.
    if (copied)
        runOnEngine("mobjBackupServer_Status", [this] { history().SetBackupRecorded(AutomationDateTime::now()); });
    bool configCopied = false;
    runOnEngine("mobjBackupServer_Status", [&] { configCopied = m_context.engine().BackupTasks(); });
    if (!configCopied && engineGone()) {
        m_problems.append(stringsText(s_runEngineEndedKey, s_runEngineEnded));
        s_trap.log("mobjBackupServer_Gone",
            QStringLiteral("The engine ended before the configuration was backed up: the run ended unfinished"));
    } else if (!configCopied) {
        m_problems.append(stringsText(s_configNotCopiedKey, s_configNotCopied));
    }
    // Without its engine, unattended as the window last read it.
    afterRun(copied, engineGone() ? m_unattended->isChecked() : flagUnattended());
}

void BackupManagerForm::afterRun(bool copied, bool unattended)
{
    if (!copied)
        m_selfPressHeld = true;
    const bool engineGone = this->engineGone();
    if (engineGone)
        standWithoutEngine();
    if (unattended) {
        // Nobody may be there: the window closes, and the engine goes on, also after failures. A
        // run with failures is not recorded; the next backup falls due after the usual interval
        // and tries again, put off on the engine the panel holds: after the run's engine ended, the
        // one it attaches to next, which also takes the records of copies made that the engine
        // gone did not. The problems show once the window has closed.
        if (!copied) {
            whenEngineBack([this] {
                recordKeptCopies();
                s_trap.run("mobjBackupServer_Status", [this] { postponeBy(history().BackupSeconds()); });
            });
        }
        done(QDialog::Accepted);
        return;
    }
    // The failed files stay in the grid for the user to see, and are listed in a dialog of their own
    // once this event has returned.
    if (!m_problems.isEmpty())
        QTimer::singleShot(0, this, [this] { PanelWait::whenAdmitted(this, [this] { showProblems(); }); });
    if (engineGone)
        return;
    populateFlexGrid(RecordedColumn | BackupColumn);
    setFormStatus();
}

void BackupManagerForm::watchEngine()
{
    m_openedOn = m_context.engine().handle().remote() ? m_context.engine().handle().remote()->owner() : QString();
    const std::shared_ptr<RemoteObject>& remote = m_server.handle().remote();
    if (!remote)
        return;
    m_engineProcess = remote->owner();
    AutomationBus& bus = AutomationBus::instance();
    connect(&bus, &AutomationBus::clientGone, this, &BackupManagerForm::onClientGone, Qt::UniqueConnection);
    bus.watchClient(m_engineProcess);
}

bool BackupManagerForm::engineGone() const
{
    return m_engineProcess.isEmpty() || AutomationBus::instance().hasLeft(m_engineProcess);
}

void BackupManagerForm::onClientGone(const QString& client)
{
    if (client.isEmpty() || client != m_engineProcess)
        return;
    m_engineProcess.clear();
    if (m_draining) {
        endDrain(DrainEnd::EngineGone);
        return;
    }
    // A run's end in hand finds the engine gone itself.
    if (!m_loaded || m_runEnding)
        return;
    if (m_backupRunning) {
        endRunWithoutEngine();
        return;
    }
    // No run: nothing the window offers can be done without its engine. Unattended, it closes, its
    // due backup put off on the engine held next as a close puts it off.
    standWithoutEngine();
    if (flagUnattended())
        done(QDialog::Accepted);
}

void BackupManagerForm::standWithoutEngine()
{
    // What the engine told of the store files holds no more: none reads as free to back up. The
    // tick, whose every ask would fail, stops after this last decision: what can be done without
    // an engine is to try again later, which closes the window. Nothing asks the engine gone
    // from here on, though its end may not have been heard yet.
    m_engineProcess.clear();
    m_statusTimer->stop();
    for (int row = 1; row < m_grid->rows(); ++row)
        m_grid->setText(row, FlexColumn(FreeColumn), {});
    s_trap.run("SetFormStatus", [this] { applyLook(Mode::Later); });
    m_change->setEnabled(false);
}

void BackupManagerForm::failFilesWithoutEngine()
{
    m_runFailed = true;
    s_trap.run("mobjBackupServer_Status", [this] {
        const QString reason = stringsText(s_engineEndedKey, s_engineEnded);
        for (const QString& file : std::exchange(m_runFiles, {})) {
            for (const int row : m_progress->rowsOf(file))
                m_progress->setText(row, reason);
            addProblem("mobjBackupServer_Status", file, reason);
        }
    });
}

void BackupManagerForm::endRunWithoutEngine()
{
    // Also a run whose start waited for the engine's filing run: it never began.
    m_backupRunning = false;
    m_startPending = false;
    m_eventsMissed = false;
    // The run's end is said once: by each file not copied, or, when none was left, by the run.
    const bool filesLeft = !m_runFiles.isEmpty();
    failFilesWithoutEngine();
    if (!filesLeft)
        m_problems.append(stringsText(s_runEngineEndedKey, s_runEngineEnded));
    s_trap.log("mobjBackupServer_Gone", QStringLiteral("The engine ended during the backup: the run ended unfinished"));
    // Unattended as the window last read it: the engine can no longer be asked.
    afterRun(false, m_unattended->isChecked());
}

void BackupManagerForm::addProblem(QAnyStringView routine, const QString& file, const QString& reason)
{
    m_problems.append(QFileInfo(file).fileName() + QStringLiteral(": ") + reason);
    s_trap.log(routine, QStringLiteral("%1 was not backed up: %2").arg(QDir::toNativeSeparators(file), reason));
}

void BackupManagerForm::showProblems()
{
    if (m_problems.isEmpty())
        return;
    BackupProblemsForm problems(this);
    problems.showProblems(std::exchange(m_problems, {}));
}

void BackupManagerForm::showProblemsWithoutWaiting()
{
    if (m_problems.isEmpty())
        return;
    // Unattended operation waits for nobody: a modal dialog here would hold the backup timer and the
    // tray until a person came. The window stays until a person closes it; a later run's problems
    // take its place.
    if (!m_problemsWindow)
        m_problemsWindow = std::make_unique<BackupProblemsForm>();
    // A run's problems shown at the window's close stay listed when more of that run follow.
    if (m_problemsWindowRun != m_run)
        m_problemsShown.clear();
    m_problemsWindowRun = m_run;
    m_problemsShown += std::exchange(m_problems, {});
    const QStringList lines = m_problemsShown;
    m_problemsWindow->showProblemsWithoutWaiting(lines);
}

void BackupManagerForm::endDrain(DrainEnd how)
{
    m_drainCheck->stop();
    m_draining = false;
    m_backupRunning = false;
    m_eventsMissed = false;
    // What the run did with the files whose outcome was not heard (the panel fell behind, or was
    // dropped, during the close) is read before the server goes: each copy made is recorded, each
    // failure listed and logged; a file the cancel kept from being copied is no problem. Without
    // its engine, or not awaited to its end, the run ends as failed for each file not confirmed.
    if (how == DrainEnd::EngineGone)
        failFilesWithoutEngine();
    else
        settleUnheardFiles(readRunEnd().outcomes, how == DrainEnd::Ended);
    s_trap.run("mobjBackupServer_Status", [&] {
        releaseServer();
        // An engine that has gone took its freeze with it; one not awaited stays frozen by the
        // opening that stopped waiting.
        if (how == DrainEnd::Ended)
            m_context.engine().SetFreeze(false);
    });
    // The window has closed: the problems show in a window that waits for nobody.
    showProblemsWithoutWaiting();
    if (m_drained)
        m_drained();
}

// ---- Settings

void BackupManagerForm::changePolicy()
{
    s_trap.run("ChangePolicy", [this] {
        std::optional<osBackupPolicy> policy;
        if (m_policyAll->isChecked())
            policy = osBackupPolicy::BPAlways;
        else if (m_policyCheckHistory->isChecked())
            policy = osBackupPolicy::BPCheckHistory;
        else if (m_policyCheckStore->isChecked())
            policy = osBackupPolicy::BPCheckStore;
        if (policy) {
            const HistoryRef archive = history();
            archive.SetBackupPolicy(*policy);
            // A policy the engine did not take shows the stored one again, as no click: the engine
            // would refuse it again, and again.
            if (archive.BackupPolicy() != *policy)
                QTimer::singleShot(0, this, [this] { populatePolicy(false); });
        }
    });
    populateFlexGrid(LocatedColumn | FreeColumn | BackupColumn);
}

void BackupManagerForm::cmdChangeClick()
{
    // Refused during a run: the copy goes to the folder it began with.
    if (m_backupRunning)
        return;
    const bool chosen = s_trap.run("cmdChange_Click", [this] {
        const QString title
            = m_context.config()
                  .GetContent(QStringLiteral("Componants.StowletControl.Strings.ControlPanel.CaptionFindFolder"))
                  .toString();
        const QString folder = FileDialogs::browseFolder(title, {}, this);
        if (folder.isEmpty())
            return;
        const HistoryRef archive = history();
        // A folder that cannot be used (the store folder among them) is told once, with the folder
        // in effect; so is one the engine refuses.
        if (!FolderChoice::refused(
                FolderRefusal::Folder::Backup, folder, archive.StorePath(), archive.BackupPath(), this))
            FolderChoice::set(archive, FolderRefusal::Folder::Backup, folder, this);
        // What the engine holds now, which is what it will use.
        m_path->setText(archive.BackupPath());
        populateFlexGrid(LocatedColumn | FreeColumn | BackupColumn);
    });
    if (chosen)
        showLocationPicture();
}

void BackupManagerForm::onUnattendedToggled(bool checked)
{
    s_trap.run("chkUnattendedOpperation_Click", [&] {
        setFlagUnattended(checked);
        const bool stored = flagUnattended();
        if (stored != checked) {
            const QSignalBlocker blocker(m_unattended);
            m_unattended->setChecked(stored);
        }
    });
}

} // namespace qv
