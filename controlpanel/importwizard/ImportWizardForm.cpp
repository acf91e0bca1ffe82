/*
 * Builds the wizard's widgets, places them from configured metrics and carries the user's choices
 * from page to page until Finish schedules them. The constructor only creates widgets with design
 * captions; formLoad then reads the metrics, opens the mail client, lays out the pages and starts
 * the first one. Data flows one way: closing a watched explorer adds a path to m_rootFolders,
 * leaving the Agents page rebuilds m_importEntries from those paths, the Run page edits the
 * entries in place, and finishImports hands them to the scheduler. Closing the window clears this
 * working state, so the result is kept apart in m_scheduled.
 */
#include "controlpanel/importwizard/ImportWizardForm.h"

#include "archiveutils/ArchiveUtils.h"
#include "archiveutils/FolderKinds.h"
#include "controlpanel/shell/BusyTold.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/HistoryRef.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Explorer.h"
#include "platform/outlook/Explorers.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace qv {

namespace {

    // Holds the component and module names, so a handler below gives only its own procedure name.
    // The folder survey and the scheduler get this same trap.
    const ErrorTrap s_trap(PopupWindow::component, ImportWizardForm::module);

    // Root of the texts that text() reads. With s_strings and the key cmdNext, the full path is
    // Componants.StowletControl.Strings.ImportWizard.cmdNext.
    const QString s_section = QStringLiteral("Componants.StowletControl");
    const QString s_strings = QStringLiteral(".Strings.ImportWizard.");

    // Every page is this wide, in twips.
    constexpr int s_pageWidth = 8000;

    // The Agents page's rows, in FolderSurvey::Kind order: the row's name (its label's and
    // selector's) and the design caption of its label.
    struct AgentRow
    {
        const char* name;
        const char* designCaption;
    };
    // The name is also part of string keys and object names: SentItems gives the label
    // lblAgSentItems, the selector cboAgSentItems and the caption key lblAgSentItems. Renaming a
    // row therefore means renaming its configured text too.
    constexpr std::array<AgentRow, FolderSurvey::kindCount> s_agentRows { {
        { "Inbox", "Inbox" },
        { "SentItems", "Sent Items" },
        { "DeletedItems", "Deleted Items" },
        { "OtherMailAndPost", "Other Mail or Post" },
        { "Calendar", "Calendar" },
        { "Tasks", "Tasks" },
        { "Journal", "Journal" },
        { "Notes", "Notes" },
        { "Contacts", "Contacts" },
    } };

    const QString s_mailAndPost = QString::fromLatin1(FolderKinds::of(FolderKind::Id::MailAndPost).name);

    // The selector that offers, and may show, agents of a monitor type other than mail and post.
    std::optional<FolderSurvey::Kind> selectorOfType(const QString& monitorType)
    {
        // Mail and post agents have no single selector: fillAgents adds them to four of them, so
        // they are turned away here.
        if (monitorType == s_mailAndPost)
            return std::nullopt;
        return FolderSurvey::kindOf(monitorType, QString());
    }

    // The enum value is used directly as the index into s_agentRows, m_agLabels and m_agSelectors.
    // Reordering FolderSurvey::Kind without reordering the rows would put captions beside the
    // wrong selectors.
    int kindRow(FolderSurvey::Kind kind)
    {
        return int(kind);
    }

    // The eight metrics the wizard lays itself out with (CharWidth is not among them).
    FormLayoutMetrics readMetrics()
    {
        const ConfigSection section(s_trap, FormLayoutMetrics::section);
        // Wraps each setting as a LayoutMetric, so that the sums in the layout methods are done in
        // that type.
        const auto read = [&](const char* name) { return LayoutMetric(section.read(FormLayoutMetrics::setting(name))); };
        FormLayoutMetrics m;
        m.textOffset = read("TextOffset");
        m.border = read("Border");
        m.rowHeight = read("RowHeight");
        m.buttonWidth = read("ButtonWidth");
        m.formBLRBorder = read("FormBLRBorder");
        m.formTopBorder = read("FormTopBorder");
        m.labelColumnWidth = read("LabelColumnWidth");
        m.dataColumnWidth = read("DataColumnWidth");
        return m;
    }

    // Drops the milliseconds, which the picker's design format does not show: 14:03:27.845 becomes
    // 14:03:27.000. The callers use one such value both as the picker's minimum and as its time,
    // so the two are equal.
    QDateTime nowToTheSecond()
    {
        QDateTime now = QDateTime::currentDateTime();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        return now;
    }

} // namespace

// Needs neither the mail client nor the configuration texts; both are first used in formLoad, so
// the window must go through load() or run() before it is used.
ImportWizardForm::ImportWizardForm(PanelContext& context, QWidget* parent)
    : WizardFrame(parent)
    , m_context(context)
{
    setObjectName(module);
    buildDesign();
}

// Closing the window normally has released the explorer already in formUnload. This covers a
// wizard destroyed without being closed, whose explorer window may live on.
ImportWizardForm::~ImportWizardForm()
{
    releaseExplorer();
}

// The window as designed, before the layout places and captions it.
void ImportWizardForm::buildDesign()
{
    setWindowTitle(QStringLiteral("Import Wizard"));
    buildSourcePage();
    buildAgentsPage();
    buildRunPage();
    // The pages lie on top of each other: each covers the ones behind it.
    for (QWidget* panel : { m_source.data(), m_agents.data(), m_run.data() }) {
        // Without a filled background the pages lying behind would show through. All of them start
        // hidden; start() in formLoad brings up the first.
        panel->setAutoFillBackground(true);
        panel->hide();
    }
    // After the key and the panel come the routine run on showing the page, the one run on Next
    // and the one run on Previous. Source has nothing before it and Run nothing after it, so those
    // places are empty; Agents surveys in both directions.
    addPage({ sourcePage, m_source, [this] { loadSource(); }, [this] { sourceChosen(); }, {} });
    addPage({ agentsPage, m_agents, {}, [this] { exitAgents(); }, [this] { exitAgents(); } });
    addPage({ runPage, m_run, [this] { loadRun(); }, {}, [this] { exitRun(); } });
    setFinishRoutine([this] { finishImports(); });
    const TwipsLayout layout(this);
    layout.resizeClient(this, s_pageWidth + 240, 5400);
}

void ImportWizardForm::buildSourcePage()
{
    m_source = new QWidget(this);
    m_source->setObjectName(QStringLiteral("picSource"));
    m_soDescription = new QLabel(m_source);
    m_soDescription->setObjectName(QStringLiteral("lblSoDescription"));
    m_soDescription->setWordWrap(true);
    m_soRootFolders = new QListWidget(m_source);
    m_soRootFolders->setObjectName(QStringLiteral("lstSoRootFolders"));
    // The rows must stay in the order they were added, because cmdSoRemoveClick uses a row's
    // number as its position in m_rootFolders.
    m_soRootFolders->setSortingEnabled(false);
    m_soRootFolders->setSelectionMode(QAbstractItemView::SingleSelection);
    m_soAdd = new QPushButton(QStringLiteral("Add"), m_source);
    m_soAdd->setObjectName(QStringLiteral("cmdSoAdd"));
    m_soRemove = new QPushButton(QStringLiteral("Remove"), m_source);
    m_soRemove->setObjectName(QStringLiteral("cmdSoRemove"));
    connect(m_soAdd, &QPushButton::clicked, this, [this] { cmdSoAddClick(); });
    connect(m_soRemove, &QPushButton::clicked, this, [this] { cmdSoRemoveClick(); });
}

void ImportWizardForm::buildAgentsPage()
{
    m_agents = new QWidget(this);
    m_agents->setObjectName(QStringLiteral("picAgents"));
    m_agDescription = new QLabel(QStringLiteral("Label2"), m_agents);
    m_agDescription->setObjectName(QStringLiteral("lblAgDescription"));
    m_agDescription->setWordWrap(true);
    for (int row = 0; row < FolderSurvey::kindCount; ++row) {
        const QString name = QString::fromLatin1(s_agentRows[row].name);
        m_agLabels[row] = new QLabel(QString::fromLatin1(s_agentRows[row].designCaption), m_agents);
        m_agLabels[row]->setObjectName(QStringLiteral("lblAg") + name);
        // A drop-down whose text can be typed; its entries stay in the order they were added, and
        // a typed text adds none.
        auto* selector = new QComboBox(m_agents);
        selector->setObjectName(QStringLiteral("cboAg") + name);
        selector->setEditable(true);
        selector->setInsertPolicy(QComboBox::NoInsert);
        // Stored under the kind's number, which is how fillAgents and agentShown find the selector
        // again.
        m_agSelectors[row] = selector;
    }
}

void ImportWizardForm::buildRunPage()
{
    m_run = new QWidget(this);
    m_run->setObjectName(QStringLiteral("picRun"));
    m_ruDescription = new QLabel(QStringLiteral("Label1"), m_run);
    m_ruDescription->setObjectName(QStringLiteral("lblRuDescription"));
    m_ruDescription->setWordWrap(true);
    m_ruImportList = new Grid(m_run);
    m_ruImportList->setObjectName(QStringLiteral("fgcRuImportList"));
    // Row 0 holds the headings, so import entries start at row 1; loadRun and cmdRuChangeClick
    // both count on this shift.
    m_ruImportList->setHeadingRow(true);
    m_ruLater = new QRadioButton(QStringLiteral("Option2"), m_run);
    m_ruLater->setObjectName(QStringLiteral("optRuLater"));
    m_ruWhen = new QDateTimeEdit(m_run);
    m_ruWhen->setObjectName(QStringLiteral("dtpRuWhen"));
    m_ruWhen->setDisplayFormat(QStringLiteral("dd MMM yy HH:mm:ss"));
    m_ruWhen->setCalendarPopup(true);
    m_ruNow = new QRadioButton(QStringLiteral("Option1"), m_run);
    m_ruNow->setObjectName(QStringLiteral("optRuNow"));
    // Over the grid, so it is created after it.
    m_ruChange = new QPushButton(QStringLiteral("^"), m_run);
    m_ruChange->setObjectName(QStringLiteral("cmdRuChange"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // this one while it has the focus, changing an agent unasked.
    m_ruChange->setAutoDefault(false);
    m_ruChange->hide();
    // Uses clicked and not toggled, so that the setChecked calls in loadRun do not run these
    // handlers.
    connect(m_ruLater, &QRadioButton::clicked, this, [this] { optRuLaterClick(); });
    connect(m_ruNow, &QRadioButton::clicked, this, [this] { optRuNowClick(); });
    connect(m_ruImportList, &Grid::currentCellEntered, this, [this](int row, int column) { cellEntered(row, column); });
    // The button belongs to one agent cell. It goes when that cell is left, and cellEntered puts
    // it back if the next cell is in the agent column.
    connect(m_ruImportList, &Grid::currentCellLeft, this, [this] { m_ruChange->hide(); });
    connect(m_ruChange, &QPushButton::clicked, this, [this] { cmdRuChangeClick(); });

    // The page's menu, popped up from the panel; its one item does nothing.
    m_agentListMenu = new QMenu(QStringLiteral("&AgentList"), this);
    m_agentListMenu->setObjectName(QStringLiteral("mnuAgentList"));
    m_agentListMenu->addAction(QStringLiteral("New item"))->setObjectName(QStringLiteral("mnuNewItem"));
    m_run->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_run, &QWidget::customContextMenuRequested, this, [this] { popUpAgentListMenu(); });
}

// The suffix starts with a dot and is appended to s_section as it is. Texts shared with other
// windows, such as .Strings.None, are read by leaving out s_strings.
QString ImportWizardForm::text(const QString& suffix) const
{
    return ConfigClient::requiredRoot().GetContent(s_section + suffix).toString();
}

void ImportWizardForm::load()
{
    formLoad();
}

int ImportWizardForm::run()
{
    formLoad();
    return ModalDialog::exec(*this);
}

void ImportWizardForm::formLoad()
{
    // Set before the work starts, so that formUnload also clears up after a load that stopped
    // part-way.
    m_loaded = true;
    BusyTold::run(s_trap, "Form_Load", windowTitle(), parentWidget(), [this] {
        m_metrics = readMetrics();
        m_outlook = outlook::Application::create();
        m_nameSpace = m_outlook->getNamespace(QStringLiteral("MAPI"));
        // A second load starts with no folders and no entries, whatever the one before it left.
        m_rootFolders.clear();
        m_importEntries.clear();
        // The order matters: layoutAgents and layoutRun take their description widths from the
        // Source page, and layoutForm takes the common page height from the last selector that
        // layoutAgents placed.
        layoutSource();
        layoutAgents();
        layoutRun();
        layoutForm();
        // The page becomes "Source" with Next on and Previous and Finish off; loading it then sets
        // Next from the root folder list.
        start();
    });
}

void ImportWizardForm::layoutForm()
{
    s_trap.run("LayoutForm", [this] {
        const FormLayoutMetrics& m = m_metrics;
        const TwipsLayout layout(this, DialogSection::frame(m));
        // The Contacts selector is the lowest control of the Agents page, so its top plus one row
        // and a border is the height that page needs. The other pages get the same height, so that
        // the buttons can stand at one place under all three.
        const int height = layout.placeOf(m_agSelectors[kindRow(FolderSurvey::Kind::Contacts)]).top() + m.rowHeight + m.border;
        for (QWidget* panel : { m_source.data(), m_agents.data(), m_run.data() }) {
            const QRect at = layout.placeOf(panel);
            layout.place(panel, at.left(), at.top(), at.width(), height);
        }
        const QRect page = layout.placeOf(m_source);
        // The distance from one button's left edge to the next. With, say, a button width of 1200,
        // a border of 100 and a page 8000 wide, Finish stands 6800 from the page's left edge, Next
        // at 5500, Previous at 4200 and Cancel at 2900.
        const LayoutMetric step = m.buttonWidth + m.border;
        finishButton()->setText(text(s_strings + QStringLiteral("cmdFinish")));
        layout.place(finishButton(), page.left() + page.width() - m.buttonWidth, page.top() + page.height() + m.border,
            m.buttonWidth, m.rowHeight);
        QPushButton* previousPlaced = finishButton();
        const std::array<std::pair<QPushButton*, const char*>, 3> rest { {
            { nextButton(), "cmdNext" },
            { previousButton(), "cmdPrev" },
            { cancelButton(), "cmdCancel" },
        } };
        // Each button is placed from the one before it, so the order of the array is the order on
        // screen from right to left, beginning beside Finish.
        for (const auto& [button, key] : rest) {
            button->setText(text(s_strings + QString::fromLatin1(key)));
            const QRect before = layout.placeOf(previousPlaced);
            layout.place(button, before.left() - step, before.top(), m.buttonWidth, m.rowHeight);
            previousPlaced = button;
        }
        // The width adds a border and the form's own side border on both sides. The height adds,
        // from top to bottom, the form's top border, a border above the page, one between page and
        // buttons, the button row, one border below it and the form's bottom border.
        const int outerWidth = page.width() + 2 * (m.border + m.formBLRBorder);
        const int outerHeight
            = page.height() + (m.formTopBorder + m.border + m.border + m.rowHeight + m.border + m.formBLRBorder);
        layout.resizeOuter(this, outerWidth, outerHeight);
        setWindowTitle(text(s_strings + QStringLiteral("frmImportWizard")));
    });
}

// Unloads before the base class ends the dialog. Since accept() also comes through here, the
// entries are already gone when run() returns.
void ImportWizardForm::done(int result)
{
    formUnload();
    WizardFrame::done(result);
}

void ImportWizardForm::formUnload()
{
    // A second close, or closing a window that was never loaded, does nothing. m_scheduled is left
    // alone on purpose of the caller, who reads it after run() has returned.
    if (!m_loaded)
        return;
    m_loaded = false;
    s_trap.run("Form_Unload", [this] {
        // The watched window stays open; closing it later must change nothing here.
        releaseExplorer();
        m_rootFolders.clear();
        m_importEntries.clear();
        m_outlook.reset();
        m_nameSpace.reset();
    });
}

// ---- Source page ----

void ImportWizardForm::layoutSource()
{
    s_trap.run("LayoutSource", [this] {
        const FormLayoutMetrics& m = m_metrics;
        const TwipsLayout layout(this, DialogSection::frame(m));
        layout.place(m_source, m.border, m.border, s_pageWidth, layout.placeOf(m_source).height());
        const int pageWidth = layout.placeOf(m_source).width();
        m_soDescription->setText(text(s_strings + QStringLiteral("lblSoDescription")));
        layout.place(m_soDescription, m.border, m.border, pageWidth - 2 * m.border, m.rowHeight + m.border);
        const QRect label = layout.placeOf(m_soDescription);
        layout.place(m_soRootFolders, m.border, label.top() + label.height() + m.border, label.width(),
            5 * (m.rowHeight + m.border));
        const QRect list = layout.placeOf(m_soRootFolders);
        m_soRemove->setText(text(s_strings + QStringLiteral("cmdSoRemove")));
        // Aligned to the page's right edge, with Add one button and one border further left. With
        // a button width of 1200 and a border of 100 on the 8000 wide page, Remove starts at 6700
        // and Add at 5400.
        layout.place(m_soRemove, pageWidth - (m.buttonWidth + m.border), list.top() + list.height() + m.border,
            m.buttonWidth, m.rowHeight);
        const QRect remove = layout.placeOf(m_soRemove);
        m_soAdd->setText(text(s_strings + QStringLiteral("cmdSoAdd")));
        layout.place(m_soAdd, remove.left() - (m.buttonWidth + m.border), remove.top(), m.buttonWidth, m.rowHeight);
    });
}

void ImportWizardForm::loadSource()
{
    s_trap.run("LoadSource", [this] {
        // Refills the list from m_rootFolders whenever the page is shown, which brings both back
        // to the same texts in the same order.
        m_soRootFolders->clear();
        m_soRootFolders->addItems(m_rootFolders);
        setNextEnabled(m_soRootFolders->count() > 0);
    });
}

// The check run on Next. It tests the same condition that loadSource, explorerClose and
// cmdSoRemoveClick use to switch the button on and off.
bool ImportWizardForm::sourceChosen() const
{
    return m_soRootFolders->count() > 0;
}

void ImportWizardForm::cmdSoAddClick()
{
    s_trap.run("cmdSoAdd_Click", [this] {
        MessageBox::show(text(QStringLiteral(".Strings.ControlPanel.Agents.MsgFolderInstruct")), MessageBox::Buttons::Ok);
        const auto inbox = m_nameSpace->getDefaultFolder(outlook::NameSpace::FolderInbox);
        const auto explorer = m_outlook->explorers()->add(inbox, 0);
        // Watching comes before noting the folder, because watchExplorer goes through
        // releaseExplorer, which clears m_explorerFolder. Noting the Inbox's path now means that
        // closing the window without switching folders still adds a folder, and connecting before
        // display() lets no event of the shown window be missed.
        watchExplorer(explorer);
        m_explorerFolder = explorer->currentFolder()->folderPath();
        explorer->display();
    });
}

void ImportWizardForm::watchExplorer(const std::shared_ptr<outlook::Explorer>& explorer)
{
    // A window watched before stays open; its events no longer reach the wizard.
    releaseExplorer();
    m_explorer = explorer;
    // The wizard is given as the context object, which is what lets releaseExplorer drop both
    // connections by naming the receiver alone.
    connect(explorer.get(), &outlook::Explorer::folderSwitch, this, [this] { explorerFolderSwitch(); });
    connect(explorer.get(), &outlook::Explorer::closing, this, [this] { explorerClose(); });
}

// Ends the watch without closing the window. It can be called when nothing is watched, as
// formUnload and the destructor may do. Dropping the reference alone would not be enough, since
// the window may be kept alive elsewhere and go on sending events.
void ImportWizardForm::releaseExplorer()
{
    if (m_explorer)
        disconnect(m_explorer.get(), nullptr, this, nullptr);
    m_explorer.reset();
    m_explorerFolder.clear();
}

void ImportWizardForm::explorerFolderSwitch()
{
    // Keeps the latest path, so that explorerClose has it ready and need not ask a window that is
    // closing. m_explorer is set here, because the connection ends before the reference is
    // dropped.
    s_trap.run("mobjExplorer_FolderSwitch", [this] { m_explorerFolder = m_explorer->currentFolder()->folderPath(); });
}

void ImportWizardForm::explorerClose()
{
    s_trap.run("mobjExplorer_Close", [this] {
        // The path goes to the list and to m_rootFolders together, which keeps their rows matched.
        // Both must be done before releaseExplorer, which empties m_explorerFolder. The same
        // folder may be added twice.
        m_soRootFolders->addItem(m_explorerFolder);
        m_rootFolders.append(m_explorerFolder);
        // The explorer is inside its own close: only the reference goes here.
        releaseExplorer();
        if (m_soRootFolders->count() > 0)
            setNextEnabled(true);
    });
}

void ImportWizardForm::cmdSoRemoveClick()
{
    s_trap.run("cmdSoRemove_Click", [this] {
        const int row = m_soRootFolders->currentRow();
        const QListWidgetItem* selected = m_soRootFolders->currentItem();
        // A list can have a current item that is not selected; such a row is not removed.
        if (selected && selected->isSelected()) {
            const QString path = selected->text();
            // The list and the root folders hold the same texts in the same order, so the row's
            // own position goes from both, also when the same folder stands in two rows.
            if (row < m_rootFolders.size() && m_rootFolders.at(row) == path)
                m_rootFolders.removeAt(row);
            else
                m_rootFolders.removeOne(path);
            // Entries surveyed under this root go as well. If the same path still stands in
            // another row, its entries come back when exitAgents surveys again.
            std::erase_if(m_importEntries, [&](const auto& entry) { return entry->rootFolder() == path; });
            // takeItem hands the item over to the caller, so it must be deleted here. The path was
            // copied first, because the item's text goes with it.
            delete m_soRootFolders->takeItem(row);
        }
        if (m_soRootFolders->count() == 0)
            setNextEnabled(false);
    });
}

// ---- Agents page ----

void ImportWizardForm::layoutAgents()
{
    s_trap.run("LayoutAgents", [this] {
        const FormLayoutMetrics& m = m_metrics;
        const TwipsLayout layout(this, DialogSection::frame(m));
        layout.place(m_agents, m.border, m.border, s_pageWidth, layout.placeOf(m_agents).height());
        m_agDescription->setText(text(s_strings + QStringLiteral("lblAgDescription")));
        layout.place(m_agDescription, m.border, m.border, layout.placeOf(m_source).width() - 2 * m.border,
            m.rowHeight + m.border);
        for (int row = 0; row < FolderSurvey::kindCount; ++row)
            m_agLabels[row]->setText(text(s_strings + QStringLiteral("lblAg") + QString::fromLatin1(s_agentRows[row].name)));
        const QRect label = layout.placeOf(m_agDescription);
        LayoutMetric top = LayoutMetric::checked(label.top() + label.height()) + m.border;
        // The selectors start after the label column with a border on either side of it. They keep
        // their own height, while the rows advance by rowHeight plus border: with 300 and 100,
        // each row lies 400 below the one above.
        const LayoutMetric selectorLeft = m.border + m.labelColumnWidth + m.border;
        for (int row = 0; row < FolderSurvey::kindCount; ++row) {
            layout.place(m_agLabels[row], m.border, top, m.labelColumnWidth, m.rowHeight);
            QComboBox* selector = m_agSelectors[row];
            layout.place(selector, selectorLeft, top, m.dataColumnWidth, layout.placeOf(selector).height());
            if (row + 1 < FolderSurvey::kindCount)
                top = top + m.rowHeight + m.border;
        }
        fillAgents();
    });
}

// The selectors, filled once: the none text first, then the agents by their monitor type. Each
// entry carries the agent's Index, the identity that Finish finds it by.
void ImportWizardForm::fillAgents()
{
    const QString noneText = text(QStringLiteral(".Strings.None"));
    for (QComboBox* selector : m_agSelectors) {
        selector->clear();
        selector->addItem(noneText, 0);
        // An empty edit text marks a selector for which no agent has been picked yet; the last
        // loop of this method looks for it.
        selector->setEditText(QString());
    }
    const auto selector = [this](FolderSurvey::Kind kind) { return m_agSelectors[kindRow(kind)].data(); };
    // Shows the entry added last, so it must be called straight after the agent was added to that
    // selector.
    const auto showLast = [](QComboBox* box) { box->setCurrentIndex(box->count() - 1); };
    for (const AgentRef& agent : m_context.engine().History().Agents().Items()) {
        const QString type = agent.MonitorType();
        const QString name = agent.Name();
        const qint16 index = agent.Index();
        if (type == s_mailAndPost) {
            using K = FolderSurvey::Kind;
            // A mail and post agent can be chosen for all four mail kinds, whatever its name; the
            // name only decides below where it is shown at first.
            for (const K kind : { K::Inbox, K::SentItems, K::DeletedItems, K::OtherMailAndPost })
                selector(kind)->addItem(name, index);
            // An agent named after a mail folder shows for that folder; the Inbox's also for the other
            // mail and post folders.
            for (std::size_t at = 0; at < FolderKinds::mailFolders.size(); ++at) {
                if (name != QLatin1String(FolderKinds::mailFolders[at].name))
                    continue;
                const K kind = FolderSurvey::mailFolderKinds[at];
                showLast(selector(kind));
                if (kind == K::Inbox)
                    showLast(selector(K::OtherMailAndPost));
            }
        } else if (const auto kind = selectorOfType(type)) {
            selector(*kind)->addItem(name, index);
            // Each further agent of the type replaces the one shown: with agents A and then B for
            // Tasks, the selector lists the none text, A and B, and shows B.
            showLast(selector(*kind));
        }
    }
    for (QComboBox* box : m_agSelectors) {
        // Still empty means that no agent was picked above, so the selector falls back to its
        // first entry, the none text with Index 0.
        if (box->currentText().isEmpty()) {
            box->setCurrentIndex(0);
            box->setEditText(box->itemText(0));
        }
    }
}

// What a selector shows, with the Index of the list entry it shows: the entry at the current
// position when its text is the one shown, else the first entry of that exact text; a typed text
// that no entry has carries no agent.
AgentChoice ImportWizardForm::agentShown(FolderSurvey::Kind kind) const
{
    const QComboBox* box = m_agSelectors[kindRow(kind)];
    const QString shown = box->currentText();
    int at = box->currentIndex();
    // The current position is tried first because names can repeat. With two entries named Tasks,
    // of Index 3 and 7, and the second one chosen, this gives 7, while a search by text would stop
    // at 3. The position is not enough alone, since typing can change the text without moving it.
    if (at < 0 || box->itemText(at) != shown)
        at = box->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return { shown, at < 0 ? qint16(0) : qint16(box->itemData(at).toInt()) };
}

bool ImportWizardForm::exitAgents()
{
    return s_trap.value("ExitAgents", false, [this] {
        // The entries are built anew each time the page is left, so agents changed on the Run page
        // are replaced by the selectors' choices after going back and forth.
        m_importEntries.clear();
        const FolderSurvey survey([this](FolderSurvey::Kind kind) { return agentShown(kind); },
            text(QStringLiteral(".Strings.None")), text(s_strings + QStringLiteral("NoAgent")), s_trap);
        for (int row = 0; row < m_soRootFolders->count(); ++row) {
            const QString path = m_soRootFolders->item(row)->text();
            // A path for which no folder is found is passed over and adds no entries; the other
            // roots are still surveyed.
            if (const auto folder = ArchiveUtils::GetFolder(m_nameSpace, path, s_trap))
                survey.survey(folder, path, m_importEntries);
        }
        // The pages are hidden only once the survey has gone through all the roots, so an error
        // before this point leaves them as they were.
        m_source->hide();
        m_agents->hide();
        return true;
    });
}

QList<AgentChoice> ImportWizardForm::agentList(const QString& folderTypeName) const
{
    // Index 0 stands for no agent. It comes first, so that cmdRuChangeClick returns to it after
    // the last agent.
    QList<AgentChoice> list { { QStringLiteral("None"), 0 } };
    s_trap.run("AgentList", [&] {
        for (const AgentRef& agent : m_context.engine().History().Agents().Items()) {
            if (agent.MonitorType() == folderTypeName)
                list.append({ agent.Name(), agent.Index() });
        }
    });
    return list;
}

// ---- Run page ----

void ImportWizardForm::layoutRun()
{
    s_trap.run("LayoutRun", [this] {
        const FormLayoutMetrics& m = m_metrics;
        const TwipsLayout layout(this, DialogSection::frame(m));
        const QRect designed = layout.placeOf(m_run);
        // The width has to be set first, because the grid below takes its width from the page. The
        // position follows at the end of the method.
        layout.place(m_run, designed.left(), designed.top(), s_pageWidth, designed.height());
        m_ruDescription->setText(text(s_strings + QStringLiteral("lblRuDescription")));
        layout.place(m_ruDescription, m.border, m.border, layout.placeOf(m_source).width() - 2 * m.border,
            m.rowHeight + m.border);
        const QRect label = layout.placeOf(m_ruDescription);
        layout.place(m_ruImportList, 0, label.top() + label.height() + m.border, layout.placeOf(m_run).width(),
            5 * (m.rowHeight + m.border));
        const QRect grid = layout.placeOf(m_ruImportList);
        m_ruLater->setText(text(s_strings + QStringLiteral("optRuLater")));
        // Leaves one empty row between the grid and the options: a border, a row height and
        // another border.
        layout.place(m_ruLater, grid.left(), grid.top() + grid.height() + (m.border + m.rowHeight + m.border),
            m.dataColumnWidth, m.rowHeight);
        const QRect later = layout.placeOf(m_ruLater);
        // The picker's custom format letters (dd, MMM, yy, HH, mm, ss) read as Qt's.
        m_ruWhen->setDisplayFormat(text(QStringLiteral(".Strings.DTPCustomDateTime")));
        layout.place(m_ruWhen, later.left() + later.width() + m.border, later.top(), m.dataColumnWidth, m.rowHeight);
        m_ruNow->setText(text(s_strings + QStringLiteral("optRuNow")));
        layout.place(m_ruNow, later.left(), later.top() + later.height() + m.border, m.dataColumnWidth, m.rowHeight);
        m_ruChange->setText(text(s_strings + QStringLiteral("cmdRuChange")));
        layout.place(m_run, m.border, m.border, s_pageWidth, layout.placeOf(m_run).height());
    });
}

void ImportWizardForm::loadRun()
{
    s_trap.run("LoadRun", [this] {
        const QDateTime now = nowToTheSecond();
        // A time before the page was opened cannot be picked. Both values are renewed at each
        // visit, so a time chosen on an earlier one is not kept.
        m_ruWhen->setMinimumDateTime(now);
        m_ruWhen->setDateTime(now);
        m_ruNow->setChecked(true);
        m_ruLater->setChecked(false);
        // setChecked sends no clicked signal, so optRuNowClick does not run and the picker has to
        // be switched off here.
        m_ruWhen->setEnabled(false);
        m_ruChange->hide();
        Grid* grid = m_ruImportList;
        grid->clearTexts();
        // One row more than there are entries, for the headings.
        grid->setRows(int(m_importEntries.size()) + 1);
        grid->setColumns(3);
        // The columns share the width inside the grid's frame, so that they show without scrolling.
        const int width = grid->innerWidthTwips();
        // The shares are 2, 12 and 6 twentieths, together the whole width: an inner width of 8000
        // gives 800 for the number, 4800 for the folder and 2400 for the agent.
        grid->setColumnWidthTwips(0, qRound(width * 2 / 20.0));
        grid->setColumnWidthTwips(1, qRound(width * 12 / 20.0));
        grid->setColumnWidthTwips(2, qRound(width * 6 / 20.0));
        grid->setColumnAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
        for (int column = 0; column < 3; ++column)
            grid->setText(0, column, text(s_strings + QStringLiteral("fgcRuImportListCol%1").arg(column)));
        int row = 1;
        for (const auto& entry : m_importEntries) {
            grid->setText(row, 0, QString::number(row));
            grid->setText(row, 1, entry->folder());
            grid->setText(row, 2, entry->agent());
            ++row;
        }
        grid->setCurrentCell(1, 2);
    });
}

void ImportWizardForm::exitRun()
{
    s_trap.run("ExitRun", [this] { m_run->hide(); });
}

void ImportWizardForm::optRuLaterClick()
{
    s_trap.run("optRuLater_Click", [this] {
        m_ruWhen->setEnabled(true);
        // Time has passed since the page was loaded, so the minimum moves up to the present and
        // the picker starts from there.
        const QDateTime now = nowToTheSecond();
        m_ruWhen->setMinimumDateTime(now);
        m_ruWhen->setDateTime(now);
    });
}

void ImportWizardForm::optRuNowClick()
{
    s_trap.run("optRuNow_Click", [this] { m_ruWhen->setEnabled(false); });
}

void ImportWizardForm::cellEntered(int row, int column)
{
    s_trap.run("fgcRuImportList_EnterCell", [&] {
        if (column != 2) {
            m_ruChange->hide();
            return;
        }
        const QRect cell = m_ruImportList->cellRect(row, column);
        const QPoint grid = m_ruImportList->pos();
        // The button is a square as high as the cell and leaves one more such square free at the
        // cell's right end. In a cell 240 wide and 20 high it covers 200 to 220 from the cell's
        // left edge. The grid's position is added because the button is a child of the page, not
        // of the grid.
        m_ruChange->setGeometry(grid.x() + cell.left() + cell.width() - 2 * cell.height(), grid.y() + cell.top(),
            cell.height(), cell.height());
        m_ruChange->show();
        m_ruChange->raise();
    });
}

// The next agent of the entry's folder type, after the one the cell shows ("None" after the
// last). The entry takes the agent shown, so that Finish imports with it; "None" makes it
// inactive.
void ImportWizardForm::cmdRuChangeClick()
{
    s_trap.run("cmdRuChange_Click", [this] {
        Grid* grid = m_ruImportList;
        if (grid->currentColumn() != 2)
            return;
        const int row = grid->currentRow();
        // Row 1 shows entry 0, as loadRun filled them, so the entries must not be reordered while
        // the page is on show.
        WizardImportEntry& entry = *m_importEntries.at(std::size_t(row - 1));
        const QList<AgentChoice> list = agentList(entry.folderTypeName());
        const QString shown = grid->text(row, 2);
        // Index and name are compared together first because names can repeat. In the list None, A
        // (2), A (4), B, with A (4) shown, a search by name alone would find A (2), step to A (4)
        // again and never reach B.
        auto at = std::find_if(list.begin(), list.end(),
            [&](const AgentChoice& choice) { return choice.index == entry.agentIndex() && choice.name == shown; });
        if (at == list.end())
            at = std::find_if(list.begin(), list.end(), [&](const AgentChoice& choice) { return choice.name == shown; });
        // A cell text that matches no choice leaves both the cell and the entry unchanged.
        if (at == list.end())
            return;
        // With None, A (2) and B (5), A leads to B, which keeps the entry active, and B leads to
        // None, whose Index 0 makes it inactive.
        const AgentChoice& next = (at + 1 == list.end()) ? list.first() : *(at + 1);
        grid->setText(row, 2, next.name);
        entry.setAgent(next.name);
        entry.setAgentIndex(next.index);
        entry.setActive(next.index != 0);
    });
}

void ImportWizardForm::popUpAgentListMenu()
{
    const TwipsLayout layout(this, DialogSection::frame(m_metrics));
    // The menu opens at a fixed point of the window, 1000 twips from its left and top, and not at
    // the mouse. A twip is 1/1440 inch, so that is about 67 pixels at 96 dpi.
    m_agentListMenu->popup(mapToGlobal(QPoint(layout.toPixelsX(1000), layout.toPixelsY(1000))));
}

// ---- Finish ----

void ImportWizardForm::finishImports()
{
    s_trap.run("Finish", [this] {
        const std::optional<AutomationDate> when = AutomationDateTime::fromDateTime(m_ruWhen->dateTime());
        // A time that cannot be turned into an AutomationDate ends Finish here, before the
        // scheduler has touched an agent.
        if (!when)
            throw AutomationError::invalidCall();
        ImportScheduler scheduler(m_context.engine());
        const auto failure = scheduler.schedule(m_importEntries, *when, s_trap);
        if (!failure) {
            // Must come before accept(), which closes the window through done(). The list is
            // copied out because the scheduler lives only as long as this call.
            m_scheduled = scheduler.scheduled();
            accept();
            return;
        }
        const bool missing = failure->kind == ImportScheduler::Failure::Kind::MissingAgent;
        // A missing agent has a message of its own; the other kind of failure uses the general
        // one. The placeholders are then filled from the failure. As accept() is not called on
        // this path, the entries stay and the user can change them and press Finish again.
        QString message = text(s_strings + (missing ? QStringLiteral("MsgAgentMissing") : QStringLiteral("MsgFinishFailed")));
        message.replace(QLatin1String("$AgentName"), failure->agent)
            .replace(QLatin1String("$Folder"), failure->folder)
            .replace(QLatin1String("$Error"), failure->description);
        MessageBox::show(message, MessageBox::Buttons::Ok);
    });
}

} // namespace qv
