#pragma once

#include <QString>
#include <optional>

namespace qv {

// What the engine's backup tasks need of the root object. The root implements it (or hands an
// adapter over it) when it calls EngineBackupTasks. Members may throw AutomationError: the tasks
// treat that as a failed step. The configuration tree and its connector are the process's own
// (ConfigClient::root() and ConfigClient::connector()).
class BackupTaskHost
{
public:
    virtual ~BackupTaskHost() = default;

    // History.BackupPath of the history the root holds now, without loading one; none while the
    // root holds no history.
    virtual std::optional<QString> heldBackupPath() = 0;
    // Stowlet.History.BackupPath, loading the history when none is held.
    virtual QString backupPath() = 0;
    // Stowlet.MaxBackupConfigFiles.
    virtual qint16 maxBackupConfigFiles() = 0;
    // The root's state is osProcessing: the agents are running.
    virtual bool isProcessing() = 0;
    // Monitor.ProgressCounterIncrement of the process-wide monitor: "Errors" or
    // "CheckPointedConfigFiles".
    virtual void progressCounterIncrement(const QString& counterName) = 0;
};

} // namespace qv
