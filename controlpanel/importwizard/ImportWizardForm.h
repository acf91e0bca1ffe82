#pragma once

#include "controlpanel/importwizard/FolderSurvey.h"
#include "controlpanel/importwizard/WizardImportEntry.h"
#include "controlpanel/importwizard/ImportScheduler.h"
#include "interfaces/FormLayoutMetrics.h"
#include "platform/desktop/WizardFrame.h"

#include <QPointer>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QMenu;
class QRadioButton;

namespace qv::outlook {
class Application;
class Explorer;
class NameSpace;
} // namespace qv::outlook

namespace qv {

class Grid;
class PanelContext;

// The import wizard (frmImportWizard): three pages that turn a set of the mail client's folders
// into one-shot imports of the engine's agents.
// - Source: the root folders, each picked by closing an explorer window opened on the Inbox.
// - Agents: per folder kind, the agent that imports it; leaving the page (either way) surveys
//   the root folders' subtrees into the import entries.
// - Run: the entries with their agents, whose agent cell a button cycles through the agents of
//   the folder's type, and the time the imports run.
// Finish schedules the active entries, all or none (ImportScheduler), and closes the window; when
// that fails the user is told what failed and the wizard stays open.
//
//   ImportWizardForm wizard(context);
//   if (wizard.run() == QDialog::Accepted)
//       ... wizard.scheduledImports() ...
//
// The engine root must be bound in the context: the Agents page and Finish use it.
class ImportWizardForm : public WizardFrame
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmImportWizard");
    static inline const QString sourcePage = QStringLiteral("Source");
    static inline const QString agentsPage = QStringLiteral("Agents");
    static inline const QString runPage = QStringLiteral("Run");

    explicit ImportWizardForm(PanelContext& context, QWidget* parent = nullptr);
    ~ImportWizardForm() override;

    // Form_Load: metrics, the mail client, the pages' layout and the Source page on show.
    void load();
    // Loads the wizard and shows it modally (through ModalDialog); Accepted when Finish has
    // scheduled the imports, Rejected when the wizard was cancelled or closed.
    int run();

    // The page on show ("Source", "Agents" or "Run").
    QString page() const { return currentKey(); }
    const QStringList& rootFolders() const { return m_rootFolders; }
    const std::vector<std::unique_ptr<WizardImportEntry>>& importEntries() const { return m_importEntries; }
    // What the Finish that closed the wizard scheduled, agent and folder, in entry order.
    QList<ImportScheduler::Import> scheduledImports() const { return m_scheduled; }
    // The folder the watched explorer shows; empty while none is watched.
    const QString& explorerFolder() const { return m_explorerFolder; }
    bool isWatchingExplorer() const { return bool(m_explorer); }

    // "None", then the names of the agents of that folder type, with their Index.
    QList<AgentChoice> agentList(const QString& folderTypeName) const;

    // Form_Unload: Cancel, Finish and the close box.
    void done(int result) override;

private:
    void buildDesign();
    void buildSourcePage();
    void buildAgentsPage();
    void buildRunPage();
    QString text(const QString& suffix) const;

    void formLoad();
    void layoutForm();
    void layoutSource();
    void layoutAgents();
    void fillAgents();
    void layoutRun();
    void formUnload();

    void loadSource();
    bool sourceChosen() const;
    void cmdSoAddClick();
    void cmdSoRemoveClick();
    void watchExplorer(const std::shared_ptr<outlook::Explorer>& explorer);
    void releaseExplorer();
    void explorerFolderSwitch();
    void explorerClose();

    bool exitAgents();
    AgentChoice agentShown(FolderSurvey::Kind kind) const;

    void loadRun();
    void exitRun();
    void optRuLaterClick();
    void optRuNowClick();
    void cellEntered(int row, int column);
    void cmdRuChangeClick();
    void popUpAgentListMenu();

    void finishImports();

    PanelContext& m_context;
    FormLayoutMetrics m_metrics;
    bool m_loaded = false;
    std::shared_ptr<outlook::Application> m_outlook;
    std::shared_ptr<outlook::NameSpace> m_nameSpace;
    std::shared_ptr<outlook::Explorer> m_explorer;
    QString m_explorerFolder;
    QStringList m_rootFolders;
    std::vector<std::unique_ptr<WizardImportEntry>> m_importEntries;
    QList<ImportScheduler::Import> m_scheduled;

    QPointer<QWidget> m_source;
    QPointer<QLabel> m_soDescription;
    QPointer<QListWidget> m_soRootFolders;
    QPointer<QPushButton> m_soAdd;
    QPointer<QPushButton> m_soRemove;

    QPointer<QWidget> m_agents;
    QPointer<QLabel> m_agDescription;
    std::array<QPointer<QLabel>, FolderSurvey::kindCount> m_agLabels;
    std::array<QPointer<QComboBox>, FolderSurvey::kindCount> m_agSelectors;

    QPointer<QWidget> m_run;
    QPointer<QLabel> m_ruDescription;
    QPointer<Grid> m_ruImportList;
    QPointer<QPushButton> m_ruChange;
    QPointer<QRadioButton> m_ruLater;
    QPointer<QDateTimeEdit> m_ruWhen;
    QPointer<QRadioButton> m_ruNow;
    QPointer<QMenu> m_agentListMenu;
};

} // namespace qv
