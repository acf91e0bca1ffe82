#pragma once

#include "interfaces/EngineTypes.h"
#include "interfaces/MonitorRef.h"
#include "platform/automation/ObjectHandle.h"

namespace qv {

// A typed reference to the engine's root object, in the engine process or in this one. Members
// keep the engine's own names; a failed call throws AutomationError. Events arrive through an
// EventConnection on handle(): Run(bool), Configured(bool), Activity(text) and
// Notify(type, details, answer) whose third argument the handler sets to its answer.
class StowletRef
{
public:
    StowletRef() = default;
    explicit StowletRef(ObjectHandle handle)
        : m_handle(std::move(handle))
    {
    }

    bool isNull() const { return m_handle.isNull(); }
    explicit operator bool() const { return !isNull(); }
    const ObjectHandle& handle() const { return m_handle; }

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
    bool BackupEnabled() const;
    void SetBackupEnabled(bool value) const;
    // The engine-wide switches, read from the engine's configuration section.
    bool FileDisabled() const;
    bool ImportDisabled() const;
    bool PurgeDisabled() const;
    MonitorRef Monitor() const;
    ObjectHandle History() const;
    void FreeHistory() const;
    bool ReleaseOutlook() const;
    qint32 CountActiveManagedItems() const;
    bool Recover(const QString& sourcePath, const QString& destinationPath, const QString& configFile) const;
    bool BackupTasks() const;
    // SLBackupStatus flags; 0 when a backup can be made now.
    qint32 QueryBackupPossible() const;
    slPurgeNotifyResult Notify(SLNotifyType type, const QVariant& details) const;

private:
    ObjectHandle m_handle;
};

} // namespace qv
