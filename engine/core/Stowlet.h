#pragma once

#include "engine/core/EngineHistory.h"
#include "engine/core/EngineRoot.h"
#include "engine/core/OutlookSession.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/StowletSettings.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/EventSink.h"

#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class EngineStateMachine;
class FileTimer;
class Monitor;

// The engine's one root object, its automation front: the state machine (EngineStateMachine),
// the file timer (FileTimer) and the session with the mail client (OutlookSession) are its parts.
// It keeps the archive history (loaded on first use), asks clients the question Notify, recovers
// the configuration and reads and writes the engine settings. It listens to the monitor's Status
// to follow runs, aborts and shutdowns. The archive model reaches it as its EngineRoot.
//
// Events to clients, raised synchronously with every argument by reference: Run(bool),
// Configured(bool), Activity(text: "Start", "Complete", "Stop", "Shutdown") and
// Notify(SLNotifyType, details, answer).
//
// The mail client's objects live in this process only: Outlook and NameSpace are C++ members.
class Stowlet : public AutomationObject, public EngineRoot
{
    Q_OBJECT
    // The members that change what the object serves (MemberDispatcher::changes); every other
    // member only reads, and a busy store file fails its answer for its caller.
    Q_CLASSINFO("Changes", "Shutdown Notify Recover FreeHistory Begin Delete ReleaseOutlook BackupTasks")
    Q_CLASSINFO("Event Run", "pblnRun")
    Q_CLASSINFO("Event Configured", "pblnRun")
    Q_CLASSINFO("Event Activity", "pstrEvent")
    Q_CLASSINFO("Event Notify", "penmNotifyType pvarDetails pintResult")
    // Run, Configured and Activity only inform: a listener that does not answer in time is dropped.
    // Notify waits for a person's answer, until a stop or shutdown withdraws the question.
    Q_CLASSINFO("InformationalEvents", "Run Configured Activity")
    Q_PROPERTY(bool Configured READ configured WRITE letConfigured)
    Q_PROPERTY(bool Run READ run WRITE letRun)
    Q_PROPERTY(QString Logging READ loggingForClient WRITE setLogging)
    Q_PROPERTY(qint16 MaxBackupConfigFiles READ maxBackupConfigFiles WRITE setMaxBackupConfigFiles)
    Q_PROPERTY(bool Freeze READ freeze WRITE setFreeze)
    Q_PROPERTY(bool FileDisabled READ fileDisabled)
    Q_PROPERTY(bool ImportDisabled READ importDisabled)
    Q_PROPERTY(bool PurgeDisabled READ purgeDisabled)
    Q_PROPERTY(qv::ObjectHandle History READ historyHandle)
    Q_PROPERTY(qv::ObjectHandle Monitor READ monitorHandle)
    Q_PROPERTY(bool BackupEnabled READ backupEnabled WRITE setBackupEnabled)
public:
    static inline const QString component = QStringLiteral("Stowlet");
    static inline const QString& configSection = StowletSettings::section;

    // Without a maker the root has no history to load (History fails as it cannot create one).
    explicit Stowlet(EngineHistory::Maker makeHistory = {});
    ~Stowlet() override;
    void setHistoryMaker(EngineHistory::Maker makeHistory) { m_makeHistory = std::move(makeHistory); }

    Q_INVOKABLE void Shutdown();
    // Asks the clients a question through the event Notify and returns the answer they left in
    // its last argument; with no answer at all, PRDontContinue.
    Q_INVOKABLE qint16 Notify(QVariant& penmNotifyType, QVariant& pvarDetails);
    Q_INVOKABLE qint32 CountActiveManagedItems();
    // Replaces the configuration with a backup file and points the history at the folders
    // given. False, with nothing changed, when the backup file does not load or the paths cannot
    // be written once it has. A folder the history would refuse, the backup folder the store
    // folder included, fails for the asker with FolderRefusal's error, and nothing is changed.
    Q_INVOKABLE bool Recover(
        const QString& pstrSourcePath, const QString& pstrDestinationPath, const QString& pstrConfigFile);
    // Fails for its asker while a run is under way (the history stays).
    Q_INVOKABLE void FreeHistory();
    // Deletes and forgets the loaded history, as the state machine and a recovery do.
    void freeHistory();
    Q_INVOKABLE QVariant Begin();
    Q_INVOKABLE void Delete();
    Q_INVOKABLE bool ReleaseOutlook();
    // Saves the configuration, makes a dated backup of it and prunes the older ones.
    Q_INVOKABLE bool BackupTasks();
    // Why no backup of the period stores can be made now (SLBackupStatus flags); 0 when one can.
    Q_INVOKABLE qint32 QueryBackupPossible();

    bool configured();
    void setConfigured(bool value);
    bool run() override;
    // A Run asked in this process: one asked while a change of the state is under way is carried out
    // by that change before it ends, the last asked winning.
    void setRun(bool value) override;
    // Carries a Run out at once, also while another change is under way: the state machine's own stop.
    void applyRun(bool value);
    // Configured and Run as a client asks them over the bus (changeFromClient).
    void letConfigured(bool value);
    void letRun(bool value);
    QString logging() override;
    // Logging as a client reads it over the bus: a read that comes while a level is being stored
    // is answered once it is stored (CallDeferred), so that it reads the level asked last.
    QString loggingForClient();
    void setLogging(const QString& level);
    qint16 maxBackupConfigFiles();
    void setMaxBackupConfigFiles(qint16 count);
    bool freeze() const override { return m_freeze; }
    // Set by a client over the bus, Freeze lasts while that client is on the bus.
    void setFreeze(bool value);
    // The engine-wide switches: "FileDisabled" and "ImportDisabled" are made empty when missing
    // (False), "PurgeDisabled" as a Boolean False.
    bool fileDisabled() override;
    bool importDisabled() override;
    bool purgeDisabled() override;

    // EngineRoot
    std::shared_ptr<outlook::NameSpace> nameSpace() override;
    std::shared_ptr<outlook::NameSpace> requiredNameSpace() override;
    bool releaseOutlook() override { return ReleaseOutlook(); }
    // The monitor that is process-wide now.
    std::shared_ptr<Monitor> monitor() const override;
    qint16 notify(QVariant& notifyType, QVariant& details) override { return Notify(notifyType, details); }
    bool backupEnabled() const override { return m_backupEnabled; }
    // Only clients set it, through the automation surface; it is never stored.
    void setBackupEnabled(bool value) { m_backupEnabled = value; }
    std::shared_ptr<EngineHistory> history() override;
    ObjectHandle automationHandle() override { return handle(); }

    // The session with the mail client, made on first use; nullptr (logged) when unavailable.
    std::shared_ptr<outlook::Application> outlook();
    std::shared_ptr<EngineHistory> loadedHistory() const { return m_history; }

    osStates state() const;
    const QTimer& fileTimer() const;
    // One tick of the file timer (its timeout runs it).
    void tick();
    bool tickUnderWay() const;
    // Applies one event to the state machine.
    void stateTable(osEvents event);
    // The mail client's state as the file timer polls the agents with it.
    osPollEvents determineTimerEvent() const;

    // Events to clients, raised by the state machine.
    void raiseRun(bool value);
    void raiseConfigured(bool value);
    void raiseActivity(const QString& event);

private:
    ObjectHandle historyHandle();
    ObjectHandle monitorHandle() const;
    void onMonitorStatus(osStatusEvents event);
    void onClientGone(const QString& client);
    // Whether a run (a tick's, or one a client asked for) is under way.
    bool runUnderWay() const;
    // Ends a run that a client asked for at its next step (a stop, clear or shutdown came).
    void stopClientRun();
    // Carries out a change of the engine's state (Begin, Configured, Run, Shutdown, or an event of
    // the state machine's own), then, once the outermost change is done, the newest Run asked
    // meanwhile.
    void changeState(const std::function<void()>& change);
    // A client's change of the state asked over the bus (Begin, Configured, Run, Shutdown). The
    // engine serves calls while it carries a change out (it waits on the store and on its clients
    // meanwhile): one asked then is served again once the change under way is done, after those
    // asked before it (CallDeferred into the root's queue), so that each is carried out whole and
    // in the order asked, the engine ending as the last asked, and its client is answered only once
    // it is done.
    void changeFromClient(const std::function<void()>& change);
    // Whether the call being served is a client's over the bus (not a call made in this process).
    static bool servedToClient();
    bool outlookRunning() const { return true; }
    bool outlookFocus() const { return true; }

    std::optional<ClassRegistration> m_registration;
    std::shared_ptr<EngineHistory> m_history;
    EngineHistory::Maker m_makeHistory;
    std::unique_ptr<OutlookSession> m_session;
    std::unique_ptr<FileTimer> m_fileTimer;
    std::unique_ptr<EngineStateMachine> m_stateMachine;
    bool m_freeze = false;
    QString m_freezeSetter; // the client that set Freeze, while it holds
    bool m_backupEnabled = false;
    // Changes of the state under way (nested ones included) and the newest Run asked meanwhile; the
    // Logging calls under way, and the level asked last with the count of the calls that asked
    // one, which tells a Logging whether it was overtaken.
    int m_stateChanges = 0;
    std::optional<bool> m_runAsked;
    int m_loggingsUnderWay = 0;
    QString m_loggingAsked;
    quint64 m_loggingCalls = 0;
    std::shared_ptr<Monitor> m_monitor;
    EventConnection m_monitorConnection;
};

} // namespace qv
