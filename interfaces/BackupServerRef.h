#pragma once

#include "interfaces/EngineTypes.h"
#include "platform/automation/ObjectHandle.h"

#include <QList>
#include <QString>

namespace qv {

// What became of one file of a copy run: BEFileComplete (copied), BEError (failed, with the
// failure's description) or BECancel (the run's cancel left it uncopied).
struct BackupFileOutcome
{
    QString sourceFile;
    SBBackupEvent event = SBBackupEvent::BECancel;
    QString description;
};

// A typed reference to a background file copy (BackupServer) in the engine process, as the
// control panel's backup manager drives it. Members keep the engine's own names; a failed call
// throws AutomationError. Events arrive through an EventConnection on handle():
// Status(penmEvent SBBackupEvent, pstrDescription text, pblnCancel Boolean by reference), where a
// handler sets the third argument to True to stop the run. Status only informs: the server waits
// for each answer a few seconds at most, so a set flag counts only when its answer comes in time
// (BackupServerEvents).
class BackupServerRef
{
public:
    BackupServerRef() = default;
    explicit BackupServerRef(ObjectHandle handle)
        : m_handle(std::move(handle))
    {
    }
    // A new server made in the engine process (which D-Bus activation starts).
    static BackupServerRef create();

    bool isNull() const { return m_handle.isNull(); }
    explicit operator bool() const { return !isNull(); }
    const ObjectHandle& handle() const { return m_handle; }

    // True while the queue holds an entry.
    bool WorkToDo() const;
    // True from the end of a run that copied every entry until the next run starts.
    bool RunSucceeded() const;
    // True from Run until the run's last event is raised; false once the run has ended.
    bool Running() const;
    // The outcome of each file of the current or last run that the run reached, in its order.
    QList<BackupFileOutcome> FileOutcomes() const;
    // Starts a run, which follows after the call returns.
    void Run() const;
    // Queues a copy of the file into the folder; BENone, or why nothing was queued.
    SBBackupError Add(const QString& sourceFile, const QString& destinationFolder) const;
    SBBackupError ValidateDestination(const QString& folder) const;
    SBBackupError ValidateSource(const QString& file) const;

private:
    ObjectHandle m_handle;
};

} // namespace qv
