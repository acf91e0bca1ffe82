#pragma once

#include "controlpanel/infotabs/SummaryHelpPage.h"
#include "controlpanel/shell/PanelTab.h"
#include "interfaces/AgentRef.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/PeriodRef.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class Grid;
class PanelContext;

// The Summary page (picSu): a tree of the engine's agents and periods under the roots "Agents"
// and "Periods", and a two-column grid that shows, for a root clicked, one line per agent or
// period and, for a child, that agent's or period's details; below it the help and setup-wizard
// buttons. The page only reads the engine, afresh on every visit and every click.
//
// Each node carries its own identity (its kind and the object it stands for), so that names that
// repeat, that equal a root's or that read as a number still build the whole tree and show their
// own details.
class SummaryTab : public QObject, public PanelTab
{
    Q_OBJECT
public:
    static inline const QString sectionName = QStringLiteral("ControlPanel.Summary");
    static inline const QString agentsRootText = QStringLiteral("Agents");
    static inline const QString periodsRootText = QStringLiteral("Periods");

    // A setup-wizard click reaches the window's state machine when the window is the main window.
    SummaryTab(PanelContext& context, QWidget* window);
    ~SummaryTab() override;

    QString key() const override { return QStringLiteral("Summary"); }
    QWidget* page() const override { return m_page; }
    void layout() override { LayoutSummary(); }
    void load() override { LoadSummary(); }
    bool leave() override { return LeaveSummary(); }
    // The setup wizard is offered only while the engine does not run.
    void runningChanged(bool running) override;

    HelpPage& helpPage() { return m_helpPage; }

    void LayoutSummary();
    void LoadSummary();
    bool LeaveSummary() { return true; }
    void PopulateSelector();
    // The tree's mouse click: the selected node's summary or details.
    void tvwSuSelector_Click();
    void ShowAgentSummary();
    void ShowPeriodSumary();
    void ShowAgentDetails(const AgentRef& agent);
    void ShowPeriodDetails(const PeriodRef& period);

    // Inserts the line at its place by name (case ignored, in the user's locale); among equal
    // names the last added comes first.
    static bool AddAlphaRow(QList<RowDetails>& rows, const RowDetails& row);
    // Shows the lines in their order, values aligned left and bottom.
    bool PopulateDetails(const QList<RowDetails>& rows);

    // The texts of the detail grid's values.
    static QString dateTimeText(AutomationDate value);
    static QString groupedCountText(qint64 count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class NodeKind { AgentsRoot = 1, PeriodsRoot, Agent, Period };

    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, NodeKind kind, const QString& text, qsizetype index);
    // Adds the children under the root sorted by their text.
    void addSortedChildren(QTreeWidgetItem* root, NodeKind kind, const QStringList& texts);
    // Gives the value column the rest of the grid beside the names, or more where a value needs
    // it to show whole (the grid then scrolls sideways).
    void fitValueColumn(const QStringList& values);

    PanelContext& m_context;
    ErrorTrap m_trap;
    SummaryHelpPage m_helpPage;
    QPointer<QWidget> m_page;
    QPointer<QTreeWidget> m_selector;
    QPointer<Grid> m_detail;
    QPointer<QPushButton> m_helpButton;
    QPointer<QPushButton> m_setupWizardButton;
    // The objects the tree's children stand for, at the index their nodes carry.
    QList<AgentRef> m_agents;
    QList<PeriodRef> m_periods;
};

} // namespace qv
