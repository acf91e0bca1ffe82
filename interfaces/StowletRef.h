#pragma once

#include "interfaces/AutomationRef.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"

namespace qv {

// A typed reference to the engine's root object, in the engine process or in this one. Members
// keep the engine's own names; a failed call throws AutomationError. Events arrive through
// StowletEvents: Run(bool), Configured(bool), Activity(text) and Notify(type, details, answer)
// whose answer the handler sets.
class StowletRef : public AutomationRef
{
public:
    using AutomationRef::AutomationRef;

    void Begin() const;
    void Shutdown() const;
    bool Configured() const;
    void SetConfigured(bool value) const;
    bool Run() const;
    void SetRun(bool value) const;
    QString Logging() const;
    void SetLogging(const QString& level) const;
    qint16 MaxBackupConfigFiles() const;
    void SetMaxBackupConfigFiles(qint16 count) const;
    bool Freeze() const;
    void SetFreeze(bool value) const;
    // Held in the engine's memory only, False when the root is made: the control panel sets it
    // when it binds the engine, and History.BackupDue is True only while it is set.
    bool BackupEnabled() const;
    void SetBackupEnabled(bool value) const;
    // The engine-wide switches, read from the engine's configuration section.
    bool FileDisabled() const;
    bool ImportDisabled() const;
    bool PurgeDisabled() const;
    MonitorRef Monitor() const;
    // The archive root, built on first use; the same object on every read.
    HistoryRef History() const;
    void FreeHistory() const;
    bool ReleaseOutlook() const;
    qint32 CountActiveManagedItems() const;
    bool Recover(const QString& sourcePath, const QString& destinationPath, const QString& configFile) const;
    bool BackupTasks() const;
    // SLBackupStatus flags; 0 when a backup can be made now.
    qint32 QueryBackupPossible() const;
    slPurgeNotifyResult Notify(SLNotifyType type, const QVariant& details) const;
};

} // namespace qv
