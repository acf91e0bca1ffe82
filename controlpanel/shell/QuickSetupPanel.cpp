/*
 * Lets the user choose period, folders and item kinds on one panel and turns the choice into a new
 * archive configuration. load() sets the starting values, and layoutIn() captions and places the
 * controls. OK checks the folders in leaveQuickSetup() and emits okChosen; the configuration
 * itself is written by the separate call saveQuickSetup(). That call first plans the agents with
 * the mail client, then clears and rebuilds the archive's configuration, and puts the earlier one
 * back if a step fails. m_asked, m_lastFailure and m_toldUserOfFailure carry between these calls
 * which button was pressed, what went wrong and whether the user has been told.
 */
#include "controlpanel/shell/QuickSetupPanel.h"

#include "archiveutils/ArchiveUtils.h"
#include "archiveutils/FolderKinds.h"
#include "archiveutils/FolderPathCheck.h"
#include "controlpanel/shell/BusyAnswer.h"
#include "controlpanel/shell/BusyTold.h"
#include "controlpanel/shell/FolderChoice.h"
#include "controlpanel/shell/HelpPage.h"
#include "controlpanel/shell/MailClientWait.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/RecoveryDialog.h"
#include "interfaces/AgentRef.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/StowletRef.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/CaptionFrame.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/LayoutMetric.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cmath>

namespace qv {

namespace {

    // The prefix ends with a dot and keys are appended to it directly. s_quickSetup has no final
    // dot because layoutIn() also opens it as an entry, so message keys under it begin with their
    // own dot, as in ".MsgLater".
    const QString s_section = QStringLiteral("Componants.StowletControl.");
    const QString s_quickSetup = QStringLiteral("Strings.QuickSetup");
    const QString s_controlPanel = QStringLiteral("Strings.ControlPanel.");
    // Used just to find out, after an agent could not be created, whether its template is there.
    const QString s_templates = QStringLiteral("Componants.Stowlet.Defaults.Agents.");

    // The default agents in the order they are made.
    constexpr std::array<const char*, 6> s_agentOrder { "Received Emails", "Sent Emails", "Calendar", "Tasks", "Notes",
        "Contacts" };

    // Halves to even, as the layout's columns are rounded.
    int roundHalfEven(double value)
    {
        // nearbyint follows the current rounding mode, by default to the nearest and halves to
        // even: 2.5 gives 2 and 3.5 gives 4.
        return int(std::nearbyint(value));
    }

} // namespace

QuickSetupPanel::QuickSetupPanel(PanelContext& context, QWidget* window)
    : QWidget(window)
    , m_context(context)
{
    setObjectName(QStringLiteral("picQuickSetup"));
    createControls();
}

QuickSetupPanel::~QuickSetupPanel() = default;

void QuickSetupPanel::createControls()
{
    // Works for controls with and without a setText: the check is made at compile time, so the
    // date picker passes through with just its name. It returns the pointer with its own type,
    // ready for the member.
    const auto named = [](auto* control, const char* name, const char* designText = nullptr) {
        control->setObjectName(QString::fromLatin1(name));
        if constexpr (requires { control->setText(QString()); }) {
            if (designText)
                control->setText(QString::fromLatin1(designText));
        }
        return control;
    };
    const auto frame = [this](const char* name, const char* title) {
        auto* box = new CaptionFrame(QString::fromLatin1(title), this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };

    m_period = frame("fraPeriod", "Group History Items of all types into a Period");
    // Both radio buttons have the frame as parent, which makes them exclude each other without a
    // button group.
    m_annual = named(new QRadioButton(m_period), "optAnnual", "Annually");
    m_quarter = named(new QRadioButton(m_period), "optQuarter", "Quarterly");

    m_reference = frame("fraReference", "Period start reference date");
    m_notFirstDay = named(new QCheckBox(m_reference), "chkNotFirstDay", "Don't start Period on 1st day");
    m_referenceDate = named(new QDateEdit(m_reference), "dtpReference");
    // The year is not displayed; load() sets it to the current one.
    m_referenceDate->setDisplayFormat(QStringLiteral("dd MMMM"));
    m_referenceDate->setEnabled(false);

    m_storage = frame("fraStorage", "Storage");
    m_storeLabel = named(new QLabel(m_storage), "lblStore", "Store History files in");
    m_browseStore = named(new QPushButton(m_storage), "cmdBrowseStore", "Browse");
    m_storePath = named(new QLineEdit(m_storage), "txtStorePath");
    m_backupLabel = named(new QLabel(m_storage), "lblBackup", "Backup History files to");
    m_browseBackup = named(new QPushButton(m_storage), "cmdBrowseBackup", "Browse");
    m_backupPath = named(new QLineEdit(m_storage), "txtBackupPath");
    m_recoverLabel = named(new QLabel(m_storage), "lblRecover", "Recover from backup location");
    m_recoverButton = named(new QPushButton(m_storage), "cmdRecover", "Recover");

    m_defaultFolders = frame("fraDefaultFolders", "Monitor and File");
    m_emails = named(new QCheckBox(m_defaultFolders), "chkEmails", "Emails");
    m_calendar = named(new QCheckBox(m_defaultFolders), "chkCalendar", "Calendar");
    m_tasks = named(new QCheckBox(m_defaultFolders), "chkTasks", "Tasks");
    m_contacts = named(new QCheckBox(m_defaultFolders), "chkContacts", "Contacts");
    m_notes = named(new QCheckBox(m_defaultFolders), "chkNotes", "Notes");

    m_configMoreButton = named(new QPushButton(this), "cmdConfigMore", "Configure More...");
    m_helpButton = named(new QPushButton(this), "cmdHelp", "Help");
    m_cancelButton = named(new QPushButton(this), "cmdCancel", "Cancel");
    m_okButton = named(new QPushButton(this), "cmdOK", "OK");

    // Checked enables the picker; unchecked or grayed disables it and keeps its date.
    connect(m_notFirstDay, &QCheckBox::stateChanged, this,
        [this](int state) { m_referenceDate->setEnabled(state == Qt::Checked); });
    connect(m_browseStore, &QPushButton::clicked, this, [this] { browseInto(m_storePath); });
    connect(m_browseBackup, &QPushButton::clicked, this, [this] { browseInto(m_backupPath); });
    connect(m_recoverButton, &QPushButton::clicked, this, &QuickSetupPanel::onRecover);
    connect(m_okButton, &QPushButton::clicked, this, &QuickSetupPanel::onOk);
    // m_asked keeps the caption of the button that started the setup, so that a busy message from
    // planWithMailClient() can name it.
    connect(m_configMoreButton, &QPushButton::clicked, this, [this] {
        m_asked = BusyTold::captionOf(*m_configMoreButton);
        Q_EMIT configureMoreChosen();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &QuickSetupPanel::onCancel);
    connect(m_helpButton, &QPushButton::clicked, this, &QuickSetupPanel::onHelp);
}

// Takes the key without the common section prefix.
QString QuickSetupPanel::text(const QString& key) const
{
    return m_context.config().GetContent(s_section + key).toString();
}

// ---- Load

void QuickSetupPanel::load()
{
    m_trap.run("Load", [this] {
        m_annual->setChecked(true);
        m_quarter->setChecked(false);
        m_referenceDate->setEnabled(false);
        m_referenceDate->setDisplayFormat(QStringLiteral("dd MMMM"));
        // buildConfiguration() reads the picker whether it is enabled or not, so 1 January is the
        // reference date until another one is picked.
        m_referenceDate->setDate(QDate(QDate::currentDate().year(), 1, 1));
        m_storePath->clear();
        m_backupPath->clear();
        const ConfigEntryRef config = m_context.config();
        const std::pair<const char*, QCheckBox*> boxes[] = { { "DefaultEmails", m_emails }, { "DefaultTasks", m_tasks },
            { "DefaultContacts", m_contacts }, { "DefaultCalendar", m_calendar }, { "DefaultNotes", m_notes } };
        for (const auto& [setting, box] : boxes) {
            const QVariant content = config.GetContent(s_section + QString::fromLatin1(setting));
            // A setting that is missing gives an invalid value and leaves its box unchecked.
            box->setChecked(content.isValid() && content.toBool());
        }
        setupDefaultStore();
    });
}

void QuickSetupPanel::setupDefaultStore()
{
    // Without a documents folder the store goes under the home folder, with a folder name of its
    // own.
    const QString documents = AppFolders::documentsFolder();
    m_storePath->setText(
        documents.isEmpty() ? QDir::home().filePath(fallbackStoreFolder) : QDir(documents).filePath(storeFolderName));
}

// ---- Layout

bool QuickSetupPanel::layout()
{
    // Turns the panel's present size into twips, the unit in which layoutIn() and the metrics
    // calculate.
    const TwipsLayout twips(this);
    return layoutIn(twips.toTwipsX(width()), twips.toTwipsY(height()));
}

// Places the controls from top to bottom and left to right, in twips. The order of the put() calls
// is binding: a later control takes its position from the recorded places of earlier ones. A
// failure on the way leaves the controls placed so far where they are.
bool QuickSetupPanel::layoutIn(int panelWidth, int panelHeight)
{
    return m_trap.run("Layout", [&] {
        const FormLayoutMetrics& m = m_context.metrics();
        // Looked up before any control is touched, so a missing section leaves the previous layout
        // whole.
        const ConfigEntryRef strings = m_context.config().Entry(s_section + s_quickSetup);
        if (!strings)
            throw AutomationError::objectNotSet();
        const TwipsLayout twips(this);
        using M = LayoutMetric;
        const auto checked = [](qint64 value) { return LayoutMetric::checked(value); };
        // Captions a control from its keys, then places it (each value a 16-bit number).
        const auto put = [&](QWidget* control, const char* textKey, const char* tipKey, qint64 left, qint64 top,
                             qint64 width, qint64 height) {
            // Without a text key the control keeps its caption. The two path boxes do have one, so
            // a layout run after load() replaces the paths standing in them.
            if (textKey) {
                const QString caption = strings.GetContent(QString::fromLatin1(textKey)).toString();
                if (auto* box = qobject_cast<QGroupBox*>(control))
                    box->setTitle(caption);
                else if (auto* button = qobject_cast<QAbstractButton*>(control))
                    button->setText(caption);
                else if (auto* label = qobject_cast<QLabel*>(control))
                    label->setText(caption);
                else if (auto* edit = qobject_cast<QLineEdit*>(control))
                    edit->setText(caption);
            }
            if (tipKey)
                control->setToolTip(strings.GetContent(QString::fromLatin1(tipKey)).toString());
            const QRect place(checked(left), checked(top), checked(width), checked(height));
            twips.place(control, place.left(), place.top(), place.width(), place.height());
            // Kept in twips under the object name, so later calculations use the exact values and
            // not pixels converted back. The object names must therefore be unique within the
            // panel.
            m_places.insert(control->objectName(), place);
        };
        // A control not placed yet gives an empty rectangle with width 0, not a failure, so a
        // put() moved ahead of the one it depends on shows as a wrong position.
        const auto at = [this](const QWidget* control) { return m_places.value(control->objectName()); };

        const M B = m.border, R = m.rowHeight, BW = m.buttonWidth, F = m.formBLRBorder, T = m.textOffset,
                L = m.labelColumnWidth;
        // For a panel 9120 wide, with F 60 and B 120, inner is 9000, CL is 6750 - 240 = 6510 and
        // CR is 2250. The right column then starts at 120 + 6510 + 120 = 6750 and ends at 9000.
        const double inner = double(panelWidth) - 2.0 * int(F);
        const int CL = roundHalfEven(inner / 4 * 3 - 2.0 * int(B));
        const int CR = roundHalfEven(inner / 4);
        // Room for two rows: with R 300 and B 120 the frame is 1080 high, and its rows start at
        // 240 and 660. The second ends at 960, one border above the frame's lower edge.
        const M frameHeight = 2 * R + 4 * B;
        const M rowStep = R + B;
        // The first row starts two borders down, which leaves space for the frame's caption, and
        // each further row follows R + B lower.
        const auto row = [&](int n) { return checked(2 * qint64(int(B)) + qint64(n - 1) * int(rowStep)); };
        const auto fullWidth = [&](const QWidget* frame) { return qint64(at(frame).width()) - 2 * B; };
        // The button ends two borders before the frame's right edge: in a frame 6510 wide, with BW
        // 1200, it runs from 5070 to 6270.
        const auto buttonLeft = [&](const QWidget* frame) { return qint64(at(frame).width()) - (BW + 2 * B); };

        put(m_period, "fraPeriod", nullptr, B, B, CL, frameHeight);
        put(m_annual, "optAnnual", "optAnnual-Tip", B, row(1), fullWidth(m_period), R);
        put(m_quarter, "optQuarter", "optQuarter-Tip", B, row(2), fullWidth(m_period), R);

        put(m_reference, "fraReference", nullptr, at(m_period).left(),
            qint64(at(m_period).top()) + at(m_period).height() + B, at(m_period).width(), frameHeight);
        put(m_notFirstDay, "chkNotFirstDay", "chkNotFirstDay-Tip", B, row(1), fullWidth(m_reference), R);
        put(m_referenceDate, nullptr, "dtpReference-Tip", B, row(2), fullWidth(m_reference), R);

        // The same rule for five rows: 5 * 420 + 240 = 2340, with the fifth row from 1920 to 2220
        // and one border below it.
        const M storageHeight = 5 * rowStep + 2 * B;
        put(m_storage, "fraStorage", nullptr, at(m_period).left(),
            qint64(at(m_reference).top()) + at(m_reference).height() + B, at(m_period).width(), storageHeight);
        // Labels sit T lower than the row they share with a button; the buttons and boxes keep the
        // row's own top.
        put(m_storeLabel, "lblStore", nullptr, B, row(1) + T, L, R);
        put(m_browseStore, "cmdBrowseStore", "cmdBrowseStore-Tip", buttonLeft(m_storage), row(1), BW, R);
        put(m_storePath, "txtStorePath", "txtStorePath-Tip", B, row(2), fullWidth(m_storage), R);
        put(m_backupLabel, "lblBackup", nullptr, B, row(3) + T, L, R);
        put(m_browseBackup, "cmdBrowseBackup", "cmdBrowseBackup-Tip", buttonLeft(m_storage), row(3), BW, R);
        put(m_backupPath, "txtBackupPath", "txtBackupPath-Tip", B, row(4), fullWidth(m_storage), R);
        // The recover label stops one border before its button: 6270 - 1440 = 4830 wide from 120
        // ends at 4950, and the button starts at 5070.
        put(m_recoverLabel, "lblRecover", nullptr, B, row(5) + T, qint64(at(m_backupPath).width()) - (2 * B + BW), R);
        put(m_recoverButton, "cmdRecover", "cmdRecover-Tip", at(m_browseBackup).left(), row(5), BW, R);

        // Its caption is the design's, whatever the configuration holds.
        put(m_defaultFolders, nullptr, nullptr, qint64(at(m_period).left()) + at(m_period).width() + B,
            at(m_period).top(), CR, qint64(storageHeight) - 50);
        put(m_emails, "chkEmails", "chkEmails-Tip", B, row(1), fullWidth(m_defaultFolders), R);
        put(m_calendar, "chkCalendar", "chkCalendar-Tip", B, row(2), at(m_emails).width(), R);
        put(m_tasks, "chkTasks", "chkTasks-Tip", B, row(3), at(m_emails).width(), R);
        put(m_contacts, "chkContacts", "chkContacts-Tip", B, row(4), at(m_emails).width(), R);
        put(m_notes, "chkNotes", "chkNotes-Tip", B, row(5), at(m_emails).width(), R);

        // The button row stands one border above the panel's lower edge: with a height of 6000 its
        // top is 6000 - 420 = 5580.
        const int buttonTop = roundHalfEven(double(panelHeight) - int(R + B));
        // The row is built from right to left. Configure More, two buttons wide, ends with the
        // right column, so it starts at 9000 - 2400 = 6600; Help, Cancel and OK follow at 5280,
        // 3960 and 2640, each B + BW further left.
        const qint64 configMoreLeft = qint64(at(m_defaultFolders).left()) + at(m_defaultFolders).width() - 2 * BW;
        put(m_configMoreButton, "cmdConfigMore", "cmdConfigMore-Tip", configMoreLeft, buttonTop, 2 * BW, R);
        put(m_helpButton, "cmdHelp", "cmdHelp-Tip", qint64(at(m_configMoreButton).left()) - (B + BW), buttonTop, BW, R);
        put(m_cancelButton, "cmdCancel", "cmdCancel-Tip", qint64(at(m_helpButton).left()) - (B + BW), buttonTop, BW, R);
        put(m_okButton, "cmdOK", "cmdOK-Tip", qint64(at(m_cancelButton).left()) - (B + BW), buttonTop, BW, R);
    });
}

// ---- Buttons

void QuickSetupPanel::onOk()
{
    // Noted before the folder checks, so the caption is in place when saveQuickSetup() runs later.
    m_asked = BusyTold::captionOf(*m_okButton);
    if (leaveQuickSetup())
        Q_EMIT okChosen();
}

void QuickSetupPanel::onCancel()
{
    // Nothing is checked or saved on this way out; the user is told first and the signal follows
    // once the message has been shown.
    MessageBox::show(text(s_quickSetup + QStringLiteral(".MsgLater")));
    Q_EMIT cancelChosen();
}

void QuickSetupPanel::onHelp()
{
    m_trap.run("cmdHelp_Click", [this] {
        HelpPage* help = m_context.helpPage();
        if (!help)
            throw AutomationError::objectNotSet();
        help->open();
    });
}

void QuickSetupPanel::onRecover()
{
    // Set inside the trap but used after it, so the signal is sent outside the trap. It stays
    // false if the dialog fails before giving its result; a failure while a refused folder is
    // corrected afterwards does not hold the signal back.
    bool recovered = false;
    m_trap.run("cmdRecover_Click", [&] {
        RecoveryDialog* dialog = m_context.recoveryDialog();
        if (!dialog)
            throw AutomationError::objectNotSet();
        dialog->setSourceFolder(m_backupPath->text());
        dialog->setDestinationFolder(m_storePath->text());
        dialog->showModal();
        recovered = dialog->recovered();
        // A folder the recovery refused was told there; its box shows the folder in effect.
        if (const FolderRefusal refused = dialog->refusal())
            (refused.folder() == FolderRefusal::Folder::Store ? m_storePath : m_backupPath)
                ->setText(folderInEffect(refused.folder()));
    });
    if (recovered)
        Q_EMIT recoverChosen();
}

void QuickSetupPanel::browseInto(QLineEdit* box)
{
    const char* routine = box == m_storePath ? "cmdBrowseStore_Click" : "cmdBrowseBackup_Click";
    m_trap.run(routine, [&] {
        const QString folder
            = FileDialogs::browseFolder(text(s_controlPanel + QStringLiteral("CaptionFindFolder")), {}, window());
        // An empty result means that no folder was chosen, and the box keeps what it had.
        if (!folder.isEmpty())
            box->setText(QDir::toNativeSeparators(folder));
    });
}

// ---- Leaving and saving

bool QuickSetupPanel::leaveQuickSetup()
{
    // Gives true when the setup may start. A failure inside counts as false, so the user stays on
    // the panel.
    return m_trap.value("LeaveQuickSetup", false, [this] {
        // A blank backup box is a valid choice once confirmed, and from then on the backup checks
        // are skipped.
        if (noBackupFolder()) {
            const QString question = text(s_controlPanel + QStringLiteral("MsgNoBackupPath"));
            if (MessageBox::show(question, MessageBox::Buttons::OkCancel) == MessageBox::Button::Cancel)
                return false;
        }
        const QString store = m_storePath->text();
        // A folder the engine would refuse is told here, before the setup starts, with the folder
        // in effect shown in its box: the setup never ends with a folder other than the one shown.
        // One folder in both boxes is told once, of the backup box.
        if (refusedFolder(FolderRefusal::Folder::Store, m_storePath, QString())
            || (!noBackupFolder() && refusedFolder(FolderRefusal::Folder::Backup, m_backupPath, store)))
            return false;
        // A missing folder is made whole, as the Storage & Backup tab makes it; one that cannot be
        // made is asked about.
        MissingFolderQuestion& missing = m_context.missingFolderQuestion();
        // The order matters: the backup folder is not made or asked about unless the store folder
        // was made or agreed to.
        return missing.madeOrAgreed(FolderRefusal::Folder::Store, store, window())
            && (noBackupFolder() || missing.madeOrAgreed(FolderRefusal::Folder::Backup, m_backupPath->text(), window()));
    });
}

bool QuickSetupPanel::refusedFolder(FolderRefusal::Folder folder, QLineEdit* box, const QString& otherFolder)
{
    // Read before the check because it serves twice, in what the user is told and as the text the
    // box gets after a refusal.
    const QString inEffect = folderInEffect(folder);
    if (!FolderChoice::refused(folder, box->text(), otherFolder, inEffect, window()))
        return false;
    box->setText(inEffect);
    box->setFocus();
    return true;
}

// Gives a null reference when the archive cannot be opened, with the failure trapped here. It is
// called while a busy failure is being told, where a second failure must not replace the first.
HistoryRef QuickSetupPanel::archiveNow() const
{
    HistoryRef history;
    m_trap.run("SaveQuickSetup", [&] { history = m_context.engine().History(); });
    return history;
}

QString QuickSetupPanel::folderInEffect(FolderRefusal::Folder folder) const
{
    const HistoryRef history = m_context.engine().History();
    // Without an archive there is no folder in effect, and a refused box is emptied.
    return history ? FolderChoice::inEffect(history, folder) : QString();
}

QList<const QuickSetupPanel::DefaultAgent*> QuickSetupPanel::chosenAgents() const
{
    using Id = FolderKind::Id;
    const auto kindFolder = [](Id id) { return FolderKinds::of(id).defaultFolder.number; };
    // Static because callers keep pointers to these entries: they travel in the plan from
    // planAgents() to buildConfiguration(), long after this method has returned.
    static const DefaultAgent agents[] = {
        { s_agentOrder[0], FolderKinds::inbox.number, true, false },
        { s_agentOrder[1], FolderKinds::sentItems.number, true, false },
        { s_agentOrder[2], kindFolder(Id::Calendar), false, true },
        { s_agentOrder[3], kindFolder(Id::Tasks), false, false },
        { s_agentOrder[4], kindFolder(Id::Notes), false, false },
        { s_agentOrder[5], kindFolder(Id::Contacts), false, false },
    };
    // Runs parallel to the table above. The Emails box stands twice, so ticking Emails and Notes
    // gives "Received Emails", "Sent Emails" and "Notes", in this order.
    const QCheckBox* boxes[] = { m_emails, m_emails, m_calendar, m_tasks, m_notes, m_contacts };
    QList<const DefaultAgent*> chosen;
    for (std::size_t i = 0; i < std::size(agents); ++i) {
        if (boxes[i]->checkState() == Qt::Checked)
            chosen.append(&agents[i]);
    }
    return chosen;
}

// Reads from the mail client what the agents need, the folder's path and item type, so that
// buildConfiguration() does not have to ask for these folders again. One folder that cannot be had
// fails the whole plan, before anything in the archive has changed.
QList<QuickSetupPanel::PlannedAgent> QuickSetupPanel::planAgents(outlook::NameSpace& session) const
{
    QList<PlannedAgent> planned;
    for (const DefaultAgent* agent : chosenAgents()) {
        const std::shared_ptr<outlook::Folder> folder = session.getDefaultFolder(agent->defaultFolder);
        if (!folder)
            throw AutomationError::objectNotSet();
        planned.append({ agent, folder->folderPath(), ArchiveUtils::FolderTypeName(folder->defaultItemType()) });
    }
    return planned;
}

// Throws on the first failure and undoes nothing itself; saveQuickSetup() restores what
// ClearConfig removed.
void QuickSetupPanel::buildConfiguration(const HistoryRef& history, const QList<PlannedAgent>& agents)
{
    const bool quarterly = m_quarter->isChecked();
    history.ClearConfig();
    if (quarterly) {
        history.SetPeriodUnits(QStringLiteral("Quarter"));
        history.SetPeriodFormat(QStringLiteral("File '@yyyy mmm'-'$mmm'"));
    } else {
        history.SetPeriodUnits(QStringLiteral("Year"));
        history.SetPeriodFormat(QStringLiteral("File '@yyyy'"));
    }
    for (const PlannedAgent& planned : agents) {
        const QString templateName = QString::fromLatin1(planned.agent->templateName);
        // The template's name is also the key looked up below when no agent comes back.
        const AgentRef agent = history.CreateAgent(templateName);
        if (!agent) {
            // The user is told which template is missing; any other refusal is the engine's own.
            if (m_context.config().Entry(s_templates + templateName))
                throw AutomationError::objectNotSet();
            QString message = text(s_quickSetup + QStringLiteral(".MsgNoTemplate"));
            throw AutomationError(
                AutomationError::ObjectNotSet, message.replace(QStringLiteral("$Template"), templateName));
        }
        agent.AddFolder(planned.folderPath);
        agent.SetMonitorType(planned.monitorType);
        if (quarterly && planned.agent->quarterlyRemovePeriod)
            agent.SetRemovePeriod(qint16(7));
        if (quarterly && planned.agent->quarterlyStores) {
            agent.SetStoreCount(qint16(1));
            agent.SetStoreFormat(QStringLiteral("'@MMM'-'$MMM'"));
            agent.SetStoreUnits(QStringLiteral("Quarter"));
        }
    }
    history.SetName(QStringLiteral("History"));
    history.SetPeriodCount(1);
    const std::optional<AutomationDate> reference = AutomationDateTime::fromDate(m_referenceDate->date());
    // An invalid date fails here, after the old configuration was cleared, and relies on the
    // caller's restoration.
    if (!reference)
        throw AutomationError::invalidCall();
    history.SetPeriodReferenceDate(*reference);
    // The engine refuses a store folder that is the backup folder at that moment: a new store folder
    // that was the backup folder until now is set once that backup folder has gone.
    if (FolderPathCheck::sameFolder(m_storePath->text(), history.BackupPath()))
        history.SetBackupPath(QString());
    // When the user swaps store A and backup B, the new store B is still the backup folder at this
    // point. The backup is emptied first, the store becomes B, and the backup then becomes A.
    history.SetStorePath(m_storePath->text());
    // Blanks, which the person agreed to as no backup folder, are none.
    history.SetBackupPath(noBackupFolder() ? QString() : m_backupPath->text());
}

bool QuickSetupPanel::noBackupFolder() const
{
    // Spaces alone count as empty. leaveQuickSetup() and buildConfiguration() both ask here, so
    // what was confirmed as no backup is also saved as none.
    return m_backupPath->text().trimmed().isEmpty();
}

// Puts the saved XML back under the archive's key, making the collection again if it has gone. A
// failure goes to the caller, whose trap takes it.
void QuickSetupPanel::restoreConfiguration(const QString& historyKey, const QString& savedXml) const
{
    const StowletRef& engine = m_context.engine();
    // The loaded archive has to go first; otherwise the last call would have no reason to read the
    // restored entry.
    engine.FreeHistory();
    const ConfigEntryRef config = m_context.config();
    ConfigEntryRef entry = config.Entry(historyKey);
    if (!entry)
        entry = config.Entry(historyKey, true, QStringLiteral("Collection"));
    entry.SetXML(savedXml);
    // Loads the archive afresh from what was put back.
    engine.History();
}

// Gives the plan, or nothing after a failure. A busy file and a mail client that cannot be opened
// are told here and set m_toldUserOfFailure; any other failure is left in m_lastFailure for the
// caller to tell.
std::optional<QList<QuickSetupPanel::PlannedAgent>> QuickSetupPanel::planWithMailClient()
{
    QString told;
    bool busy = false;
    {
        // The inner block ends the wait before the message box below opens.
        const MailClientWait wait;
        // Separates two kinds of failure: before it turns true there was no session with the mail
        // client, after it the session was there and a folder was the trouble.
        bool opened = false;
        try {
            const std::shared_ptr<outlook::Application> application = outlook::Application::create();
            const std::shared_ptr<outlook::NameSpace> session = application->getNamespace(QStringLiteral("MAPI"));
            if (!session)
                throw AutomationError::objectNotSet();
            opened = true;
            return planAgents(*session);
        } catch (const std::exception& failure) {
            if (BusyAnswer::is(failure)) {
                // Told as every window tells a busy file: the mail client's mailbox, or one of the
                // archive's store files that the mail client has open, by its period.
                busy = true;
                m_trap.logFailure("SaveQuickSetup", failure);
                // If no button was recorded, the text names OK.
                told = BusyAnswer::actionText(
                    m_asked.isEmpty() ? BusyTold::captionOf(*m_okButton) : m_asked, failure, archiveNow());
            } else if (!opened) {
                told = text(s_quickSetup + QStringLiteral(".MsgNoOutlook"));
            } else {
                // A folder the mail client does not give: the caller tells of the failure.
                m_lastFailure = AutomationError::fromFailure(failure).description();
                m_trap.logFailure("SaveQuickSetup", failure);
                return std::nullopt;
            }
        }
    }
    MessageBox::show(told);
    m_toldUserOfFailure = true;
    // A busy failure was already logged in the catch with its cause; here the missing mail client
    // is logged by the text shown.
    if (!busy)
        m_trap.log("SaveQuickSetup", told);
    return std::nullopt;
}

bool QuickSetupPanel::saveQuickSetup()
{
    // Cleared at the start, so a second attempt does not report the outcome of the first.
    m_lastFailure.clear();
    m_toldUserOfFailure = false;
    const std::optional<QList<PlannedAgent>> agents = planWithMailClient();
    if (!agents)
        return false;

    // The new configuration is planned completely before the archive is touched; a failure while
    // it is built puts the earlier one back, so that a failed setup leaves the archive as it was.
    QString historyKey;
    QString savedXml;
    // Turns true just before buildConfiguration(), the first step that can destroy anything; a
    // failure earlier than that needs no restoration.
    bool cleared = false;
    FolderRefusal refusal;
    const bool saved = m_trap.run("SaveQuickSetup", [&] {
        try {
            const HistoryRef history = m_context.engine().History();
            if (!history)
                throw AutomationError::objectNotSet();
            historyKey = history.MyRoot();
            const ConfigEntryRef historyEntry = m_context.config().Entry(historyKey);
            // An archive without a stored entry gives an empty text, and the restoration below is
            // then skipped because there is nothing to put back.
            savedXml = historyEntry ? historyEntry.XML() : QString();
            cleared = true;
            buildConfiguration(history, *agents);
            // Sent before the file is written, so listeners may hear of the new agents even when
            // the save then fails and the earlier setup returns.
            Q_EMIT agentsReplaced();
            if (!m_context.config().SaveToFile())
                throw AutomationError::pathFileAccess();
        } catch (const std::exception& failure) {
            // The details are taken out here because the trap reports just success or failure; the
            // rethrow lets it log the failure and answer false.
            const AutomationError error = AutomationError::fromFailure(failure);
            m_lastFailure = error.description();
            refusal = FolderRefusal::of(error);
            throw;
        }
    });
    if (!saved && cleared && !savedXml.isEmpty())
        m_trap.run("SaveQuickSetup", [&] { restoreConfiguration(historyKey, savedXml); });
    // A folder the engine refused is told with the folder in effect once the earlier setup is back.
    if (refusal) {
        // Has to come after the restoration: the folder in effect is then the earlier one and not
        // a half-built setting. A trap of its own keeps the plain failure text in m_lastFailure if
        // the archive cannot be read now.
        m_trap.run("SaveQuickSetup", [&] {
            const bool store = refusal.folder() == FolderRefusal::Folder::Store;
            const HistoryRef history = m_context.engine().History();
            m_lastFailure = FolderChoice::refusalText(refusal, (store ? m_storePath : m_backupPath)->text(),
                history ? FolderChoice::inEffect(history, refusal.folder()) : QString());
        });
    }
    return saved;
}

} // namespace qv
