#pragma once

#include "controlpanel/agenttabs/AgentSelector.h"
#include "controlpanel/shell/PanelTab.h"
#include "interfaces/ErrorTrap.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv {

class AttachPeriodForm;
class PanelContext;

// The Import page (picIm): one agent's one-shot imports, each a folder path with its sub-folder
// mark, the button that schedules them for the engine's next tick, and a progress bar while the
// engine imports. As on the agents tab, the agent is the one its selected entry stands for (by
// index, checked against the name); a stale entry acts on no agent and says so.
class ImportTab : public QObject, public PanelTab
{
    Q_OBJECT
public:
    static inline const QString component = QStringLiteral("StowletControl");
    static inline const QString module = QStringLiteral("frmPopup");
    static inline const QString section = QStringLiteral("Componants.StowletControl.Strings.ControlPanel.Import");
    // How often the progress bar reads the engine's counters while the page shows.
    static constexpr int progressIntervalMsecs = 150;

    ImportTab(PanelContext& context, QWidget* window);
    ~ImportTab() override;

    QString key() const override { return QStringLiteral("Import"); }
    QWidget* page() const override { return m_page; }
    // LayoutImport.
    void layout() override;
    // The quick setup made new agents: the list is filled afresh at the next load.
    void agentsReplaced() override { m_agents.clear(); }
    void load() override { LoadImport(); }
    void runningChanged(bool running) override { EnableImportControls(running); }

    void LoadImport();
    bool LoadImportDetails();
    void EnableImportControls(bool running);

    void cboImNameClick(int row);
    void cmdImAddClick();
    void cmdImRemoveClick();
    void cmdImRunClick();
    void cmdImAttachClick();
    void cmdImSmartImportClick();
    void lstImImportListItemCheck(QListWidgetItem* row);
    void chkImSubFoldersClick();

    // Reads the engine's import counters into the progress bar (the timer's tick).
    void showProgress();

private:
    void createControls();
    void layoutControls();
    HistoryRef history() const;
    QString noAgentsText() const;
    // The agent of the selected entry; for a stale entry Nothing, after saying so.
    AgentRef selectedAgent();
    // After a stale entry: the list filled afresh, and the rows emptied when no agent is picked.
    void reloadAfterStaleEntry();
    void showMessage(const QString& key) const;

    PanelContext& m_context;
    ErrorTrap m_trap { component, module };
    QPointer<QWidget> m_page;
    AgentSelector m_agents;
    bool m_loadingRows = false;
    std::unique_ptr<AttachPeriodForm> m_attach;

    QPointer<QLabel> m_lblImAgent;
    QPointer<QComboBox> m_cboImName;
    QPointer<QPushButton> m_cmdImRun;
    QPointer<QLabel> m_lblImImportList;
    QPointer<QListWidget> m_lstImImportList;
    QPointer<QPushButton> m_cmdImAdd;
    QPointer<QPushButton> m_cmdImRemove;
    QPointer<QCheckBox> m_chkImSubFolders;
    QPointer<QPushButton> m_cmdImSmartImport;
    QPointer<QPushButton> m_cmdImAttach;
    QPointer<QProgressBar> m_prgImProgress;
    QPointer<QTimer> m_progressTimer;
};

} // namespace qv
