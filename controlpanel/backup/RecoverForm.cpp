/*
 * Runs one recovery from a folder of dated configuration backups, from listing them to handing the
 * chosen one to the engine. Both folders must be set before showModal, which loads the window and
 * then blocks until it closes. Loading resets the state, reads the layout metrics, places the
 * controls and fills m_backups together with the list widget; a row number in one is an index into
 * the other. The current choice lives in m_configFile, which the load and the row handler write
 * and the Recover button reads. The outcome stays in m_recovered and m_refused for the opener.
 */
#include "controlpanel/backup/RecoverForm.h"

#include "archiveutils/BackupFileName.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/FolderChoice.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/BackupConfigFileRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ContinuingTrap.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/StowletRef.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/TwipsLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

namespace qv {

namespace {

    const ErrorTrap s_trap(PopupWindow::component, RecoverForm::module);

    // Full keys of the dialog's messages below the configuration root.
    const QString s_messagePrefix = QStringLiteral("Componants.StowletControl.Strings.frmRecover.");

    QString message(const PanelContext& context, const char* name)
    {
        return context.config().GetContent(s_messagePrefix + QString::fromLatin1(name)).toString();
    }

    bool folderExists(const QString& path)
    {
        // An empty path counts as no folder, and so does a path that leads to a plain file.
        return !path.isEmpty() && QFileInfo(path).isDir();
    }

    // Whether the engine's BackupConfigFile takes the file for a configuration backup.
    bool isEngineBackup(const QString& filePath)
    {
        return BackupConfigFileRef::create().SetFile(filePath);
    }

} // namespace

RecoverForm::RecoverForm(PanelContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(module);
    buildDesign();
}

RecoverForm::~RecoverForm() = default;

void RecoverForm::buildDesign()
{
    setSizeGripEnabled(true);
    const auto label = [this](const char* name, bool wrap) {
        auto* made = new QLabel(this);
        made->setObjectName(QString::fromLatin1(name));
        made->setWordWrap(wrap);
        made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return made;
    };
    m_fromLabel = label("lblFrom", false);
    m_sourcePath = label("lblSourcePath", true);
    m_toLabel = label("lblTo", false);
    m_destinationPath = label("lblDestinationPath", true);
    m_usingLabel = label("lblUsing", false);
    m_chosenConfig = label("lblChosenConfig", true);
    m_configFiles = new QListWidget(this);
    m_configFiles->setObjectName(QStringLiteral("lstConfigFiles"));
    m_configFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows must stay in the order they were added, because onRowChosen uses the row number as an
    // index into m_backups.
    m_configFiles->setSortingEnabled(false);
    m_recover = new QPushButton(this);
    m_recover->setObjectName(QStringLiteral("cmdRecover"));
    // Push buttons in a QDialog are auto-default unless told otherwise; with this off on both,
    // Enter in the list does not start a recovery or close the window.
    m_recover->setAutoDefault(false);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setAutoDefault(false);
    // A row highlighted by a click or by the keys is the chosen one; a row that only takes the
    // keyboard focus without being highlighted chooses nothing.
    connect(m_configFiles, &QListWidget::itemSelectionChanged, this, [this] {
        // Clearing the highlight also raises this signal; the empty selection is ignored, so the
        // choice made before it stands.
        const QList<QListWidgetItem*> highlighted = m_configFiles->selectedItems();
        if (!highlighted.isEmpty())
            onRowChosen(m_configFiles->row(highlighted.first()));
    });
    connect(m_recover, &QPushButton::clicked, this, &RecoverForm::onRecover);
    connect(m_cancel, &QPushButton::clicked, this, [this] { s_trap.run("cmdCancel_Click", [this] { reject(); }); });
    // The height is provisional: layoutForm sets the final one from the place of the buttons.
    TwipsLayout(this).resizeClient(this, clientWidth, 3000);
}

void RecoverForm::showModal()
{
    formLoad();
    ModalDialog::exec(*this);
}

void RecoverForm::formLoad()
{
    // The same object can be shown again, so the result and the lists of an earlier showing are
    // dropped before anything that can fail.
    m_recovered = false;
    m_backups.clear();
    m_configFiles->clear();
    // Every position below is computed from these metrics, so without them neither the layout nor
    // the load is attempted.
    if (!s_trap.run("Form_Load", [this] { m_metrics = DialogSection::readMetrics(s_trap); }))
        return;
    layoutForm();
    loadForm();
}

void RecoverForm::layoutForm()
{
    s_trap.run("LayoutForm", [this] {
        const FormLayoutMetrics& m = m_metrics;
        const TwipsLayout layout(this, DialogSection::frame(m));
        // The design width stays; every width follows the window's outer width.
        layout.resizeClient(this, clientWidth, layout.toTwipsY(height()));
        const int windowWidth = layout.outerWidth();
        const DialogSection section(module);
        setWindowTitle(section.text(QStringLiteral("Caption")));

        int row = m.border;
        m_fromLabel->setText(section.text(QStringLiteral("lblFrom")));
        layout.place(m_fromLabel, m.border, row + m.textOffset, m.labelColumnWidth, m.rowHeight);
        const QRect from = layout.placeOf(m_fromLabel);
        const int pathLeft = from.left() + from.width() + m.border;
        // Three borders are left of the label, between label and path, and at the right edge; the
        // other two are the window frame's sides. With an outer width of 6000, border 100, frame
        // 50 and label column 1000, the path starts at 1200 and is 6000 - 1400 = 4600 wide. It
        // ends at 5800, one border short of the 5900 client width.
        const int pathWidth = windowWidth - (3 * m.border + 2 * m.formBLRBorder + m.labelColumnWidth);
        layout.place(m_sourcePath, pathLeft, row + m.textOffset, pathWidth, 2 * m.rowHeight);
        // Each of the three path lines takes two row heights, room for a long path to wrap, while
        // its caption takes one.
        row += m.border + 2 * m.rowHeight;

        m_toLabel->setText(section.text(QStringLiteral("lblTo")));
        layout.place(m_toLabel, m.border, row + m.textOffset, from.width(), m.rowHeight);
        layout.place(m_destinationPath, pathLeft, row + m.textOffset, pathWidth, 2 * m.rowHeight);
        row += m.border + 2 * m.rowHeight;

        m_usingLabel->setText(section.text(QStringLiteral("lblUsing")));
        layout.place(m_usingLabel, m.border, row + m.textOffset, from.width(), m.rowHeight);
        layout.place(m_chosenConfig, pathLeft, row + m.textOffset, pathWidth, 2 * m.rowHeight);
        row += m.border + 2 * m.rowHeight;
        m_configFiles->clear();

        layout.place(m_configFiles, m.border, row, windowWidth - (3 * m.border + 2 * m.formBLRBorder), 3 * m.rowHeight);
        const QRect list = layout.placeOf(m_configFiles);
        row = m.border + list.top() + list.height();

        m_cancel->setText(section.text(QStringLiteral("cmdCancel")));
        // The buttons are placed from the right: Cancel ends flush with the list and Recover sits
        // one border to its left.
        const int cancelLeft = list.left() + list.width() - m.buttonWidth;
        layout.place(m_cancel, cancelLeft, row, m.buttonWidth, m.rowHeight);
        m_recover->setText(section.text(QStringLiteral("cmdRecover")));
        layout.place(m_recover, cancelLeft - (m.buttonWidth + m.border), row, m.buttonWidth, m.rowHeight);
        const QRect recover = layout.placeOf(m_recover);
        // The outer height is the bottom of the buttons plus a border, plus the frame's top and
        // bottom, since placements are relative to the client area.
        layout.resizeOuter(
            this, windowWidth, recover.top() + recover.height() + m.border + m.formTopBorder + m.formBLRBorder);
    });
}

void RecoverForm::loadForm()
{
    s_trap.run("LoadForm", [this] {
        m_backups.clear();
        const QString invalid = message(m_context, "InvalidFolder");
        m_sourceInvalid = !folderExists(m_sourceFolder);
        // Only the label shows the message; the folder itself keeps its value, and the flag is
        // what disables Recover.
        m_sourcePath->setText(m_sourceInvalid ? invalid : m_sourceFolder);
        m_destinationInvalid = !folderExists(m_destinationFolder);
        m_destinationPath->setText(m_destinationInvalid ? invalid : m_destinationFolder);
        if (!m_sourceInvalid)
            listBackups();
        if (!m_backups.isEmpty()) {
            m_configFiles->clear();
            // Each pass overwrites the choice, so the last one, the newest, remains. With backups
            // of 1, 2 and 3 March the label and m_configFile end on 3 March.
            for (const Backup& backup : std::as_const(m_backups)) {
                const QString shown = BackupFileName::displayDate(backup.date);
                m_configFiles->addItem(shown);
                m_chosenConfig->setText(shown);
                m_configFile = backup.fileName;
            }
            // No row starts highlighted although the newest is chosen, so a click on any row, the
            // newest included, changes the selection and reaches onRowChosen.
            m_configFiles->setCurrentRow(-1);
            m_configFiles->clearSelection();
            m_noConfigFile = false;
        } else {
            m_chosenConfig->setText(message(m_context, "NoConfigFile"));
            m_noConfigFile = true;
        }
        setRecoverButtonStatus();
    });
}

void RecoverForm::listBackups()
{
    // The backups are recognised and dated by the engine's own name rule here, so that a folder of
    // many files costs one engine call (the configuration file's name); the engine checks only the
    // backup that is recovered.
    const QString configName = BackupConfigFileRef::create().ConfigName();
    // Hidden files are listed too, and sorting is left out because the insertion below orders the
    // backups by date.
    const QFileInfoList files = QDir(m_sourceFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    ContinuingTrap trap = s_trap.steps(QStringLiteral("LoadForm"));
    for (const QFileInfo& file : files) {
        Backup backup { file.fileName(), {} };
        // A name whose moment is out of range is no backup (logged when the listing ends).
        trap.step([&] { backup.date = BackupFileName::dateOf(backup.fileName, configName); });
        // A step that throws leaves the date at its default, so this one test drops both the
        // failed names and those given no date.
        if (backup.date == AutomationDate {})
            continue;
        // Before the first backup of the same moment or later: oldest first, whatever order the
        // folder gives.
        const auto at = std::lower_bound(m_backups.begin(), m_backups.end(), backup.date,
            [](const Backup& listed, AutomationDate date) { return listed.date < date; });
        m_backups.insert(at, backup);
    }
}

void RecoverForm::setRecoverButtonStatus()
{
    m_recover->setEnabled(!m_sourceInvalid && !m_noConfigFile && !m_destinationInvalid);
}

void RecoverForm::onRowChosen(int row)
{
    s_trap.run("lstConfigFiles_Click", [&] {
        // This also covers the time after done() has emptied m_backups while the widget still
        // holds its rows.
        if (row < 0 || row >= m_backups.size())
            return;
        m_chosenConfig->setText(m_configFiles->item(row)->text());
        m_configFile = m_backups.at(row).fileName;
    });
}

void RecoverForm::onRecover()
{
    // A refusal from an earlier press must not be taken for the result of this one.
    m_refused = FolderRefusal();
    s_trap.run("cmdRecover_Click", [this] {
        // The engine's check comes first, and a file it does not take never reaches recover().
        // Anything thrown here leaves the lambda before accept(), so that path does not close the
        // dialog.
        if (isEngineBackup(QDir(m_sourceFolder).filePath(m_configFile)) && recover()) {
            m_recovered = true;
        } else if (m_refused) {
            // Told with the folder in effect, which the recovery left as it was.
            const bool store = m_refused.folder() == FolderRefusal::Folder::Store;
            // Without a history there is no folder in effect to name, and an empty text is passed
            // instead.
            const HistoryRef history = m_context.engine().History();
            FolderChoice::tell(m_refused, store ? m_destinationFolder : m_sourceFolder,
                history ? FolderChoice::inEffect(history, m_refused.folder()) : QString(), this,
                message(m_context, "RecoveryFailed"));
        } else {
            MessageBox::show(
                message(m_context, "RecoveryFailed"), MessageBox::Buttons::Ok, {}, MessageBox::Icon::None, {}, this);
        }
        // Success, refusal and plain failure all close the dialog with the same result code; the
        // opener tells them apart by recovered() and refusal().
        accept();
    });
}

bool RecoverForm::recover()
{
    try {
        return m_context.engine().Recover(m_sourceFolder, m_destinationFolder, m_configFile);
    } catch (const AutomationError& failure) {
        m_refused = FolderRefusal::of(failure);
        // Only a folder refusal becomes a false result; any other engine error goes on unchanged
        // to the trap in onRecover.
        if (!m_refused)
            throw;
        return false;
    }
}

void RecoverForm::done(int result)
{
    // Only the list is released here: m_recovered and m_refused must outlast the window, as the
    // opener reads them after showModal returns.
    s_trap.run("Form_Unload", [this] { m_backups.clear(); });
    QDialog::done(result);
}

} // namespace qv
