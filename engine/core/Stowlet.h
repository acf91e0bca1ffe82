#pragma once

#include "platform/automation/AutomationObject.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/EventSink.h"

#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

namespace qv::outlook {
class Application;
class NameSpace;
} // namespace qv::outlook

namespace qv {

class EngineHistory;
class Monitor;

// The engine's one root object. It runs the engine's state machine (Begin, Configured, Run,
// Shutdown; every event is traced to the error log), owns the file timer whose tick polls the
// agents and runs their due tasks, the session with the mail client (created on first use and
// released after every tick), the archive history (loaded on first use), the client question
// Notify, configuration recovery and the engine settings. It listens to the monitor's Status to
// follow runs, aborts and shutdowns.
//
// Events to clients, raised synchronously with every argument by reference: Run(bool),
// Configured(bool), Activity(text: "Start", "Complete", "Stop", "Shutdown") and
// Notify(SLNotifyType, details, answer).
//
// The mail client's objects live in this process only: Outlook and NameSpace are C++ members.
class Stowlet : public AutomationObject
{
    Q_OBJECT
    Q_CLASSINFO("Event Run", "pblnRun")
    Q_CLASSINFO("Event Configured", "pblnRun")
    Q_CLASSINFO("Event Activity", "pstrEvent")
    Q_CLASSINFO("Event Notify", "penmNotifyType pvarDetails pintResult")
    Q_PROPERTY(bool Configured READ configured WRITE setConfigured)
    Q_PROPERTY(bool Run READ run WRITE setRun)
    Q_PROPERTY(QString Logging READ logging WRITE setLogging)
    Q_PROPERTY(qint16 MaxBackupConfigFiles READ maxBackupConfigFiles WRITE setMaxBackupConfigFiles)
    Q_PROPERTY(bool Freeze READ freeze WRITE setFreeze)
    Q_PROPERTY(qv::ObjectHandle History READ historyHandle)
    Q_PROPERTY(qv::ObjectHandle Monitor READ monitorHandle)
public:
    static inline const QString component = QStringLiteral("Stowlet");
    static inline const QString configSection = QStringLiteral("Componants.Stowlet");
    static constexpr int defaultTimerInterval = 5000;

    Stowlet();
    ~Stowlet() override;

    Q_INVOKABLE void Shutdown();
    // Asks the clients a question through the event Notify and returns the answer they left in
    // its last argument; with no answer at all, PRDontContinue.
    Q_INVOKABLE qint16 Notify(QVariant& penmNotifyType, QVariant& pvarDetails);
    Q_INVOKABLE qint32 CountActiveManagedItems();
    // Replaces the configuration with a backup file and points the history at the folders
    // given. False, with nothing changed, when the backup file does not load.
    Q_INVOKABLE bool Recover(
        const QString& pstrSourcePath, const QString& pstrDestinationPath, const QString& pstrConfigFile);
    Q_INVOKABLE void FreeHistory();
    Q_INVOKABLE QVariant Begin();
    Q_INVOKABLE void Delete();
    Q_INVOKABLE bool ReleaseOutlook();
    // Saves the configuration, makes a dated backup of it and prunes the older ones.
    Q_INVOKABLE bool BackupTasks();
    // Why no backup of the period stores can be made now (SLBackupStatus flags); 0 when one can.
    Q_INVOKABLE qint32 QueryBackupPossible();

    bool configured();
    void setConfigured(bool value);
    bool run();
    void setRun(bool value);
    QString logging();
    void setLogging(const QString& level);
    qint16 maxBackupConfigFiles();
    void setMaxBackupConfigFiles(qint16 count);
    bool freeze() const { return m_freeze; }
    void setFreeze(bool value) { m_freeze = value; }

    // The session with the mail client, made on first use; nullptr (logged) when unavailable.
    std::shared_ptr<outlook::Application> outlook();
    std::shared_ptr<outlook::NameSpace> nameSpace();
    // The archive history, loaded on first use; nullptr (logged) when it cannot be made.
    std::shared_ptr<EngineHistory> history();
    std::shared_ptr<EngineHistory> loadedHistory() const { return m_history; }
    // The monitor that is process-wide now.
    std::shared_ptr<Monitor> monitor() const;

    osStates state() const { return m_state; }
    const QTimer& fileTimer() const { return *m_fileTimer; }
    // One tick of the file timer (its timeout runs it).
    void tick();
    // Applies one event to the state machine.
    void stateTable(osEvents event);

private:
    ObjectHandle historyHandle();
    ObjectHandle monitorHandle() const;

    // State machine actions.
    void stateMonitor(osStates state, osEvents event);
    void applyPair(osEvents event, QString& message);
    void timerOn();
    void timerOff();
    bool readFlag(const QString& name);
    void storeFlag(const QString& name, bool value, const QString& contentType);
    void monitorRunning(bool value);
    void clearHistory();
    void raiseRun(bool value);
    void raiseConfigured(bool value);
    void raiseActivity(const QString& event);
    qint32 timerIntervalSetting();

    void onMonitorStatus(osStatusEvents event);
    osPollEvents determineTimerEvent() const;
    bool outlookRunning() const { return true; }
    bool outlookFocus() const { return true; }
    ConfigEntryRef configRoot() const;
    // The entry of a setting of the engine's section, created when missing.
    ConfigEntryRef settingEntry(
        const QString& name, const QString& contentType = QString(), const QVariant& defaultValue = QVariant()) const;

    std::optional<ClassRegistration> m_registration;
    osStates m_state = osStates::osUnInitialized;
    std::shared_ptr<EngineHistory> m_history;
    std::shared_ptr<outlook::Application> m_outlook;
    std::shared_ptr<outlook::NameSpace> m_nameSpace;
    bool m_freeze = false;
    std::shared_ptr<Monitor> m_monitor;
    EventConnection m_monitorConnection;
    QTimer* m_fileTimer = nullptr;
    bool m_deleted = false;
    bool m_inTick = false;
    bool m_abortInTick = false;
};

} // namespace qv
