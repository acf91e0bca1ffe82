/*
 * Shows the settings of one picked agent and writes an edit to the engine as soon as it is made. A
 * pick runs through LoadAgentDetails(), which reads the values, shows them and then sets the
 * enabling. The editors ask shownAgent() for their agent, write one value and show what the engine
 * kept. m_detailsOf holds the number of the agent whose values the fields show, m_running the
 * engine's state, and m_runNow a run started by File Now or Purge Now, which holds the page until
 * it ends. layout() fills the unit lists and sets the texts, and m_trap takes the failures of the
 * handlers.
 */
#include "controlpanel/agenttabs/AgentsTab.h"

#include "controlpanel/agenttabs/FolderPick.h"
#include "controlpanel/agenttabs/PageTexts.h"
#include "controlpanel/agenttabs/RunNow.h"
#include "controlpanel/agenttabs/StoreLength.h"
#include "controlpanel/shell/BusyAnswer.h"
#include "controlpanel/shell/BusyTold.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PanelUtils.h"
#include "controlpanel/shell/PanelWait.h"
#include "interfaces/MonitorRef.h"
#include "interfaces/StowletEvents.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/RemoteObject.h"
#include "platform/desktop/CaptionFrame.h"
#include "platform/desktop/FocusLossHook.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/TwipsLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

namespace qv {

namespace {

    const QString s_textsName = QStringLiteral("ControlPanel.Agents");

    // The object name is also a key: layoutControls() looks up captions and tips by it, so it has
    // to match the entry in the configuration section.
    template <typename T> T* make(QWidget* parent, const char* name)
    {
        auto* control = new T(parent);
        control->setObjectName(QString::fromLatin1(name));
        return control;
    }

    // A combo box whose text code may set to any value, while the user only picks from its list.
    QComboBox* makeUnitList(QWidget* parent, const char* name)
    {
        QComboBox* list = make<QComboBox>(parent, name);
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
        list->lineEdit()->setReadOnly(true);
        return list;
    }

} // namespace

// The page is a child of the window and is deleted with it, so code that can run late, such as
// releasePage(), checks m_page first.
AgentsTab::AgentsTab(PanelContext& context, QWidget* window)
    : m_context(context)
    , m_page(new QWidget(window))
{
    m_page->setObjectName(QStringLiteral("picAg"));
    m_page->hide();
    createControls(window);
    // An engine that did not answer leaves the fields empty; this signal is what brings them back
    // without a new pick.
    connect(&AutomationBus::instance(), &AutomationBus::answersAgain, this, &AgentsTab::readDetailsAgain);
}

void AgentsTab::createControls(QWidget*)
{
    // Qt moves the focus in the order of construction unless told otherwise, so reordering these
    // lines changes the Tab order of the page.
    m_fraAgAgent = make<CaptionFrame>(m_page, "fraAgAgent");
    m_cboAgName = make<QComboBox>(m_fraAgAgent, "cboAgName");
    m_cboAgName->setEditable(true);
    m_cboAgName->setInsertPolicy(QComboBox::NoInsert);
    // A name is typed as it is meant: no completion from the other agents' names.
    m_cboAgName->setCompleter(nullptr);
    // Needs the box editable already: before setEditable(true) lineEdit() is null and setBox()
    // would skip its disconnect.
    m_agents.setBox(m_cboAgName);
    m_lblAgFolders = make<QLabel>(m_fraAgAgent, "lblAgFolders");
    m_cmdAgRemove = make<QPushButton>(m_fraAgAgent, "cmdAgRemove");
    m_cmdAgAdd = make<QPushButton>(m_fraAgAgent, "cmdAgAdd");
    m_lblAgAgentType = make<QLabel>(m_fraAgAgent, "lblAgAgentType");
    m_lstAgFolders = make<QListWidget>(m_fraAgAgent, "lstAgFolders");
    m_lstAgFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_chkAgSubFolders = make<QCheckBox>(m_fraAgAgent, "chkAgSubFolders");
    m_lblAgRemove1 = make<QLabel>(m_fraAgAgent, "lblAgRemove1");
    m_txtAgRemove = make<QLineEdit>(m_fraAgAgent, "txtAgRemove");
    m_lblAgRemove2 = make<QLabel>(m_fraAgAgent, "lblAgRemove2");
    m_chkAgPurgeDisabled = make<QCheckBox>(m_fraAgAgent, "chkAgPurgeDisabled");
    m_fraAgStores = make<CaptionFrame>(m_page, "fraAgStores");
    m_lblAgNewStore = make<QLabel>(m_fraAgStores, "lblAgNewStore");
    m_txtAgNewCount = make<QLineEdit>(m_fraAgStores, "txtAgNewCount");
    m_cboAgNewUnits = makeUnitList(m_fraAgStores, "cboAgNewUnits");
    m_lblAgFormat = make<QLabel>(m_fraAgStores, "lblAgFormat");
    m_txtAgFormat = make<QLineEdit>(m_fraAgStores, "txtAgFormat");
    m_fraAgSchedule = make<CaptionFrame>(m_page, "fraAgSchedule");
    m_lblAgFileAfter = make<QLabel>(m_fraAgSchedule, "lblAgFileAfter");
    m_txtAgFileAfterCount = make<QLineEdit>(m_fraAgSchedule, "txtAgFileAfterCount");
    m_cboAgFileAfterUnits = makeUnitList(m_fraAgSchedule, "cboAgFileAfterUnits");
    m_chkAgFileDisabled = make<QCheckBox>(m_fraAgSchedule, "chkAgFileDisabled");
    m_cmdAgDelete = make<QPushButton>(m_page, "cmdAgDelete");
    m_cmdAgNew = make<QPushButton>(m_page, "cmdAgNew");
    m_cmdAgPurgeNow = make<QPushButton>(m_page, "cmdAgPurgeNow");
    m_cmdAgFileNow = make<QPushButton>(m_page, "cmdAgFileNow");

    // The design texts, shown until the layout replaces them.
    m_fraAgAgent->setTitle(QStringLiteral("Thread"));
    m_cboAgName->setEditText(QStringLiteral("Combo1"));
    m_lblAgFolders->setText(QStringLiteral("Folders"));
    m_cmdAgRemove->setText(QStringLiteral("Remove"));
    m_cmdAgAdd->setText(QStringLiteral("Add"));
    m_lblAgAgentType->setText(QStringLiteral("Agent Type"));
    m_chkAgSubFolders->setText(QStringLiteral("Include Sub-Folders"));
    m_lblAgRemove1->setText(QStringLiteral("Remove items from folders after"));
    m_txtAgRemove->setText(QStringLiteral("10"));
    m_lblAgRemove2->setText(QStringLiteral("days"));
    m_chkAgPurgeDisabled->setText(QStringLiteral("Never"));
    m_fraAgStores->setTitle(QStringLiteral("Stores"));
    m_lblAgNewStore->setText(QStringLiteral("New Store Every"));
    m_txtAgNewCount->setText(QStringLiteral("1"));
    m_cboAgNewUnits->setEditText(QStringLiteral("Combo2"));
    m_lblAgFormat->setText(QStringLiteral("Store Name Format"));
    m_fraAgSchedule->setTitle(QStringLiteral("Schedule"));
    m_lblAgFileAfter->setText(QStringLiteral("Run After"));
    m_cboAgFileAfterUnits->setEditText(QStringLiteral("Combo1"));
    m_chkAgFileDisabled->setText(QStringLiteral("Disable"));
    m_cmdAgDelete->setText(QStringLiteral("Delete"));
    m_cmdAgNew->setText(QStringLiteral("New"));
    m_cmdAgPurgeNow->setText(QStringLiteral("Purge Now"));
    m_cmdAgFileNow->setText(QStringLiteral("File Now"));

    // activated comes from a pick by the user and not from an index set by code, so filling the
    // list does not load details through this handler.
    connect(m_cboAgName, &QComboBox::activated, this, &AgentsTab::cboAgNameClick);
    // AgentSelector blocks the box's signals, so its own changes do not count as typing. A pick
    // from the list does set the flag, but cboAgNameLostFocus() then finds the text equal to the
    // entry's name and writes nothing.
    connect(m_cboAgName, &QComboBox::editTextChanged, this, [this] { m_agentNameChanged = true; });
    connect(new FocusLossHook(m_cboAgName), &FocusLossHook::focusLost, this, &AgentsTab::cboAgNameLostFocus);
    connect(m_cmdAgFileNow, &QPushButton::clicked, this, &AgentsTab::cmdAgFileNowClick);
    connect(m_cmdAgPurgeNow, &QPushButton::clicked, this, &AgentsTab::cmdAgPurgeNowClick);
    connect(m_cmdAgNew, &QPushButton::clicked, this, &AgentsTab::cmdAgNewClick);
    connect(m_cmdAgDelete, &QPushButton::clicked, this, &AgentsTab::cmdAgDeleteClick);
    connect(m_cmdAgAdd, &QPushButton::clicked, this, &AgentsTab::cmdAgAddClick);
    connect(m_cmdAgRemove, &QPushButton::clicked, this, &AgentsTab::cmdAgRemoveClick);
    // Toggled, not clicked: a box set by code writes too.
    connect(m_chkAgSubFolders, &QCheckBox::toggled, this, &AgentsTab::chkAgSubFoldersClick);
    connect(m_chkAgPurgeDisabled, &QCheckBox::toggled, this, &AgentsTab::chkAgPurgeDisabledClick);
    connect(m_chkAgFileDisabled, &QCheckBox::toggled, this, &AgentsTab::chkAgFileDisabledClick);
    connect(m_cboAgFileAfterUnits, &QComboBox::activated, this, &AgentsTab::cboAgFileAfterUnitsClick);
    connect(m_cboAgNewUnits, &QComboBox::activated, this, &AgentsTab::cboAgNewUnitsClick);
    // The text fields act when the focus leaves them, not on each keystroke, so a half-typed
    // number is not checked and clearing a field by code writes nothing to the agent.
    connect(new FocusLossHook(m_txtAgNewCount), &FocusLossHook::focusLost, this, &AgentsTab::txtAgNewCountLostFocus);
    connect(new FocusLossHook(m_txtAgFormat), &FocusLossHook::focusLost, this, &AgentsTab::txtAgFormatLostFocus);
    connect(new FocusLossHook(m_txtAgRemove), &FocusLossHook::focusLost, this, &AgentsTab::txtAgRemoveLostFocus);
    connect(new FocusLossHook(m_txtAgFileAfterCount), &FocusLossHook::focusLost, this,
        &AgentsTab::txtAgFileAfterCountLostFocus);
}

// ---- Layout

void AgentsTab::layout()
{
    m_trap.run("LayoutAgents", [this] { layoutControls(); });
}

// Works from left to right and top to bottom: a control's place is worked out from the places of
// those before it, read back with at(). A caption is set before its control is measured, because
// several widths follow from the caption's length. Moving a block up makes it use places from an
// earlier layout.
void AgentsTab::layoutControls()
{
    const PageTexts texts(m_context.config(), section);
    const ConfigEntryRef layoutSection = m_context.config().Entry(FormLayoutMetrics::section, false);
    // Without a layout section the character width counts as 0, and the fields sized by it get no
    // width.
    const auto charWidth = [&] {
        return LayoutMetric::checked(layoutSection.isNull() ? 0 : qint64(layoutSection.GetContent(QStringLiteral("CharWidth")).toInt()));
    };
    const auto caption = [&](QWidget* control) { texts.setCaption(control, control->objectName()); };
    const auto tip = [&](QWidget* control) { texts.setTip(control, control->objectName()); };
    // Takes labels and buttons only: what is not a QLabel is cast to QAbstractButton unchecked.
    const auto captionLength = [](QWidget* control) {
        if (auto* label = qobject_cast<QLabel*>(control))
            return int(label->text().size());
        return int(static_cast<QAbstractButton*>(control)->text().size());
    };

    const FormLayoutMetrics& m = m_context.metrics();
    const TwipsLayout twips(m_page);
    const QRect page = twips.placeOf(m_page);
    const auto at = [&](QWidget* control) { return twips.placeOf(control); };
    const auto own = [&](QWidget* control) { return twips.ownHeight(control); };

    // Rows: four in the agent frame, two in each of the others.
    const LayoutMetric y1 = 2 * m.border;
    // With a border of 60 and rows of 300, y1 to y4 are 120, 480, 840 and 1200. The fourth row
    // ends at 1500, and the frame's height of 4 * 300 + 6 * 60 = 1560 leaves one border below it.
    const LayoutMetric y2 = y1 + m.rowHeight + m.border;
    const LayoutMetric y3 = y2 + m.rowHeight + m.border;
    const LayoutMetric y4 = y3 + m.rowHeight + m.border;

    caption(m_fraAgAgent);
    twips.place(m_fraAgAgent, 0, 0, page.width(), 4 * m.rowHeight + 6 * m.border);
    caption(m_cboAgName);
    tip(m_cboAgName);
    twips.place(m_cboAgName, m.border, y1, m.labelColumnWidth, own(m_cboAgName));
    caption(m_lblAgFolders);
    twips.place(m_lblAgFolders, at(m_cboAgName).left() + at(m_cboAgName).width() + m.border, y1 + m.textOffset,
        m.labelColumnWidth, m.rowHeight);
    caption(m_cmdAgRemove);
    tip(m_cmdAgRemove);
    twips.place(m_cmdAgRemove, page.width() - (m.buttonWidth + m.border), y1, m.buttonWidth, m.rowHeight);
    caption(m_cmdAgAdd);
    tip(m_cmdAgAdd);
    twips.place(m_cmdAgAdd, page.width() - 2 * (m.buttonWidth + m.border), y1, m.buttonWidth, m.rowHeight);
    caption(m_lblAgAgentType);
    twips.place(m_lblAgAgentType, m.border, y2 + m.textOffset, m.labelColumnWidth, m.rowHeight);
    tip(m_lstAgFolders);
    // The list reaches from the folder label's left edge to the Remove button's right edge: with
    // the label at 2000 and a button 1000 wide at 7000, the width is 7000 - 2000 + 1000 = 6000.
    // Its height spans the second and third rows with the border between them.
    twips.place(m_lstAgFolders, at(m_lblAgFolders).left(), y2,
        at(m_cmdAgRemove).left() - at(m_lblAgFolders).left() + m.buttonWidth, 2 * m.rowHeight + m.border);
    caption(m_chkAgSubFolders);
    tip(m_chkAgSubFolders);
    twips.place(m_chkAgSubFolders, m.border, y3, m.labelColumnWidth, m.rowHeight);
    caption(m_lblAgRemove1);
    twips.place(m_lblAgRemove1, m.border, y4 + m.textOffset, charWidth() * captionLength(m_lblAgRemove1), m.rowHeight);
    caption(m_txtAgRemove);
    tip(m_txtAgRemove);
    twips.place(m_txtAgRemove, at(m_lblAgRemove1).left() + at(m_lblAgRemove1).width() + m.border, y4, 4 * charWidth(),
        m.rowHeight);
    caption(m_lblAgRemove2);
    twips.place(m_lblAgRemove2, at(m_txtAgRemove).left() + at(m_txtAgRemove).width() + m.border, y4 + m.textOffset,
        charWidth() * captionLength(m_lblAgRemove2), m.rowHeight);
    caption(m_chkAgPurgeDisabled);
    tip(m_chkAgPurgeDisabled);
    twips.place(m_chkAgPurgeDisabled, at(m_lblAgRemove2).left() + at(m_lblAgRemove2).width() + m.border, y4,
        LayoutMetric(300) + charWidth() * captionLength(m_chkAgPurgeDisabled), m.rowHeight);

    caption(m_fraAgStores);
    // The two lower frames share the width with one border between them. For a page of 10000 and a
    // border of 60 this frame takes 5000 - 30 = 4970; the schedule frame starts at 5030 and takes
    // the remaining 4970.
    twips.place(m_fraAgStores, 0, at(m_fraAgAgent).top() + at(m_fraAgAgent).height(),
        at(m_fraAgAgent).width() / 2 - m.border / 2, 2 * m.rowHeight + 4 * m.border);
    const QRect stores = at(m_fraAgStores);
    caption(m_lblAgNewStore);
    twips.place(m_lblAgNewStore, m.border, y1 + m.textOffset, m.labelColumnWidth, m.rowHeight);
    caption(m_txtAgNewCount);
    tip(m_txtAgNewCount);
    twips.place(m_txtAgNewCount, at(m_lblAgNewStore).left() + at(m_lblAgNewStore).width() + m.border, y1,
        4 * charWidth(), m.rowHeight);
    // The list is filled before makeRoomForUnits(), which measures its longest item.
    fillUnitList(m_cboAgNewUnits, texts, QStringLiteral("cboAgNewUnits"));
    m_cboAgNewUnits->setEditText(texts.text(QStringLiteral("cboAgNewUnits.2")));
    tip(m_cboAgNewUnits);
    makeRoomForUnits(m_lblAgNewStore, m_txtAgNewCount, m_cboAgNewUnits, stores);
    // Read only after makeRoomForUnits(), which may have moved the count box to the left; an
    // earlier value would leave a gap and a list too narrow.
    const int countRight = at(m_txtAgNewCount).left() + at(m_txtAgNewCount).width() + m.border;
    twips.place(m_cboAgNewUnits, countRight, y1, stores.width() - countRight - m.border, own(m_cboAgNewUnits));
    // Published once the list has its final place, so that readers of agentUnitsWidth get the
    // width after the label gave up its room.
    m_context.publish(PanelContext::agentUnitsWidth, at(m_cboAgNewUnits).width());
    caption(m_lblAgFormat);
    // The same label column as the row above, so that the two fields line up.
    twips.place(m_lblAgFormat, m.border, y2 + m.textOffset, at(m_lblAgNewStore).width(), m.rowHeight);
    caption(m_txtAgFormat);
    tip(m_txtAgFormat);
    // The format field starts at the same left edge as the count box, so taking that edge and one
    // border from the frame's width makes it end one border inside the frame.
    twips.place(m_txtAgFormat, at(m_lblAgFormat).left() + at(m_lblAgFormat).width() + m.border, y2,
        stores.width() - (at(m_txtAgNewCount).left() + m.border), m.rowHeight);

    caption(m_fraAgSchedule);
    twips.place(m_fraAgSchedule, stores.left() + stores.width() + m.border, stores.top(),
        page.width() - (stores.left() + m.border + stores.width()), stores.height());
    const QRect schedule = at(m_fraAgSchedule);
    caption(m_lblAgFileAfter);
    twips.place(m_lblAgFileAfter, m.border, y1 + m.textOffset, m.labelColumnWidth, m.rowHeight);
    caption(m_txtAgFileAfterCount);
    tip(m_txtAgFileAfterCount);
    twips.place(m_txtAgFileAfterCount, at(m_lblAgFileAfter).left() + at(m_lblAgFileAfter).width() + m.border, y1,
        4 * charWidth(), m.rowHeight);
    m_cboAgFileAfterUnits->clear();
    fillUnitList(m_cboAgFileAfterUnits, texts, QStringLiteral("cboAgFileAfterUnits"));
    tip(m_cboAgFileAfterUnits);
    m_cboAgFileAfterUnits->setEditText(texts.text(QStringLiteral("cboAgFileAfterUnits.2")));
    makeRoomForUnits(m_lblAgFileAfter, m_txtAgFileAfterCount, m_cboAgFileAfterUnits, schedule);
    const int afterRight = at(m_txtAgFileAfterCount).left() + at(m_txtAgFileAfterCount).width() + m.border;
    twips.place(m_cboAgFileAfterUnits, afterRight, y1, schedule.width() - afterRight - m.border,
        own(m_cboAgFileAfterUnits));
    caption(m_chkAgFileDisabled);
    tip(m_chkAgFileDisabled);
    twips.place(m_chkAgFileDisabled, m.border, y2, schedule.width() - 2 * m.border, m.rowHeight);

    caption(m_cmdAgDelete);
    tip(m_cmdAgDelete);
    const QRect agent = at(m_fraAgAgent);
    twips.place(m_cmdAgDelete, agent.left() + agent.width() - m.buttonWidth, page.height() - m.rowHeight,
        m.buttonWidth, m.rowHeight);
    // The buttons are placed from right to left, each against the one before. With Delete at 7000,
    // buttons 1000 wide and a border of 60, New goes to 5940, Purge Now to 4880 and File Now to
    // 3820.
    QWidget* previous = m_cmdAgDelete;
    for (QPushButton* button : { m_cmdAgNew.data(), m_cmdAgPurgeNow.data(), m_cmdAgFileNow.data() }) {
        caption(button);
        tip(button);
        twips.place(button, at(previous).left() - (m.border + m.buttonWidth), at(m_cmdAgDelete).top(), m.buttonWidth,
            m.rowHeight);
        previous = button;
    }
}

void AgentsTab::makeRoomForUnits(QLabel* label, QLineEdit* count, QComboBox* units, const QRect& frame)
{
    // The unit list ends one border inside its frame. Where that leaves it too narrow to show its
    // longest item whole, the label before the count box gives up the width its caption does not
    // use, and the count box moves left with it.
    const TwipsLayout twips(m_page);
    const int border = m_context.metrics().border;
    const QRect labelPlace = twips.placeOf(label);
    const QRect countPlace = twips.placeOf(count);
    // In a frame of 4000 with a border of 60 and a count box 400 wide at 2000, the list gets 4000
    // - 2460 - 60 = 1480. If its longest item needs 1700, 220 are short; a label 1800 wide whose
    // caption needs 1500 can spare 300, so it gives 220 and the count box moves to 1780.
    const int width = frame.width() - (countPlace.left() + countPlace.width() + border) - border;
    const int shortfall = twips.widthToShow(units, width) - width;
    const int spare = labelPlace.width() - twips.widthToShow(label, 0);
    // A caption wider than its label makes spare negative. Raising it to 0 keeps the upper bound
    // of std::clamp from falling below the lower one, which would be undefined, and the label then
    // gives nothing.
    const int given = std::clamp(shortfall, 0, std::max(spare, 0));
    if (given == 0)
        return;
    twips.place(label, labelPlace.left(), labelPlace.top(), labelPlace.width() - given, labelPlace.height());
    twips.place(count, countPlace.left() - given, countPlace.top(), countPlace.width(), countPlace.height());
}

void AgentsTab::fillUnitList(QComboBox* list, const PageTexts& texts, const QString& name)
{
    const ConfigEntryRef entry = texts.section().Entry(name, false);
    // A unit list without its entry ends the layout here: the controls after it keep their old
    // places and texts.
    if (entry.isNull())
        throw AutomationError::objectNotSet();
    // The first item added to an empty combo box becomes the current one and changes its text; the
    // blocker keeps that from reaching handlers.
    const QSignalBlocker quiet(list);
    for (const ConfigEntryRef& child : entry.ConfigEntries())
        list->addItem(child.GetContent().toString());
}

// ---- Texts and messages

QString AgentsTab::text(const QString& name) const
{
    return DialogSection(s_textsName).text(name);
}

// The text is also a marker: LoadAgentDetails() takes an archive as empty when nothing is selected
// and the box shows exactly these words.
QString AgentsTab::noAgentsText() const
{
    return m_context.config().GetContent(section + QStringLiteral(".NoAgentsText")).toString();
}

void AgentsTab::showMessage(const QString& name) const
{
    MessageBox::show(text(name), MessageBox::Buttons::Ok, {}, MessageBox::Icon::None, {}, m_page ? m_page->window() : nullptr);
}

// ---- Finding the agent

HistoryRef AgentsTab::history() const
{
    return m_context.engine().History();
}

// Empty both when nothing is picked and when the entry is stale, so callers test for null and give
// up quietly. Clearing the stale pick first keeps later handlers from acting on it before the list
// has been read again.
AgentRef AgentsTab::selectedAgent()
{
    if (!m_agents.hasSelection())
        return {};
    AgentRef agent = m_agents.selectedAgent(history());
    if (agent.isNull()) {
        // The entry no longer stands for its agent: nothing is done to any agent, and the list is
        // read afresh (after the handler that found it, and not inside a wait, so that no load runs
        // inside another).
        m_agents.clearSelection();
        // The tab is the timer's context object, so the call is dropped if the tab is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { PanelWait::whenAdmitted(this, [this] { LoadAgents(); }); });
    }
    return agent;
}

// ---- Loading

void AgentsTab::LoadAgents()
{
    m_trap.run("LoadAgents", [this] {
        // A list that cannot be read skips the two lines below, so a name being typed still counts
        // as changed. LoadAgentDetails() traps its own failures and does not hold back the flag.
        m_agents.fill(history(), noAgentsText());
        LoadAgentDetails();
        m_agentNameChanged = false;
    });
}

// True when the page shows what the name box stands for, be it an agent or the empty archive.
// False for a text that names no entry, a stale entry or a failed read. When the read failed for
// the agent already shown, the fields stay as they are, since m_detailsOf still matches the pick.
bool AgentsTab::LoadAgentDetails()
{
    const bool loaded = m_trap.value("LoadAgentDetails", false, [this] {
        if (!m_agents.hasSelection()) {
            if (m_cboAgName->currentText() != noAgentsText())
                return false;
            showNoAgents();
            return true;
        }
        const AgentRef agent = selectedAgent();
        if (agent.isNull())
            return false;
        // Everything is read before anything shows: a read that fails leaves the page as it was.
        const AgentDetails details = readDetails(agent);
        // The engine is asked anew, and RunDisable() stores the answer in m_running.
        const bool running = m_context.engine().Run();
        // Set first: the boxes set by showDetails write their state back to this agent.
        m_detailsOf = selectedIndex();
        showDetails(details);
        // Has to follow showDetails(), which enables the editors whatever the engine does; with
        // the engine running this turns them off again.
        RunDisable(running);
        return true;
    });
    // The fields show another agent's values than the entry picked: they show none, and are read
    // again once the engine answers.
    if (!loaded && m_agents.hasSelection() && m_detailsOf != selectedIndex())
        showUnreadDetails();
    return loaded;
}

// Gives the agent's number from the item data, not the row, so that it can be compared with
// m_detailsOf: fields read from agent 2 while the entry of agent 3 is picked give 2 against 3.
std::optional<int> AgentsTab::selectedIndex() const
{
    if (!m_agents.hasSelection())
        return std::nullopt;
    return m_cboAgName->itemData(m_agents.selectedRow()).toInt();
}

void AgentsTab::showUnreadDetails()
{
    // With no number here shownAgent() finds no agent, so leaving one of the emptied fields does
    // not write its emptiness to the agent. m_detailsAwaited lets readDetailsAgain() try once
    // more.
    m_detailsOf.reset();
    m_detailsAwaited = true;
    clearDetailTexts();
    // Cleared without their handlers: nothing of this is the agent's.
    for (QCheckBox* box : { m_chkAgFileDisabled.data(), m_chkAgPurgeDisabled.data(), m_chkAgSubFolders.data() }) {
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
}

void AgentsTab::readDetailsAgain(const QString& process)
{
    const std::shared_ptr<RemoteObject>& remote = m_context.engine().handle().remote();
    // The signal names the process that answers again. Only the one that owns the engine matters
    // here, and only while details are awaited.
    if (!m_detailsAwaited || !remote || remote->owner() != process)
        return;
    // Once no call of this process waits, and not inside a wait of the panel's.
    AutomationBus::instance().afterCalls(this, [this] {
        PanelWait::whenAdmitted(this, [this] {
            // The signal may come several times before the first of these calls runs. The first
            // takes the flag and the others do nothing, as does a call that finds details loaded
            // by a pick in the meantime. The flag is cleared before the load so that another
            // failure can set it again.
            if (std::exchange(m_detailsAwaited, false) && !m_detailsOf)
                LoadAgentDetails();
        });
    });
}

// The agent an editor may write to: the picked one, provided the fields show its values. After a
// pick whose details could not be read this is empty, while selectedAgent() still finds the agent;
// rename, delete and run-now use that one, as they do not depend on the fields.
AgentRef AgentsTab::shownAgent()
{
    if (!m_detailsOf || m_detailsOf != selectedIndex())
        return {};
    return selectedAgent();
}

void AgentsTab::clearDetailTexts()
{
    m_lblAgAgentType->clear();
    m_lstAgFolders->clear();
    for (QLineEdit* box : { m_txtAgNewCount.data(), m_txtAgFormat.data(), m_txtAgFileAfterCount.data(), m_txtAgRemove.data() })
        box->clear();
    m_cboAgNewUnits->setEditText(QString());
    m_cboAgFileAfterUnits->setEditText(QString());
}

void AgentsTab::showNoAgents()
{
    clearDetailTexts();
    // Goes before the box is changed: unticking it runs chkAgFileDisabledClick(), which then finds
    // no agent and writes nothing.
    m_detailsOf.reset();
    setBoxChecked(m_chkAgFileDisabled, false);
    // cmdAgNew is not in this list, so an empty archive does not by itself keep the user from
    // making the first agent.
    for (QWidget* control : std::initializer_list<QWidget*> { m_lblAgAgentType, m_lstAgFolders, m_txtAgNewCount,
             m_cboAgNewUnits, m_txtAgFormat, m_txtAgFileAfterCount, m_cboAgFileAfterUnits, m_chkAgPurgeDisabled,
             m_chkAgSubFolders, m_chkAgFileDisabled, m_cmdAgDelete, m_txtAgRemove, m_cmdAgAdd, m_cmdAgRemove })
        control->setEnabled(false);
}

AgentsTab::AgentDetails AgentsTab::readDetails(const AgentRef& agent)
{
    AgentDetails details;
    details.fileAfterUnits = agent.FileAfterUnits();
    details.fileAfterCount = agent.FileAfterCount();
    details.monitorType = agent.MonitorType();
    details.folders = agent.Folders();
    details.storeCount = agent.StoreCount();
    details.storeUnits = agent.StoreUnits();
    details.storeFormat = agent.StoreFormat();
    details.removePeriod = agent.RemovePeriod();
    details.fileDisabled = agent.FileDisabled();
    details.purgeDisabled = agent.PurgeDisabled();
    details.subFolders = agent.SubFolders();
    return details;
}

void AgentsTab::showDetails(const AgentDetails& details)
{
    // The boxes for purging and sub-folders are not in this list; they are enabled by the
    // RunDisable() that follows in LoadAgentDetails().
    for (QWidget* control : std::initializer_list<QWidget*> { m_lblAgAgentType, m_lstAgFolders, m_txtAgNewCount,
             m_cboAgNewUnits, m_txtAgFormat, m_txtAgFileAfterCount, m_cboAgFileAfterUnits, m_chkAgFileDisabled,
             m_cmdAgDelete, m_txtAgRemove, m_cmdAgAdd, m_cmdAgRemove })
        control->setEnabled(true);
    m_cboAgFileAfterUnits->setEditText(details.fileAfterUnits);
    m_txtAgFileAfterCount->setText(QString::number(details.fileAfterCount));
    m_lblAgAgentType->setText(details.monitorType);
    m_lstAgFolders->clear();
    m_lstAgFolders->addItems(details.folders);
    m_txtAgNewCount->setText(QString::number(details.storeCount));
    m_cboAgNewUnits->setEditText(details.storeUnits);
    m_txtAgFormat->setText(details.storeFormat);
    m_txtAgRemove->setText(QString::number(details.removePeriod));
    // toggled comes only with a change. If the box was off and the agent has filing disabled, the
    // handler writes true back to that same agent and adjusts the enabling; if box and agent
    // agree, neither happens.
    setBoxChecked(m_chkAgFileDisabled, details.fileDisabled);
    setBoxChecked(m_chkAgPurgeDisabled, details.purgeDisabled);
    setBoxChecked(m_chkAgSubFolders, details.subFolders);
}

void AgentsTab::setBoxChecked(QCheckBox* box, bool checked)
{
    // A change runs the box's handler, which writes the shown state back, as a click does.
    box->setChecked(checked);
}

// ---- Enabling

void AgentsTab::runningChanged(bool running)
{
    // The order matters: RunDisable() sets the controls by the engine's state, then
    // EnableAgentControls() refines those that hang on the two disabling boxes. With the engine
    // running and "Never" ticked, the first enables Purge Now and the second disables it again.
    RunDisable(running);
    EnableAgentControls(running);
}

void AgentsTab::RunDisable(bool running)
{
    // Stored even while the page is held, so that releasePage() can enable the controls for the
    // state the engine has by then.
    m_running = running;
    // While a run-now is in hand the page stays held, whatever showed the details meanwhile.
    if (isRunningNow()) {
        disableControls();
        return;
    }
    for (QWidget* control : std::initializer_list<QWidget*> { m_cmdAgAdd, m_cmdAgRemove, m_lstAgFolders, m_txtAgRemove,
             m_chkAgPurgeDisabled, m_chkAgSubFolders, m_txtAgNewCount, m_cboAgNewUnits, m_txtAgFormat,
             m_txtAgFileAfterCount, m_cboAgFileAfterUnits, m_chkAgFileDisabled, m_cmdAgNew, m_cmdAgDelete })
        control->setEnabled(!running);
    // The opposite of the editors: settings are changed while the engine stands still, and a run
    // is asked for while it runs.
    m_cmdAgFileNow->setEnabled(running);
    m_cmdAgPurgeNow->setEnabled(running);
}

// The boxes say "disabled", so a ticked box turns its group off. The two run buttons need both an
// unticked box and a running engine.
void AgentsTab::EnableAgentControls(bool running)
{
    // A box handler may get here during a run-now and would otherwise enable fields that
    // holdPage() disabled.
    if (isRunningNow())
        return;
    const bool purging = !m_chkAgPurgeDisabled->isChecked();
    const bool filing = !m_chkAgFileDisabled->isChecked();
    m_txtAgRemove->setEnabled(purging);
    m_cmdAgPurgeNow->setEnabled(purging);
    m_txtAgFileAfterCount->setEnabled(filing);
    m_cboAgFileAfterUnits->setEnabled(filing);
    m_cmdAgFileNow->setEnabled(filing);
    if (!running) {
        m_cmdAgPurgeNow->setEnabled(false);
        m_cmdAgFileNow->setEnabled(false);
    }
}

void AgentsTab::applyEnabling()
{
    RunDisable(m_running);
    EnableAgentControls(m_running);
}

// Looks a name up in the agent list of the tab in front and gives 0 when that tab has no such list
// or the name is not in it. For "Mail" in row 2 with item data 3 the answer is 3 with useItemData
// and 2 without. Case counts, as in AgentSelector.
qint16 AgentsTab::GetIndex(const QString& name, bool useItemData) const
{
    return m_trap.value("GetIndex", qint16(0), [&] {
        const QString& tab = m_context.currentTab();
        // The Import tab's box belongs to another object, so it is found through the window by its
        // object name; renaming it there breaks the lookup here.
        const QComboBox* list = tab == QLatin1String("Agents") ? m_cboAgName.data()
            : tab == QLatin1String("Import") && m_page
            ? m_page->window()->findChild<QComboBox*>(QStringLiteral("cboImName"))
            : nullptr;
        if (!list)
            return qint16(0);
        const int row = list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (row < 0)
            return qint16(0);
        return useItemData ? qint16(list->itemData(row).toInt()) : qint16(row);
    });
}

// ---- The list and the run-now buttons

void AgentsTab::cboAgNameClick(int row)
{
    // The pick is recorded first, because LoadAgentDetails() works from the selection and not from
    // the box's current row.
    m_agents.select(row);
    LoadAgentDetails();
}

void AgentsTab::cmdAgFileNowClick()
{
    m_trap.run("cmdAgFileNow_Click", [this] { runNow(true); });
}

void AgentsTab::cmdAgPurgeNowClick()
{
    m_trap.run("cmdAgPurgeNow_Click", [this] { runNow(false); });
}

// Starts one run and returns; the end arrives through the signals of RunNow. A second press during
// a run is ignored, and a stale entry starts nothing. The agent is looked up again when the run
// can begin, since it may have been deleted while the engine was busy.
void AgentsTab::runNow(bool file)
{
    if (isRunningNow())
        return;
    if (selectedAgent().isNull())
        return;
    const QPushButton* button = file ? m_cmdAgFileNow.data() : m_cmdAgPurgeNow.data();
    const QString action = BusyTold::captionOf(*button);
    const char* routine = file ? "cmdAgFileNow_Click" : "cmdAgPurgeNow_Click";
    // The press still applies once the engine is free: the entry still stands for its agent and
    // the engine still runs.
    auto* run = new RunNow(m_context.engine(), file ? RunNow::Kind::File : RunNow::Kind::Purge, [this] {
        const AgentRef agent = selectedAgent();
        return m_running ? agent : AgentRef();
    }, this);
    m_runNow = run;
    connect(run, &RunNow::ended, this, &AgentsTab::releasePage);
    // The failure can arrive while a wait of this window is open (a tab's bounded read, say): it is
    // told once those waits have ended, not inside them.
    connect(run, &RunNow::failed, this, [this, action, routine](const std::exception_ptr& failure) {
        PanelWait::whenAdmitted(
            this, [this, action, routine, failure] { tellRunFailure(routine, action, failure); });
    });
    holdPage();
    // A start that throws is cleaned up by hand. The run is deleted before releasePage(), whose
    // applyEnabling() would otherwise find a run in hand and keep the page disabled. The exception
    // goes on to the trap of the button's handler.
    try {
        run->start();
    } catch (const std::exception&) {
        delete run;
        releasePage();
        throw;
    }
}

// Undone by releasePage(), either through RunNow::ended or in the catch of runNow().
void AgentsTab::holdPage()
{
    // While the run is in hand the page acts on nothing and the backup timer rests; the rest of
    // the window answers as ever.
    if (!m_page)
        return;
    m_page->setCursor(Qt::BusyCursor);
    disableControls();
    m_context.switchBackupTimer(false);
}

void AgentsTab::disableControls()
{
    if (!m_page)
        return;
    // Check boxes are caught as QAbstractButton. The frames are left alone: in Qt a child of a
    // disabled parent stays disabled, whatever applyEnabling() then asks of it.
    for (QWidget* control : m_page->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)
            || qobject_cast<QComboBox*>(control) || qobject_cast<QListWidget*>(control))
            control->setEnabled(false);
    }
}

void AgentsTab::releasePage()
{
    // Both come back as the running state then is.
    if (!m_page)
        return;
    m_page->unsetCursor();
    // The name box has its own call, since disableControls() switched it off and neither
    // RunDisable() nor EnableAgentControls() covers it.
    m_cboAgName->setEnabled(true);
    applyEnabling();
    // If the engine stopped during the run, the timer stays off.
    if (m_running)
        m_context.switchBackupTimer(true);
}

void AgentsTab::tellRunFailure(const char* routine, const QString& action, const std::exception_ptr& failure)
{
    // A run that could not begin, or that met a busy file, is told to the person who asked; the
    // engine logged what it met. Any other failure is logged here.
    m_trap.run(routine, [&] {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            // Thrown on to m_trap, so that the failure is handled under the name of the button's
            // routine, as if it had happened in the click itself.
            if (!BusyAnswer::is(error))
                throw;
            BusyTold::tell(BusyAnswer::actionText(action, error, history()), m_page ? m_page->window() : nullptr);
        }
    });
}

// ---- New, rename, delete

void AgentsTab::cmdAgNewClick()
{
    m_trap.run("cmdAgNew_Click", [this] {
        // With an empty name the naming is left to the engine; the name and number it gave are
        // read back for the new entry.
        const AgentRef agent = history().CreateAgent(QString());
        if (agent.isNull())
            throw AutomationError::objectNotSet();
        m_agents.appendAndSelect(agent.Name(), agent.Index());
        m_agentNameChanged = false;
        LoadAgentDetails();
    });
}

// Renames the picked agent when the name box is left. It takes selectedAgent() and not
// shownAgent(), because a name can be changed even when the other fields could not be read.
void AgentsTab::cboAgNameLostFocus()
{
    m_trap.run("cboAgName_LostFocus", [this] {
        if (!m_agentNameChanged || !m_agents.hasSelection())
            return;
        const QString newName = m_cboAgName->currentText();
        if (m_agents.selectedName() == newName)
            return;
        const AgentRef agent = selectedAgent();
        if (agent.isNull())
            return;
        agent.SetName(newName);
        // The name the engine kept (it refuses an empty one, say) is the one shown, and a refusal
        // is told: the engine's log line says why.
        const QString kept = agent.Name();
        // Name and number are stored together because AgentSelector checks both: an entry left
        // with the old name would count as stale at the next action. If "Mail" is changed to an
        // empty text and the engine refuses, entry and box go back to "Mail".
        m_agents.renameSelected(kept, agent.Index());
        // Cleared before the message opens, so that a change of focus around it does not start a
        // second rename.
        m_agentNameChanged = false;
        if (kept != newName)
            MessageBox::show(nameRefusedText.arg(newName, kept), MessageBox::Buttons::Ok, {}, MessageBox::Icon::None, {},
                m_page ? m_page->window() : nullptr);
    });
}

void AgentsTab::cmdAgDeleteClick()
{
    m_trap.run("cmdAgDelete_Click", [this] {
        const MessageBox::Button answer = MessageBox::show(text(QStringLiteral("MsgConfirmDelete")),
            MessageBox::Buttons::YesNo, {}, MessageBox::Icon::None, MessageBox::Button::Yes, m_page->window());
        if (answer == MessageBox::Button::Yes) {
            // Looked up after the answer, since the agent may have gone while the question stood
            // open; then nothing is deleted.
            const AgentRef agent = selectedAgent();
            if (!agent.isNull()) {
                // Deleted by number, so that of two agents with one name the picked one goes. The
                // entry is dropped only afterwards: if the engine throws, it stays in the list.
                history().DeleteAgent(QString::number(agent.Index()));
                m_agents.removeSelected(noAgentsText());
            }
        }
        // Agents are numbered without gaps, so after agent 2 of 3 is deleted the last entry still
        // carries 3 while its agent is now 2. Reading the list again puts that right and picks the
        // name removeSelected() left in the box. A "No" refreshes the list as well.
        LoadAgents();
    });
}

// ---- Watched folders

void AgentsTab::cmdAgAddClick()
{
    BusyTold::run(m_trap, "cmdAgAdd_Click", BusyTold::captionOf(*m_cmdAgAdd), m_page ? m_page->window() : nullptr, [this] {
        const AgentRef agent = selectedAgent();
        if (agent.isNull())
            return;
        const std::optional<FolderPick> folder = FolderPick::pick();
        if (!folder) {
            LoadAgents();
            return;
        }
        // Checked before the agent is touched, so a refused folder leaves its folders and its type
        // as they were.
        if (folder->liesInArchive(history())) {
            showMessage(QStringLiteral("MsgRecrsiveAgent"));
            return;
        }
        // The first folder decides the agent's type, and later folders have to be of that type.
        // The folder is added before the type is set: if adding throws, the agent stays "Unknown"
        // and can still take a folder of another type.
        if (agent.MonitorType() == QLatin1String("Unknown")) {
            agent.AddFolder(folder->path);
            agent.SetMonitorType(folder->typeName);
        } else if (folder->typeName != agent.MonitorType()) {
            showMessage(QStringLiteral("MsgIncorrectFolderType"));
            return;
        } else {
            agent.AddFolder(folder->path);
        }
        LoadAgents();
    });
}

void AgentsTab::cmdAgRemoveClick()
{
    m_trap.run("cmdAgRemove_Click", [this] {
        if (m_lstAgFolders->selectedItems().isEmpty())
            return;
        // The folder names come from the list on the page, so the agent has to be the one the list
        // was read from.
        const AgentRef agent = shownAgent();
        if (agent.isNull())
            return;
        // From the last row up, because taking a row moves those below it. With rows 1 and 2
        // selected, going down would take row 1, move the other into its place and step past it.
        // takeItem() hands the item over, so it is deleted here.
        for (int row = m_lstAgFolders->count() - 1; row >= 0; --row) {
            QListWidgetItem* entry = m_lstAgFolders->item(row);
            // An entry leaves the list only when the agent let go of its folder.
            if (entry->isSelected() && agent.RemoveFolder(entry->text()))
                delete m_lstAgFolders->takeItem(row);
        }
    });
}

// ---- Editors

void AgentsTab::chkAgSubFoldersClick()
{
    m_trap.run("chkAgSubFolders_Click", [this] {
        if (const AgentRef agent = shownAgent()) {
            agent.SetSubFolders(m_chkAgSubFolders->isChecked());
            // Shows what the engine kept. If it refused a tick, unticking the box runs this
            // handler once more: it writes false, reads false, and with no change left it ends
            // there.
            setBoxChecked(m_chkAgSubFolders, agent.SubFolders());
        }
    });
}

void AgentsTab::chkAgPurgeDisabledClick()
{
    m_trap.run("chkAgPurgeDisabled_Click", [this] {
        if (const AgentRef agent = shownAgent()) {
            agent.SetPurgeDisabled(m_chkAgPurgeDisabled->isChecked());
            setBoxChecked(m_chkAgPurgeDisabled, agent.PurgeDisabled());
            // false fits a click, since RunDisable() enables this box only while the engine stands
            // still. When showDetails() sets the box, the RunDisable() after it settles the run
            // buttons.
            EnableAgentControls(false);
        }
    });
}

void AgentsTab::chkAgFileDisabledClick()
{
    m_trap.run("chkAgFileDisabled_Click", [this] {
        if (const AgentRef agent = shownAgent()) {
            agent.SetFileDisabled(m_chkAgFileDisabled->isChecked());
            setBoxChecked(m_chkAgFileDisabled, agent.FileDisabled());
            // Ticking the box turns off the count and unit of "Run After", and unticking it turns
            // them on again.
            EnableAgentControls(false);
        }
    });
}

void AgentsTab::cboAgFileAfterUnitsClick()
{
    m_trap.run("cboAgFileAfterUnits_Click", [this] {
        if (const AgentRef agent = shownAgent()) {
            agent.SetFileAfterUnits(m_cboAgFileAfterUnits->currentText());
            // A text set by code does not emit activated, so this does not call the handler again.
            m_cboAgFileAfterUnits->setEditText(agent.FileAfterUnits());
        }
    });
}

void AgentsTab::cboAgNewUnitsClick()
{
    m_trap.run("cboAgNewUnits_Click", [this] {
        const AgentRef agent = shownAgent();
        if (agent.isNull())
            return;
        // The box shows the new unit already, so StoreDuration() measures the present count in
        // that unit. If the result does not fit the archive's period, nothing is written and the
        // line after the message brings the agent's old unit back.
        if (StoreLength::fits(StoreDuration(), PeriodDuration()))
            agent.SetStoreUnits(m_cboAgNewUnits->currentText());
        else
            showMessage(QStringLiteral("MsgStoreTooLong"));
        m_cboAgNewUnits->setEditText(agent.StoreUnits());
    });
}

void AgentsTab::txtAgNewCountLostFocus()
{
    m_trap.run("txtAgNewCount_LostFocus", [this] {
        const AgentRef agent = shownAgent();
        if (agent.isNull())
            return;
        const std::optional<qint16> count = CountText::read(m_txtAgNewCount->text());
        // A text that is no number and a count below 1 are turned away first, so the length check
        // below has a real count to work with. If the agent has 4 and "0" is typed, the message
        // shows and the field returns to 4.
        if (!count || *count < 1)
            showMessage(QStringLiteral("MsgInvalidStoreDuration"));
        else if (!StoreLength::fits(StoreLength::days(*count, m_cboAgNewUnits->currentText()), PeriodDuration()))
            showMessage(QStringLiteral("MsgStoreTooLong"));
        else
            agent.SetStoreCount(*count);
        m_txtAgNewCount->setText(QString::number(agent.StoreCount()));
    });
}

void AgentsTab::txtAgFormatLostFocus()
{
    m_trap.run("txtAgFormat_LostFocus", [this] {
        const AgentRef agent = shownAgent();
        if (agent.isNull())
            return;
        if (PanelUtils::ValidateFolderFormat(m_txtAgFormat->text()))
            agent.SetStoreFormat(m_txtAgFormat->text());
        else
            showMessage(QStringLiteral("MsgFormatIncorrect"));
        // Read back in both cases: a refused format is replaced by the one the agent still has.
        m_txtAgFormat->setText(agent.StoreFormat());
    });
}

void AgentsTab::txtAgRemoveLostFocus()
{
    m_trap.run("txtAgRemove_LostFocus", [this] {
        const AgentRef agent = shownAgent();
        if (agent.isNull())
            return;
        const std::optional<qint16> days = CountText::read(m_txtAgRemove->text());
        // 0 and 999 are accepted, -1 and 1000 are not. The test for a value comes first because
        // reading an empty optional is undefined.
        if (!days || *days < 0 || *days > 999)
            showMessage(QStringLiteral("MsgInvalidRemovePeriod"));
        else
            agent.SetRemovePeriod(*days);
        m_txtAgRemove->setText(QString::number(agent.RemovePeriod()));
    });
}

void AgentsTab::txtAgFileAfterCountLostFocus()
{
    m_trap.run("txtAgFileAfterCount_LostFocus", [this] {
        const AgentRef agent = shownAgent();
        if (agent.isNull())
            return;
        const DialogSection texts(s_textsName);
        // The limit comes from the dialog texts, and the message ends with the same entry, so the
        // two agree. With an entry of 60, a count of 61 is refused and the message closes with
        // "60".
        const double maximum = texts.toDouble(QStringLiteral("MaxFileAfterCount"));
        const std::optional<qint16> count = CountText::read(m_txtAgFileAfterCount->text());
        if (!count || *count < 1 || *count > maximum) {
            MessageBox::show(text(QStringLiteral("MsgInvalidFileAfterCount")) + QLatin1Char(' ')
                    + texts.text(QStringLiteral("MaxFileAfterCount")),
                MessageBox::Buttons::Ok, {}, MessageBox::Icon::None, {}, m_page->window());
        } else {
            agent.SetFileAfterCount(*count);
        }
        m_txtAgFileAfterCount->setText(QString::number(agent.FileAfterCount()));
    });
}

// ---- Store length against period length

double AgentsTab::PeriodDuration() const
{
    // Gives 0 days when the archive cannot be read; the failure ends in this trap and does not
    // stop the handler that asked.
    return m_trap.value("PeriodDuration", 0.0, [this] {
        const HistoryRef archive = history();
        return StoreLength::days(archive.PeriodCount(), archive.PeriodUnits());
    });
}

double AgentsTab::StoreDuration() const
{
    return m_trap.value("StoreDuration", 0.0, [this] {
        const std::optional<qint16> count = CountText::read(m_txtAgNewCount->text());
        // A count that cannot be read is taken as 0 here; txtAgNewCountLostFocus() does not use
        // this method and turns such a text away itself.
        return StoreLength::days(count.value_or(0), m_cboAgNewUnits->currentText());
    });
}

} // namespace qv
