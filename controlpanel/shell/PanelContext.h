#pragma once

#include "controlpanel/shell/MissingFolderQuestion.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/FormLayoutMetrics.h"
#include "interfaces/StowletRef.h"
#include "platform/automation/RemoteObject.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

namespace qv {

class BackupManager;
class HelpPage;
class ProgressLogText;
class RecoveryDialog;

// What the shell gives every page of the main window: the configuration and engine roots, the
// layout metrics, the current tab's key, values one page publishes for another, the backup
// timer's switch and the parts that other libraries provide (wired in by the program).
class PanelContext
{
public:
    // The agents tab's unit list width in twips, which the backup tab's unit list takes.
    static inline const QString agentUnitsWidth = QStringLiteral("AgentUnitsWidth");

    ConfigEntryRef config() const { return m_config; }
    void setConfig(const ConfigEntryRef& config) { m_config = config; }
    const StowletRef& engine() const { return m_engine; }
    void setEngine(const StowletRef& engine) { m_engine = engine; }
    // Runs work on the engine at once while the panel holds one; after the engine held ended, once
    // the panel has attached to one again (engineHeldAgain). Not once the context object is gone,
    // nor when the panel ends first. An engine known to have left the bus (its unique bus name
    // given) counts as ended already, though the panel has not yet heard of its end.
    void whenEngineHeld(QObject* context, std::function<void()> work, const QString& goneEngine = {})
    {
        const std::shared_ptr<RemoteObject>& remote = m_engine.handle().remote();
        if (!m_engine.isNull() && (goneEngine.isEmpty() || !remote || remote->owner() != goneEngine)) {
            work();
            return;
        }
        m_engineWork.append({ QPointer<QObject>(context), std::move(work) });
    }
    // The panel holds an engine again: the work held for it runs, in the order held.
    void engineHeldAgain()
    {
        while (!m_engineWork.isEmpty() && !m_engine.isNull()) {
            auto [context, work] = m_engineWork.takeFirst();
            if (context)
                work();
        }
    }

    const FormLayoutMetrics& metrics() const { return m_metrics; }
    void setMetrics(const FormLayoutMetrics& metrics) { m_metrics = metrics; }

    // The key of the tab last selected; empty until one is.
    const QString& currentTab() const { return m_currentTab; }
    void setCurrentTab(const QString& key) { m_currentTab = key; }

    // True while the window moves the focus to its tab strip to leave the current tab for another:
    // the tab's leave check follows at once.
    bool leavingTab() const { return m_leavingTab; }
    void setLeavingTab(bool leaving) { m_leavingTab = leaving; }

    void publish(const QString& key, const QVariant& value) { m_published.insert(key, value); }
    // What was published under the key; an invalid variant when nothing was.
    QVariant published(const QString& key) const { return m_published.value(key); }

    // Switches the main window's backup timer on or off.
    void setBackupTimerSwitch(std::function<void(bool)> backupTimerSwitch)
    {
        m_backupTimerSwitch = std::move(backupTimerSwitch);
    }
    void switchBackupTimer(bool on) const
    {
        if (m_backupTimerSwitch)
            m_backupTimerSwitch(on);
    }

    // The question about a missing store or backup folder that cannot be made, which every page
    // asks through here, so that a text agreed to in one is not asked about again in another.
    MissingFolderQuestion& missingFolderQuestion() { return m_missingFolderQuestion; }

    // The parts other libraries provide; null until the program has wired them in.
    BackupManager* backupManager() const { return m_backupManager; }
    void setBackupManager(BackupManager* manager) { m_backupManager = manager; }
    RecoveryDialog* recoveryDialog() const { return m_recoveryDialog; }
    void setRecoveryDialog(RecoveryDialog* dialog) { m_recoveryDialog = dialog; }
    HelpPage* helpPage() const { return m_helpPage; }
    void setHelpPage(HelpPage* page) { m_helpPage = page; }
    ProgressLogText* progressLog() const { return m_progressLog; }
    void setProgressLog(ProgressLogText* log) { m_progressLog = log; }

private:
    ConfigEntryRef m_config;
    StowletRef m_engine;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_engineWork;
    FormLayoutMetrics m_metrics;
    QString m_currentTab;
    bool m_leavingTab = false;
    QHash<QString, QVariant> m_published;
    std::function<void(bool)> m_backupTimerSwitch;
    MissingFolderQuestion m_missingFolderQuestion;
    // Not owned: the program owns the parts and outlives the context's use of them.
    BackupManager* m_backupManager = nullptr;
    RecoveryDialog* m_recoveryDialog = nullptr;
    HelpPage* m_helpPage = nullptr;
    ProgressLogText* m_progressLog = nullptr;
};

} // namespace qv
