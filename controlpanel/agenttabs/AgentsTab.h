#pragma once

#include "controlpanel/agenttabs/AgentSelector.h"
#include "controlpanel/agenttabs/RunNow.h"
#include "controlpanel/shell/PanelTab.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/HistoryRef.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv {

class PageTexts;
class PanelContext;

// The Agents page (picAg): the agent list, the shown agent's folders and settings, and its
// run-now, new and delete buttons. The page keeps no copy of the engine's data: each action looks
// the agent up afresh.
//
// An entry of the agent list stands for one agent by its Index (the entry's item data). Every
// action on the selected agent goes to the agent of the selected entry, checked against the
// entry's name, never to whatever the box's text names: two agents of one name, or an agent named
// "2", are each reached as themselves. An entry gone stale (the agent deleted, renamed or
// renumbered meanwhile) acts on no agent and the list is loaded again.
class AgentsTab : public QObject, public PanelTab
{
    Q_OBJECT
public:
    static inline const QString component = QStringLiteral("StowletControl");
    static inline const QString module = QStringLiteral("frmPopup");
    // The page's texts, below the configuration root.
    static inline const QString section = QStringLiteral("Componants.StowletControl.Strings.ControlPanel.Agents");
    // Shown when the engine kept the agent's name instead of the one typed: %1 typed, %2 kept. The
    // engine's reason is in the error log.
    static inline const QString nameRefusedText = QStringLiteral(
        "The name \"%1\" cannot be used for this agent, so it keeps the name \"%2\". The error log tells why.");

    AgentsTab(PanelContext& context, QWidget* window);

    QString key() const override { return QStringLiteral("Agents"); }
    QWidget* page() const override { return m_page; }
    // LayoutAgents: texts, tips, places and the two unit lists; publishes the store unit list's width.
    void layout() override;
    // The quick setup made new agents: the list is filled afresh at the next load.
    void agentsReplaced() override { m_agents.clear(); }
    // LoadAgents.
    void load() override { LoadAgents(); }
    // RunDisable's part on this page, then EnableAgentControls.
    void runningChanged(bool running) override;

    // The list, keeping the box's text (the first agent when it is empty, the no-agents text when
    // there is no agent), then the details of the selected entry. A read that fails leaves the list,
    // the details and the buttons as they were.
    void LoadAgents();
    // The selected entry's agent in the controls, or the no-agents state when the box shows the
    // no-agents text; false when neither (no entry selected, a stale entry, a failure).
    bool LoadAgentDetails();
    // Enables the editing controls when the engine is stopped and the run-now buttons while it runs.
    void RunDisable(bool running);
    void EnableAgentControls(bool running);
    // The position (or item data) of the first entry of that text in the current tab's agent list;
    // 0 when there is none or the current tab has no agent list.
    qint16 GetIndex(const QString& name, bool useItemData) const;

    // Archive period and the store setting shown, in days.
    double PeriodDuration() const;
    double StoreDuration() const;

    // True from a run-now press until its run has ended (or could not begin).
    bool isRunningNow() const { return m_runNow && !m_runNow->hasEnded(); }

    // Handlers, as the controls' events call them.
    void cboAgNameClick(int row);
    void cboAgNameLostFocus();
    void cmdAgFileNowClick();
    void cmdAgPurgeNowClick();
    void cmdAgNewClick();
    void cmdAgDeleteClick();
    void cmdAgAddClick();
    void cmdAgRemoveClick();
    void chkAgSubFoldersClick();
    void chkAgPurgeDisabledClick();
    void chkAgFileDisabledClick();
    void cboAgFileAfterUnitsClick();
    void cboAgNewUnitsClick();
    void txtAgNewCountLostFocus();
    void txtAgFormatLostFocus();
    void txtAgRemoveLostFocus();
    void txtAgFileAfterCountLostFocus();

private:
    void createControls(QWidget* window);
    void layoutControls();
    void fillUnitList(QComboBox* list, const PageTexts& texts, const QString& name);
    void makeRoomForUnits(QLabel* label, QLineEdit* count, QComboBox* units, const QRect& frame);
    QString text(const QString& name) const;
    QString noAgentsText() const;
    void showMessage(const QString& name) const;
    void showNoAgents();
    // Empties the agent type, the folders and the text fields.
    void clearDetailTexts();
    // What the details show of an agent, read in full before any of it shows.
    struct AgentDetails
    {
        QString fileAfterUnits;
        qint16 fileAfterCount = 0;
        QString monitorType;
        QStringList folders;
        qint16 storeCount = 0;
        QString storeUnits;
        QString storeFormat;
        qint16 removePeriod = 0;
        bool fileDisabled = false;
        bool purgeDisabled = false;
        bool subFolders = false;
    };
    static AgentDetails readDetails(const AgentRef& agent);
    void showDetails(const AgentDetails& details);
    void setBoxChecked(QCheckBox* box, bool checked);

    HistoryRef history() const;
    // The agent the selected entry stands for; Nothing when no entry is selected, and for a stale
    // entry, whose list is then loaded again.
    AgentRef selectedAgent();
    // The selected entry's agent where the fields show its values; Nothing otherwise (its values
    // could not be read yet), so that no field is saved into an agent it was not read from.
    AgentRef shownAgent();
    // The item data (the agent's Index) of the selected entry.
    std::optional<int> selectedIndex() const;
    // Fields that show no agent's values, read again once the engine answers.
    void showUnreadDetails();
    void readDetailsAgain(const QString& process);
    void runNow(bool file);
    void holdPage();
    // Every button, box and list of the page, disabled.
    void disableControls();
    void releasePage();
    void tellRunFailure(const char* routine, const QString& action, const std::exception_ptr& failure);
    void applyEnabling();

    PanelContext& m_context;
    ErrorTrap m_trap { component, module };
    QPointer<QWidget> m_page;
    bool m_agentNameChanged = false;
    // The Index of the agent whose values the fields show; none when they show none's.
    std::optional<int> m_detailsOf;
    // The fields' values could not be read: they are read again when the engine answers again.
    bool m_detailsAwaited = false;
    QPointer<RunNow> m_runNow;
    bool m_running = false;

    QPointer<QGroupBox> m_fraAgAgent;
    QPointer<QComboBox> m_cboAgName;
    QPointer<QLabel> m_lblAgFolders;
    QPointer<QPushButton> m_cmdAgRemove;
    QPointer<QPushButton> m_cmdAgAdd;
    QPointer<QLabel> m_lblAgAgentType;
    QPointer<QListWidget> m_lstAgFolders;
    QPointer<QCheckBox> m_chkAgSubFolders;
    QPointer<QLabel> m_lblAgRemove1;
    QPointer<QLineEdit> m_txtAgRemove;
    QPointer<QLabel> m_lblAgRemove2;
    QPointer<QCheckBox> m_chkAgPurgeDisabled;
    QPointer<QGroupBox> m_fraAgStores;
    QPointer<QLabel> m_lblAgNewStore;
    QPointer<QLineEdit> m_txtAgNewCount;
    QPointer<QComboBox> m_cboAgNewUnits;
    QPointer<QLabel> m_lblAgFormat;
    QPointer<QLineEdit> m_txtAgFormat;
    QPointer<QGroupBox> m_fraAgSchedule;
    QPointer<QLabel> m_lblAgFileAfter;
    QPointer<QLineEdit> m_txtAgFileAfterCount;
    QPointer<QComboBox> m_cboAgFileAfterUnits;
    QPointer<QCheckBox> m_chkAgFileDisabled;
    QPointer<QPushButton> m_cmdAgDelete;
    QPointer<QPushButton> m_cmdAgNew;
    QPointer<QPushButton> m_cmdAgPurgeNow;
    QPointer<QPushButton> m_cmdAgFileNow;
    AgentSelector m_agents;
};

} // namespace qv
