/*
 * Builds and drives the page on which a person picks an agent and edits the folder paths it
 * imports. The widgets are made once in the constructor; layout gives them their texts and places,
 * and LoadImport fills the agent list and then the rows of the picked agent. Handlers that change
 * an agent first look it up again through selectedAgent, so an entry whose agent has gone changes
 * nothing. Code that fills or marks rows must block the list's signals, because itemChanged writes
 * a row's mark back to the engine. A timer polls the import counters into the progress bar.
 */
#include "controlpanel/agenttabs/ImportTab.h"

#include "controlpanel/agenttabs/FolderPick.h"
#include "controlpanel/agenttabs/PageTexts.h"
#include "controlpanel/shell/AttachPeriodForm.h"
#include "controlpanel/shell/BusyTold.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PanelWait.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace qv {

namespace {

    // The texts for an empty agent list and for a folder of the wrong type come from this section,
    // the others from the tab's own.
    const QString s_agentsSection = QStringLiteral("Componants.StowletControl.Strings.ControlPanel.Agents");

    // The object name is also the key under which layoutControls finds a control's texts, so a
    // renamed control loses its caption and tip unless the configuration follows.
    template <typename T> T* make(QWidget* parent, const char* name, const char* designText = nullptr)
    {
        auto* control = new T(parent);
        control->setObjectName(QString::fromLatin1(name));
        // Decided at compile time, because a list or combo box has no setText and a plain if would
        // not compile for it. The text given here stands until layoutControls sets the configured
        // caption.
        if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_base_of_v<QLabel, T>) {
            if (designText)
                control->setText(QString::fromLatin1(designText));
        }
        return control;
    }

} // namespace

// The window owns the page and the page its controls, so the tab holds them in guarded pointers,
// which turn null if the window goes first. The context is held by reference and must outlive the
// tab.
ImportTab::ImportTab(PanelContext& context, QWidget* window)
    : m_context(context)
    , m_page(new QWidget(window))
{
    m_page->setObjectName(QStringLiteral("picIm"));
    m_page->hide();
    createControls();
}

// Defined here, where AttachPeriodForm is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
ImportTab::~ImportTab() = default;

void ImportTab::createControls()
{
    m_lblImAgent = make<QLabel>(m_page, "lblImAgent", "Select Agent");
    m_cboImName = make<QComboBox>(m_page, "cboImName");
    // This comes first: the completer and the edit text belong to the edit line, which exists only
    // in an editable box. NoInsert keeps typed text from becoming an entry that stands for no
    // agent.
    m_cboImName->setEditable(true);
    m_cboImName->setInsertPolicy(QComboBox::NoInsert);
    m_cboImName->setCompleter(nullptr);
    m_cboImName->setEditText(QStringLiteral("cboImName"));
    m_agents.setBox(m_cboImName);
    m_cmdImRun = make<QPushButton>(m_page, "cmdImRun", "Run");
    m_lblImImportList = make<QLabel>(m_page, "lblImImportList", "Import List");
    m_lstImImportList = make<QListWidget>(m_page, "lstImImportList");
    m_cmdImAdd = make<QPushButton>(m_page, "cmdImAdd", "Add");
    m_cmdImRemove = make<QPushButton>(m_page, "cmdImRemove", "Remove");
    m_chkImSubFolders = make<QCheckBox>(m_page, "chkImSubFolders", "Import Sub-Folders");
    // Ticked before toggled is connected below, so the start value does not run
    // chkImSubFoldersClick.
    m_chkImSubFolders->setChecked(true);
    m_cmdImSmartImport = make<QPushButton>(m_page, "cmdImSmartImport", "Smart Import");
    m_cmdImAttach = make<QPushButton>(m_page, "cmdImAttach", "Attach Period");
    m_prgImProgress = make<QProgressBar>(m_page, "prgImProgress");
    m_prgImProgress->setTextVisible(true);
    m_prgImProgress->hide();

    // Qt emits activated only for a person's choice, so filling the list from code does not run
    // this handler.
    connect(m_cboImName, &QComboBox::activated, this, &ImportTab::cboImNameClick);
    connect(m_cmdImAdd, &QPushButton::clicked, this, &ImportTab::cmdImAddClick);
    connect(m_cmdImRemove, &QPushButton::clicked, this, &ImportTab::cmdImRemoveClick);
    connect(m_cmdImRun, &QPushButton::clicked, this, &ImportTab::cmdImRunClick);
    connect(m_cmdImAttach, &QPushButton::clicked, this, &ImportTab::cmdImAttachClick);
    connect(m_cmdImSmartImport, &QPushButton::clicked, this, &ImportTab::cmdImSmartImportClick);
    // Emitted for a change made by code as well as for a click, hence the signal blockers wherever
    // rows are filled or marked.
    connect(m_lstImImportList, &QListWidget::itemChanged, this, &ImportTab::lstImImportListItemCheck);
    // Toggled: a change by code sets the marks too.
    connect(m_chkImSubFolders, &QCheckBox::toggled, this, &ImportTab::chkImSubFoldersClick);

    // The bar follows the engine's counters while the page shows.
    m_progressTimer = new QTimer(m_page);
    m_progressTimer->setInterval(progressIntervalMsecs);
    connect(m_progressTimer, &QTimer::timeout, this, &ImportTab::showProgress);
    m_progressTimer->start();
}

// ---- Layout

void ImportTab::layout()
{
    // A text that cannot be read throws out of layoutControls, and the controls after that point
    // keep their former captions and places.
    m_trap.run("LayoutImport", [this] { layoutControls(); });
}

void ImportTab::layoutControls()
{
    const PageTexts texts(m_context.config(), section);
    // The check box's key has a small f.
    const auto keyOf = [this](QWidget* control) {
        return control == m_chkImSubFolders ? QStringLiteral("chkImSubfolders") : control->objectName();
    };
    const auto caption = [&](QWidget* control) { texts.setCaption(control, keyOf(control)); };
    const auto tip = [&](QWidget* control) { texts.setTip(control, keyOf(control)); };

    const FormLayoutMetrics& m = m_context.metrics();
    const TwipsLayout twips(m_page);
    const QRect page = twips.placeOf(m_page);
    // Reads back where a control stands now, so the order of the calls below matters: a control
    // must be placed before another one is aligned to it.
    const auto at = [&](QWidget* control) { return twips.placeOf(control); };
    const LayoutMetric y1 = m.border;
    const LayoutMetric y2 = y1 + m.rowHeight + m.border;
    const LayoutMetric y3 = y2 + m.rowHeight + m.border;

    caption(m_lblImAgent);
    twips.place(m_lblImAgent, m.border, y1 + m.textOffset, m.labelColumnWidth, m.rowHeight);
    // For a combo box the caption is the text of its edit line, which LoadImportDetails and
    // EnableImportControls read through currentText.
    caption(m_cboImName);
    tip(m_cboImName);
    const int nameLeft = at(m_lblImAgent).left() + at(m_lblImAgent).width() + m.border;
    // Placed twice: here to fix the left edge that the list takes over, and again below, once the
    // list has its width, to end where the list ends.
    twips.place(m_cboImName, nameLeft, y1, page.width() - nameLeft, at(m_cboImName).height());
    caption(m_cmdImRun);
    tip(m_cmdImRun);
    twips.place(m_cmdImRun, page.width() - m.buttonWidth, y1, m.buttonWidth, m.rowHeight);
    caption(m_lblImImportList);
    twips.place(m_lblImImportList, m.border, y2 + m.textOffset, m.labelColumnWidth, m.rowHeight);
    tip(m_lstImImportList);
    // Leaves one border before the button column. With a page 8400 wide, buttons of 1200, a left
    // edge of 1500 and a border of 60, the width is 8400 - 1200 - 1560 = 5640, so the list ends at
    // 7140 and the buttons start at 7200.
    twips.place(m_lstImImportList, at(m_cboImName).left(), y2,
        page.width() - m.buttonWidth - (at(m_cboImName).left() + m.border), 3 * (m.border + m.rowHeight));
    const QRect list = at(m_lstImImportList);
    twips.place(m_cboImName, at(m_cboImName).left(), at(m_cboImName).top(), list.width(), at(m_cboImName).height());
    caption(m_cmdImAdd);
    tip(m_cmdImAdd);
    twips.place(m_cmdImAdd, page.width() - m.buttonWidth, y2, m.buttonWidth, m.rowHeight);
    caption(m_cmdImRemove);
    tip(m_cmdImRemove);
    twips.place(m_cmdImRemove, page.width() - m.buttonWidth, y3, m.buttonWidth, m.rowHeight);
    const int y4 = list.top() + list.height() + m.border;
    caption(m_chkImSubFolders);
    tip(m_chkImSubFolders);
    twips.place(m_chkImSubFolders, list.left(), y4, list.width(), m.rowHeight);
    // The import's progress, one row below the check box, as wide as the list.
    twips.place(m_prgImProgress, list.left(), y4 + m.rowHeight + m.border, list.width(), m.rowHeight);
    caption(m_cmdImSmartImport);
    tip(m_cmdImSmartImport);
    // The two wide buttons are measured from the bottom of the page. With a height of 5400, rows
    // of 300 and a border of 60, this one spans 4740 to 5040 and Attach Period 5100 to 5400.
    twips.place(m_cmdImSmartImport, page.width() - 2 * m.buttonWidth, page.height() - (2 * m.rowHeight + m.border),
        2 * m.buttonWidth, m.rowHeight);
    caption(m_cmdImAttach);
    tip(m_cmdImAttach);
    twips.place(m_cmdImAttach, page.width() - 2 * m.buttonWidth, page.height() - m.rowHeight, 2 * m.buttonWidth,
        m.rowHeight);
}

// ---- Texts and the agent

HistoryRef ImportTab::history() const
{
    // Asked of the context's engine at each call and not kept, so it follows a change of engine.
    return m_context.engine().History();
}

QString ImportTab::noAgentsText() const
{
    return m_context.config().GetContent(s_agentsSection + QStringLiteral(".NoAgentsText")).toString();
}

// Takes the full key, section included, because the callers draw on two sections.
void ImportTab::showMessage(const QString& key) const
{
    MessageBox::show(m_context.config().GetContent(key).toString(), MessageBox::Buttons::Ok, {}, MessageBox::Icon::None,
        {}, m_page ? m_page->window() : nullptr);
}

AgentRef ImportTab::selectedAgent()
{
    // No pick at all gives a null agent without a message; a caller that wants to tell the person
    // must test for it first, as cmdImAddClick does.
    if (!m_agents.hasSelection())
        return {};
    AgentRef agent = m_agents.selectedAgent(history());
    if (agent.isNull()) {
        // Cleared before the message shows, so a further call meanwhile finds no selection and
        // does not raise the same message again.
        m_agents.clearSelection();
        showMessage(section + QStringLiteral(".MsgAgentGone"));
        // The tab is read afresh once the handler has returned and the message has closed, so that
        // the list offers the agents as they are now.
        QTimer::singleShot(0, this, [this] { PanelWait::whenAdmitted(this, [this] { reloadAfterStaleEntry(); }); });
    }
    return agent;
}

void ImportTab::reloadAfterStaleEntry()
{
    LoadImport();
    // No agent of that name is left to pick again: the rows of the one that went go too.
    if (!m_agents.hasSelection()) {
        // With nothing selected and some other text in the box, LoadImportDetails returns before
        // it clears the rows, so they are cleared here.
        const QSignalBlocker quiet(m_lstImImportList);
        m_lstImImportList->clear();
    }
}

// ---- Loading

void ImportTab::LoadImport()
{
    m_trap.run("LoadImport", [this] {
        // The fill comes first, because the details are read for whichever entry is selected after
        // it.
        m_agents.fill(history(), noAgentsText());
        LoadImportDetails();
    });
}

// Gives true when the page shows an agent's imports or the state without agents, and false when
// nothing is picked, the entry is stale or a read fails.
bool ImportTab::LoadImportDetails()
{
    return m_trap.value("LoadImportDetails", false, [this] {
        // Without this, setFlags below would report the new row before its mark is set; the
        // handler would store it as unchecked, and GetImportSubfolders would then read that value
        // back.
        const QSignalBlocker quiet(m_lstImImportList);
        if (!m_agents.hasSelection()) {
            // Only the text for an empty list means that there are no agents. With any other text
            // and no selection, the rows and buttons stay as they are.
            if (m_cboImName->currentText() != noAgentsText())
                return false;
            m_lstImImportList->clear();
            for (QWidget* control : std::initializer_list<QWidget*> { m_lstImImportList, m_cmdImAdd, m_cmdImRemove, m_cmdImRun })
                control->setEnabled(false);
            return true;
        }
        const AgentRef agent = selectedAgent();
        if (agent.isNull())
            return false;
        for (QWidget* control : std::initializer_list<QWidget*> { m_lstImImportList, m_cmdImAdd, m_cmdImRemove, m_cmdImRun })
            control->setEnabled(true);
        m_lstImImportList->clear();
        for (const QString& path : agent.Imports()) {
            auto* row = new QListWidgetItem(path, m_lstImImportList);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(agent.GetImportSubfolders(path) ? Qt::Checked : Qt::Unchecked);
        }
        // Must follow the loop that enables the controls. A day count of 0 stands for no import
        // time; once cmdImRunClick has stored one, Run stays off until it is 0 again.
        m_cmdImRun->setEnabled(agent.ImportTime().days == 0);
        return true;
    });
}

// Uses the selector directly and not selectedAgent, so a change of the engine's state never opens
// a message about a stale entry.
void ImportTab::EnableImportControls(bool running)
{
    m_trap.run("EnableImportControls", [&] {
        // Without an engine (its end was just heard) nothing can be imported, and nothing is read.
        if (m_cboImName->currentText().isEmpty() || m_context.engine().isNull()) {
            m_cmdImRun->setEnabled(false);
            return;
        }
        // A list that stands for no agent leaves the button as it is.
        const AgentRef agent = m_agents.selectedAgent(history());
        if (agent.isNull())
            return;
        // Both must hold: with the engine running and no import time the button is on; with a time
        // set, or the engine stopped, it is off.
        m_cmdImRun->setEnabled(agent.ImportTime().days == 0 && running);
    });
}

// ---- Handlers

void ImportTab::cboImNameClick(int row)
{
    // The selection must be stored first, since LoadImportDetails reads it and not the row.
    m_agents.select(row);
    LoadImportDetails();
}

void ImportTab::cmdImAddClick()
{
    BusyTold::run(m_trap, "cmdImAdd_Click", BusyTold::captionOf(*m_cmdImAdd), m_page ? m_page->window() : nullptr, [this] {
        // The folder goes to the agent picked in the list: without one, no folder is asked for.
        if (!m_agents.hasSelection()) {
            showMessage(section + QStringLiteral(".MsgPickAgent"));
            return;
        }
        const AgentRef agent = selectedAgent();
        if (agent.isNull())
            return;
        const std::optional<FolderPick> folder = FolderPick::pick();
        if (folder) {
            // The refusals come before any write, so they leave the agent unchanged and skip the
            // reload at the end.
            if (folder->liesInArchive(history())) {
                showMessage(section + QStringLiteral(".MsgUnableToImport"));
                return;
            }
            const bool subFolders = m_chkImSubFolders->isChecked();
            // An agent of type "Unknown" takes any folder and then that folder's type; from then
            // on a folder of another type is refused.
            if (agent.MonitorType() == QLatin1String("Unknown")) {
                agent.AddImport(folder->path, subFolders);
                // Set after AddImport, so an add that throws leaves the type "Unknown".
                agent.SetMonitorType(folder->typeName);
            } else if (folder->typeName != agent.MonitorType()) {
                showMessage(s_agentsSection + QStringLiteral(".MsgIncorrectFolderType"));
                return;
            } else {
                agent.AddImport(folder->path, subFolders);
            }
        }
        // The rows are read back from the engine and not appended here, so the list shows what was
        // stored. This also runs when no folder was picked.
        LoadImport();
    });
}

void ImportTab::cmdImRemoveClick()
{
    m_trap.run("cmdImRemove_Click", [this] {
        const int current = m_lstImImportList->currentRow();
        // With no current row, the click only selects the last one; it takes a second click to
        // remove it.
        if (current < 0) {
            if (m_lstImImportList->count() > 0)
                m_lstImImportList->setCurrentRow(m_lstImImportList->count() - 1);
            return;
        }
        const AgentRef agent = selectedAgent();
        if (agent.isNull())
            return;
        // A row leaves the list only when the engine removed its import.
        if (!agent.RemoveImport(m_lstImImportList->item(current)->text()))
            return;
        const QSignalBlocker quiet(m_lstImImportList);
        // takeItem hands the row over to the caller, so it has to be deleted here.
        delete m_lstImImportList->takeItem(current);
        // The row above becomes current: after removing row 2 that is row 1, and after removing
        // row 0 it is the new row 0.
        if (m_lstImImportList->count() > 0)
            m_lstImImportList->setCurrentRow(std::max(0, current - 1));
    });
}

void ImportTab::cmdImRunClick()
{
    m_trap.run("cmdImRun_Click", [this] {
        // Only the time is stored here; the button's state is worked out at the next
        // LoadImportDetails or EnableImportControls.
        if (const AgentRef agent = selectedAgent())
            agent.SetImportTime(AutomationDateTime::now());
    });
}

void ImportTab::cmdImAttachClick()
{
    m_trap.run("cmdImAttach_Click", [this] {
        // Made at the first click and kept, so later clicks show the same form again.
        if (!m_attach)
            m_attach = std::make_unique<AttachPeriodForm>(m_context, m_page->window());
        m_attach->showForm();
    });
}

void ImportTab::cmdImSmartImportClick()
{
    MessageBox::show(QStringLiteral("Feature not yet implemented"), MessageBox::Buttons::Ok, {}, MessageBox::Icon::None,
        {}, m_page->window());
}

void ImportTab::lstImImportListItemCheck(QListWidgetItem* row)
{
    m_trap.run("lstImImportList_ItemCheck", [&] {
        // The row's text is the path that names the import to the engine, so it must stay exactly
        // as Imports gave it.
        if (const AgentRef agent = selectedAgent())
            agent.SetImportSubfolders(row->text(), row->checkState() != Qt::Unchecked);
    });
}

void ImportTab::chkImSubFoldersClick()
{
    m_trap.run("chkImSubFolders_Click", [this] {
        // With no rows the tick changes no import; it still counts as the mark for the next folder
        // added.
        if (m_lstImImportList->count() == 0)
            return;
        // One look-up for all the rows, so that a stale list says so once.
        const AgentRef agent = selectedAgent();
        if (agent.isNull())
            return;
        const bool checked = m_chkImSubFolders->isChecked();
        // Each setCheckState would otherwise run lstImImportListItemCheck, with another look-up
        // and a second write for every row.
        const QSignalBlocker quiet(m_lstImImportList);
        for (int n = 0; n < m_lstImImportList->count(); ++n) {
            QListWidgetItem* row = m_lstImImportList->item(n);
            row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            agent.SetImportSubfolders(row->text(), checked);
        }
    });
}

// ---- Progress

void ImportTab::showProgress()
{
    // Only while the page shows, and never while the panel waits (a call, the engine's run, a dialog).
    if (!m_page || !m_page->isVisible() || !PanelWait::admits(this) || m_context.engine().isNull())
        return;
    const bool shown = m_trap.value("ShowProgress", false, [this] {
        const MonitorRef monitor = m_context.engine().Monitor();
        // The counters are read before the import's flag: the engine lowers the flag before it
        // clears them, so counters read while the flag still stands belong to the import.
        const qint32 total = monitor.ForecastCounterRead(QStringLiteral("AgentItems"));
        const qint32 done = monitor.ProgressCounterRead(QStringLiteral("Progress"));
        if (!monitor.Importing())
            return false;
        // A range of 0 to 0 makes Qt show a busy bar, so the top is at least 1. A total of 40 with
        // 55 done shows 40 of 40; a total of 0 with 3 done shows 1 of 1.
        m_prgImProgress->setRange(0, std::max(total, 1));
        m_prgImProgress->setValue(std::clamp(done, 0, std::max(total, 1)));
        return true;
    });
    // A read that fails counts as false, so the bar hides then too.
    m_prgImProgress->setVisible(shown);
}

} // namespace qv
