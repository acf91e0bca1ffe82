/*
 * Fills a tree with the engine's agents and periods and shows what a click on a node asks for in a
 * two-column grid. PopulateSelector builds the tree together with m_agents and m_periods, and each
 * child node carries its position in one of those lists. A mouse release queues
 * tvwSuSelector_Click, which uses the node's kind and position to pick one of four Show methods.
 * Each of these gathers its lines through AddAlphaRow and hands them to PopulateDetails. The lists
 * and the tree must be rebuilt together, since a position means nothing against another list.
 */
#include "controlpanel/infotabs/SummaryTab.h"

#include "controlpanel/infotabs/EngineHistory.h"
#include "controlpanel/shell/BusyAnswer.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PanelUtils.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/runtime/DatePattern.h"
#include "platform/runtime/NumberPattern.h"
#include "platform/runtime/RegionalSettings.h"

#include <QCollator>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <numeric>

namespace qv {

namespace {

    // Data roles under which a node keeps its NodeKind and its position in m_agents or m_periods.
    // Qt leaves the roles from UserRole up to the application, so they do not disturb the node's
    // text.
    constexpr int kindRole = Qt::UserRole;
    constexpr int indexRole = Qt::UserRole + 1;

    // Shared by the tree and the grid so that both compare names alike. It is built anew on each
    // call and so takes the regional locale in force at that moment; "Mail" and "mail" compare as
    // equal.
    QCollator nameCollator()
    {
        QCollator collator(RegionalSettings::locale());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        return collator;
    }

    // A row of the grid: its name from the section, its value as `value` makes it of what it reads
    // from the engine, or that it is not known now, and which file is busy, when the engine cannot
    // read it now (a file that another program holds): the other rows show all the same.
    template <typename F>
    RowDetails row(const DialogSection& section, const char* key, const HistoryRef& archive, F&& value)
    {
        RowDetails line;
        line.Name = section.text(QString::fromLatin1(key));
        // The engine must be read inside `value`, not before this call: only what runs within
        // textOr can be answered with the busy text for this one line.
        line.Value = BusyAnswer::textOr(std::forward<F>(value), archive);
        return line;
    }

    QString backupStatusText(const DialogSection& section, osBackupStatus status)
    {
        // The texts answer whether a backup is needed, so a period already backed up maps to "No".
        switch (status) {
        case osBackupStatus::osNeedsBackup:
            return section.text(QStringLiteral("BackupStatusOptions.Yes"));
        case osBackupStatus::osBackedUp:
            return section.text(QStringLiteral("BackupStatusOptions.No"));
        case osBackupStatus::osNotPossible:
            return section.text(QStringLiteral("BackupStatusOptions.Unavailable"));
        }
        // Reached only by a number outside the three enumerators; the line then shows an empty
        // value.
        return QString();
    }

} // namespace

// The controls are children of m_page, which is a child of the window, so Qt's parent chain
// deletes them and the QPointer members turn null when that happens. m_page has to stay declared
// before the controls in the class, because members are initialised in declaration order and the
// controls take it as their parent.
SummaryTab::SummaryTab(PanelContext& context, QWidget* window)
    : m_context(context)
    , m_trap(PopupWindow::component, PopupWindow::module)
    , m_helpPage(window)
    , m_page(new QWidget(window))
    , m_selector(new QTreeWidget(m_page))
    , m_detail(new Grid(m_page))
    , m_helpButton(new QPushButton(QStringLiteral("Help"), m_page))
    , m_setupWizardButton(new QPushButton(QStringLiteral("Setup Wizard"), m_page))
{
    m_page->setObjectName(QStringLiteral("picSu"));
    m_page->hide();
    m_selector->setObjectName(QStringLiteral("tvwSuSelector"));
    m_selector->setHeaderHidden(true);
    m_selector->setColumnCount(1);
    // A scrolling view receives its mouse events on the viewport, so a filter on the tree itself
    // would not see the clicks.
    m_selector->viewport()->installEventFilter(this);
    m_detail->setObjectName(QStringLiteral("fgcSuDetail"));
    m_detail->setHeadingRow(false);
    m_detail->setColumns(2);
    m_detail->setRows(0);
    m_detail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_helpButton->setObjectName(QStringLiteral("cmdSuHelp"));
    m_setupWizardButton->setObjectName(QStringLiteral("cmdSuSetupWiz"));
    connect(m_helpButton, &QPushButton::clicked, this, [this] { m_helpPage.open(); });
    // With any other kind of window the setup-wizard button stays unconnected, and the lists are
    // not cleared by a release signal.
    if (auto* popup = qobject_cast<PopupWindow*>(window)) {
        connect(m_setupWizardButton, &QPushButton::clicked, popup, &PopupWindow::cmdSuSetupWizClick);
        // The agents and periods listed are let go of before the engine.
        connect(popup, &PopupWindow::releasingEngine, this, [this] {
            // The nodes stay in the tree with their old positions. The range checks in
            // tvwSuSelector_Click make a click on such a child do nothing until the next
            // PopulateSelector.
            m_agents.clear();
            m_periods.clear();
        });
    }
}

SummaryTab::~SummaryTab() = default;

void SummaryTab::runningChanged(bool running)
{
    m_setupWizardButton->setEnabled(!running);
}

// The click is queued rather than called directly, so it runs from the event loop after the tree
// has finished with the release. The event is passed on and not consumed, which leaves the tree's
// own handling intact. Changing the selection with the keyboard does not come through here.
bool SummaryTab::eventFilter(QObject* watched, QEvent* event)
{
    // A click anywhere in the tree: the press has already selected the node under the pointer.
    if (watched == m_selector->viewport() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        QMetaObject::invokeMethod(this, &SummaryTab::tvwSuSelector_Click, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

// ---- Layout

void SummaryTab::LayoutSummary()
{
    // The order matters: each control is placed from the rectangle read back for the one before
    // it, from tree to grid to help button to setup-wizard button. All measures are in twips.
    m_trap.run("LayoutSummary", [this] {
        const DialogSection section(sectionName);
        const FormLayoutMetrics& m = m_context.metrics();
        const TwipsLayout twips(m_page);
        const int pageWidth = twips.toTwipsX(m_page->width());
        const int pageHeight = twips.toTwipsY(m_page->height());

        m_selector->setToolTip(section.text(QStringLiteral("tvwSuSelector-Tip")));
        // The height leaves room for two borders and one row of buttons. With a page 5000 high, a
        // border of 60 and a row of 300, the tree is 4580 high and ends at 4640; the buttons then
        // start at 4700 and end at the page's lower edge.
        twips.place(m_selector, 0, m.border, m.labelColumnWidth, pageHeight - (2 * m.border + m.rowHeight));
        const QRect tree = twips.placeOf(m_selector);

        m_detail->setToolTip(section.text(QStringLiteral("fgcSuDetail-Tip")));
        // Two borders stay free at the right. With a page 9000 wide, a tree of 2400 and a border
        // of 60, the grid starts at 2460, is 6420 wide and ends at 8880. Left plus width is used
        // because QRect::right() is one less than that sum.
        twips.place(m_detail, tree.left() + tree.width() + m.border, m.border,
            pageWidth - (tree.width() + 3 * m.border), tree.height());
        const QRect grid = twips.placeOf(m_detail);

        m_detail->setColumns(2);
        const int nameWidth = SettingVariant::toLong(section.content(QStringLiteral("DetailNameWidth")));
        // Set before fitValueColumn, which subtracts this width to find what is left for the
        // values.
        m_detail->setColumnWidthTwips(0, nameWidth);
        fitValueColumn({});

        const LayoutMetric buttonWidth = 2 * m.buttonWidth;
        m_helpButton->setText(section.text(QStringLiteral("cmdSuHelp.ButtonText")));
        m_helpButton->setToolTip(section.text(QStringLiteral("cmdSuHelp-Tip")));
        twips.place(m_helpButton, pageWidth - buttonWidth, grid.top() + grid.height() + m.border, buttonWidth,
            m.rowHeight);
        const QRect help = twips.placeOf(m_helpButton);

        m_setupWizardButton->setText(section.text(QStringLiteral("cmdSuSetupWiz")));
        m_setupWizardButton->setToolTip(section.text(QStringLiteral("cmdSuSetupWiz-Tip")));
        // Leaves one border between the buttons. With a button width of 1200, a border of 60 and a
        // page of 9000, help starts at 6600 and the setup wizard runs from 4140 to 6540.
        twips.place(m_setupWizardButton, help.left() - (2 * m.buttonWidth + m.border), help.top(), buttonWidth,
            m.rowHeight);

        // Lines that do not fit scroll, both ways.
        m_detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_detail->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    });
}

// ---- Tree

void SummaryTab::LoadSummary()
{
    PopulateSelector();
}

QTreeWidgetItem* SummaryTab::addNode(QTreeWidgetItem* parent, NodeKind kind, const QString& text, qsizetype index)
{
    // Without a parent the node becomes a top-level one. Either way the tree owns it, and clear()
    // deletes it.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_selector);
    node->setText(0, text);
    node->setData(0, kindRole, int(kind));
    node->setData(0, indexRole, qlonglong(index));
    return node;
}

void SummaryTab::addSortedChildren(QTreeWidgetItem* root, NodeKind kind, const QStringList& texts)
{
    // Positions are sorted instead of the texts, so each node keeps the position its object has in
    // the list. For "beta", "Alpha", "alpha" the order becomes 1, 2, 0; the stable sort leaves
    // equal names in the order the engine gave them.
    std::vector<qsizetype> order(size_t(texts.size()));
    std::iota(order.begin(), order.end(), 0);
    const QCollator collator = nameCollator();
    std::stable_sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return collator.compare(texts.at(a), texts.at(b)) < 0; });
    for (const qsizetype index : order)
        addNode(root, kind, texts.at(index), index);
}

void SummaryTab::PopulateSelector()
{
    m_trap.run("PopulateSelector", [this] {
        // Emptied along with both lists, so no old node is left pointing into a new list. The
        // roots are added before the engine is read and therefore stand even if a read fails.
        m_selector->clear();
        m_agents.clear();
        m_periods.clear();
        QTreeWidgetItem* agentsRoot = addNode(nullptr, NodeKind::AgentsRoot, agentsRootText, 0);
        QTreeWidgetItem* periodsRoot = addNode(nullptr, NodeKind::PeriodsRoot, periodsRootText, 0);

        const HistoryRef archive = EngineHistory::of(m_context);
        QStringList names;
        // Name and agent are appended in the same pass, so position i in `names` is position i in
        // m_agents. Skipping an entry in just one of them would make nodes show another agent's
        // details. The periods below follow the same rule.
        for (const AgentRef& agent : archive.Agents().Items()) {
            names.append(agent.Name());
            m_agents.append(agent);
        }
        addSortedChildren(agentsRoot, NodeKind::Agent, names);
        QStringList folderNames;
        for (const PeriodRef& period : archive.Periods().Items()) {
            folderNames.append(period.FolderName());
            m_periods.append(period);
        }
        addSortedChildren(periodsRoot, NodeKind::Period, folderNames);

        // Highlighted only: the grid keeps what the last click showed.
        m_selector->setCurrentItem(periodsRoot);
        agentsRoot->setExpanded(true);
        periodsRoot->setExpanded(true);
        // A load while the page is hidden leaves the keyboard focus where it is.
        if (m_selector->isVisible())
            m_selector->setFocus();
    });
}

void SummaryTab::tvwSuSelector_Click()
{
    m_trap.run("tvwSuSelector_Click", [this] {
        // Null when no node is current, for instance while the tree is still empty; this is raised
        // as an error and not passed over.
        const QTreeWidgetItem* node = m_selector->currentItem();
        if (!node)
            throw AutomationError::objectNotSet();
        // Roots carry 0 here too, so the position counts only for the two child kinds.
        const qsizetype index = node->data(0, indexRole).toLongLong();
        switch (NodeKind(node->data(0, kindRole).toInt())) {
        case NodeKind::AgentsRoot:
            ShowAgentSummary();
            break;
        case NodeKind::PeriodsRoot:
            ShowPeriodSumary();
            break;
        case NodeKind::Agent:
            if (index >= 0 && index < m_agents.size())
                ShowAgentDetails(m_agents.at(index));
            break;
        case NodeKind::Period:
            if (index >= 0 && index < m_periods.size())
                ShowPeriodDetails(m_periods.at(index));
            break;
        }
    });
}

// ---- Grid

void SummaryTab::fitValueColumn(const QStringList& values)
{
    // With 6000 twips inside the grid and names taking 2000, the rest is 4000. Values needing 1500
    // get the full 4000, while a value needing 5200 widens the column to 5200.
    const int rest = m_detail->innerWidthTwips() - m_detail->columnWidthTwips(0);
    m_detail->setColumnWidthTwips(1, std::max(rest, m_detail->fittingWidthTwips(1, values)));
}

void SummaryTab::ShowAgentSummary()
{
    m_trap.run("ShowAgentSummary", [this] {
        // The old lines go before the engine is read, so a failure leaves an empty grid and not
        // the lines of the previous node.
        m_detail->setRows(0);
        QList<RowDetails> rows;
        const HistoryRef archive = EngineHistory::of(m_context);
        // Only the monitor type is read under textOr. An agent whose name cannot be read ends the
        // whole listing, as there would be nothing to sort its line by.
        for (const AgentRef& agent : archive.Agents().Items())
            AddAlphaRow(
                rows, RowDetails { 0, agent.Name(), BusyAnswer::textOr([&] { return agent.MonitorType(); }, archive) });
        PopulateDetails(rows);
    });
}

void SummaryTab::ShowPeriodSumary()
{
    m_trap.run("ShowPeriodSumary", [this] {
        m_detail->setRows(0);
        QList<RowDetails> rows;
        const QString shortDate = QStringLiteral("Short Date");
        const HistoryRef archive = EngineHistory::of(m_context);
        for (const PeriodRef& period : archive.Periods().Items()) {
            // Both dates are read in one callable, so a busy file replaces the whole span with one
            // text and never leaves half of it.
            const auto span = [&]() -> QString {
                return DatePattern::format(period.FirstEntry(), shortDate) + QStringLiteral(" - ")
                    + DatePattern::format(period.LastEntry(), shortDate);
            };
            AddAlphaRow(rows, RowDetails { 0, period.FolderName(), BusyAnswer::textOr(span, archive) });
        }
        PopulateDetails(rows);
    });
}

bool SummaryTab::AddAlphaRow(QList<RowDetails>& rows, const RowDetails& row)
{
    const QCollator collator = nameCollator();
    // Relies on `rows` being sorted already, which holds when it is filled through this method
    // alone. Adding "Beta" to "Alpha", "beta" stops at "beta", since they compare equal, and gives
    // "Alpha", "Beta", "beta". Equal names thus come out in reverse order here, unlike in the
    // tree. An empty list or a name beyond the last one inserts at the end.
    const auto place = std::find_if(rows.begin(), rows.end(),
        [&](const RowDetails& current) { return collator.compare(row.Name, current.Name) <= 0; });
    rows.insert(place, row);
    return true;
}

bool SummaryTab::PopulateDetails(const QList<RowDetails>& rows)
{
    return m_trap.value("PopulateDetails", false, [&] {
        m_detail->clearTexts();
        // The row count is set before any cell is written, so that each line has its row.
        m_detail->setRows(int(rows.size()));
        for (int line = 0; line < rows.size(); ++line) {
            m_detail->setText(line, 0, rows.at(line).Name);
            m_detail->setCellAlignment(line, 1, Qt::AlignLeft | Qt::AlignBottom);
            m_detail->setText(line, 1, rows.at(line).Value);
        }
        // The column is fitted once over all values, as its width depends on the widest of them.
        QStringList values;
        for (const RowDetails& row : rows)
            values.append(row.Value);
        fitValueColumn(values);
        return true;
    });
}

QString SummaryTab::dateTimeText(AutomationDate value)
{
    // The default date stands for no date and shows as an empty value, not as a formatted day.
    if (value == AutomationDate {})
        return QString();
    return DatePattern::format(value, QStringLiteral("Long Date")) + QLatin1Char(' ')
        + DatePattern::format(value, QStringLiteral("Long Time"));
}

QString SummaryTab::groupedCountText(qint64 count)
{
    // The conversion to double is exact for counts up to 2^53, about nine quadrillion.
    return NumberPattern::format(double(count), QStringLiteral("###,###"));
}

void SummaryTab::ShowAgentDetails(const AgentRef& agent)
{
    m_trap.run("ShowAgentDetails", [&] {
        m_detail->clearTexts();
        const DialogSection section(sectionName + QStringLiteral(".Agent"));
        const HistoryRef archive = agent.Parent();
        QList<RowDetails> rows;
        // The order of these calls does not set the order on screen: AddAlphaRow sorts by the
        // caption from the section, so a reworded or translated caption moves its line.
        AddAlphaRow(rows, row(section, "MonitorType", archive, [&] { return agent.MonitorType(); }));
        AddAlphaRow(rows, row(section, "LastFile", archive, [&] { return dateTimeText(agent.LastFile()); }));
        AddAlphaRow(rows, row(section, "LastPurge", archive, [&] { return dateTimeText(agent.LastPurge()); }));
        AddAlphaRow(rows, row(section, "ItemCount", archive, [&] { return groupedCountText(agent.ItemsCount()); }));
        // The watermark is asked of the archive by the agent's name, and that name is read inside
        // the callable so that a busy answer to it stays within this line.
        AddAlphaRow(rows,
            row(section, "Watermark", archive, [&] { return dateTimeText(archive.FileWatermark(agent.Name())); }));
        AddAlphaRow(rows, row(section, "UnfiledItems", archive, [&] { return groupedCountText(agent.UnfiledItems()); }));
        AddAlphaRow(rows, row(section, "ItemsToPurge", archive, [&] { return groupedCountText(agent.ItemsToPurge()); }));
        AddAlphaRow(rows, row(section, "Periods", archive, [&] { return groupedCountText(agent.Periods().Count()); }));
        AddAlphaRow(rows, row(section, "EarliestStore", archive, [&] { return dateTimeText(agent.EarliestStore()); }));
        AddAlphaRow(rows, row(section, "MostRecentStore", archive, [&] { return dateTimeText(agent.MostRecentStore()); }));
        PopulateDetails(rows);
    });
}

void SummaryTab::ShowPeriodDetails(const PeriodRef& period)
{
    m_trap.run("ShowPeriodDetails", [&] {
        m_detail->clearTexts();
        const DialogSection section(sectionName + QStringLiteral(".Period"));
        // Serves as the source for the two folder lines as well as for the busy texts. Backup and
        // store location belong to the whole archive, so they are asked of the parent and not of
        // the period.
        const HistoryRef parent = period.Parent();
        QList<RowDetails> rows;
        AddAlphaRow(rows, row(section, "FileSize", parent, [&] { return PanelUtils::DisplayFileSizeText(period.FileSize()); }));
        AddAlphaRow(rows, row(section, "FirstEntry", parent, [&] { return dateTimeText(period.FirstEntry()); }));
        AddAlphaRow(rows, row(section, "FileName", parent, [&] { return period.FileName(); }));
        AddAlphaRow(rows, row(section, "LastEntry", parent, [&] { return dateTimeText(period.LastEntry()); }));
        AddAlphaRow(rows, row(section, "LastBackup", parent, [&] { return dateTimeText(period.BackupRecorded()); }));
        AddAlphaRow(rows, row(section, "BackupLocation", parent, [&] { return parent.BackupPath(); }));
        // Written as plain digits, without the grouping that the agent's counts get, so 1234 shows
        // as "1234" and zero as "0".
        AddAlphaRow(rows, row(section, "ItemCount", parent, [&] { return QString::number(period.ItemsCount()); }));
        AddAlphaRow(rows, row(section, "StoreLocation", parent, [&] { return parent.StorePath(); }));
        AddAlphaRow(rows,
            row(section, "BackupStatus", parent, [&] { return backupStatusText(section, period.BackupStatus()); }));
        // These two words are fixed in the code, whereas the backup status takes its words from
        // the section.
        const auto connected = [&] { return period.Connected() ? QStringLiteral("True") : QStringLiteral("False"); };
        AddAlphaRow(rows, row(section, "Connected", parent, connected));
        PopulateDetails(rows);
    });
}

} // namespace qv
