#pragma once

#include "platform/automation/AutomationObject.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorLogClient.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

namespace qv {

// Copies a queue of files into folders after the call that starts it has returned, reporting each
// step through the event Status(penmEvent, pstrDescription, pblnCancel); the last argument is the
// server's cancel flag itself, passed by reference, so that a client's handler can ask for a stop.
// Created by clients in the engine process (the control panel's backup manager).
//
// Status is an informational event: a listener in another process is awaited at most
// AutomationObject::informationalEventWait per event, so that a stopped or stalled listener never
// holds the copy, and the engine with it. An answer that comes within the wait counts, cancel flag
// included; one that comes later, and the events held back for a listener that is behind, change
// nothing here. A listener therefore keeps asking for the stop on every event until the run ends,
// and one that its connection dropped reads Running, FileOutcomes and RunSucceeded for the run's
// end.
//
// A run, on the server's background timer tick after Run:
//   BEStart; for each entry BEFileStart(source), BEProgress(bytes so far) after each block of
//   65,400 bytes, then BEFileComplete(source) or BEError(description); finally BEComplete.
//   A cancel seen after BEFileStart raises BECancel and keeps the queue; one seen after a block
//   drops the partial copy, empties the queue and raises BECancel. No BEComplete follows a cancel.
// RunSucceeded tells a run whose every entry was copied from one with a failed or cancelled entry.
// Running and FileOutcomes tell a listener that missed events (one that was dropped) whether the
// run has ended and what became of each of its entries, whatever the queue holds.
//
// The new copy is written under a temporary name and replaces the earlier copy in one step, only
// when it is complete and its size matches the source's; the earlier copy keeps its own name until
// then. So after a failure, a cancel or a crash at any moment the destination holds the earlier or
// the new copy under the file's name. A safety copy under "Old-" and the file's name, left by an
// interrupted run of earlier versions, takes the file's name back when the file has none, and is
// deleted once a new copy is in place. Sizes are 64-bit.
//
// The copy runs on the engine's one thread, so it serves the calls that came meanwhile at short
// intervals between its blocks, however large the file: a listener's wait for a Status answer
// serves them too, but a stalled listener's events go on without a wait, and a dropped one hears
// none. The file timer starts no filing run meanwhile (copyServingCalls), as during a wait on a call.
//
// Failures of members are logged (component "Stowlet", module "BackupServer"); an entry's failure
// goes to the client as BEError only.
class BackupServer : public AutomationObject
{
    Q_OBJECT
    Q_CLASSINFO("Event Status", "penmEvent pstrDescription pblnCancel")
    Q_CLASSINFO("InformationalEvents", "Status")
    Q_PROPERTY(bool WorkToDo READ WorkToDo)
    Q_PROPERTY(bool RunSucceeded READ RunSucceeded)
    Q_PROPERTY(bool Running READ Running)
public:
    static constexpr qint64 blockSize = 65400;
    static inline const QString safetyPrefix = QStringLiteral("Old-");

    BackupServer();
    ~BackupServer() override;

    // True while the queue holds an entry.
    bool WorkToDo() const;
    // Clears the cancel flag and starts the background timer; the run follows on its tick. A Run
    // during a run starts another one after it.
    Q_INVOKABLE void Run();
    // Queues a copy of the file into the folder; SBBackupError: BENone, or why nothing was queued.
    Q_INVOKABLE qint32 Add(const QString& pstrSourceFile, const QString& pstrDestinationFolder);
    // BENone when a folder lies at the path, else BECantAccessBackupFolder.
    Q_INVOKABLE qint32 ValidateDestination(const QVariant& pstrFolder);
    // BENone when a file lies at the path and opens for reading; BENoSourceFile or
    // BECantReadSourceFile (logged) otherwise.
    Q_INVOKABLE qint32 ValidateSource(const QVariant& pstrFile);
    // True only from the end of a run that copied every entry (before its BEComplete) until the
    // next run starts; false after a run with a BEError or a cancel, and before any run.
    bool RunSucceeded() const { return m_runSucceeded; }
    // True from Run until the run's last event (BEComplete or BECancel) is raised, and while a run
    // asked for during it follows; false before any run and once the run has ended.
    bool Running() const { return m_runUnderWay; }
    // The outcome of each entry of the current or last run that the run has reached and ended, in
    // the queue's order, as { source file, event, description }: BEFileComplete for a copy made,
    // BEError with the failure's description, BECancel for the entry the run's cancel stopped at.
    // Entries a cancelled run never reached are not listed. Kept until the next run starts.
    Q_INVOKABLE QVariantList FileOutcomes() const;

    // Whether a copy of this process is serving calls between its blocks.
    static bool copyServingCalls() { return s_servingCalls > 0; }

private:
    enum class EntryOutcome { Copied, Failed, Cancelled };

    void onBackgroundTick();
    void runQueue();
    EntryOutcome copyEntry(const BackupEntry& entry);
    void raiseStatus(SBBackupEvent event, const QString& description);
    // Serves the calls that came since it last did, once servingIntervalMs has passed.
    void serveCallsWhenDue();
    void noteOutcome(const QString& sourceFile, SBBackupEvent event, const QString& description = {});
    // The run's last event: the run has ended before it is raised, so that a listener that reads
    // the state while the event is on its way already finds the end.
    void raiseRunEnd(SBBackupEvent event, const QString& description);

    QList<BackupEntry> m_queue;
    bool m_cancel = false;
    bool m_running = false;
    bool m_runRequested = false;
    bool m_runSucceeded = false;
    bool m_runUnderWay = false;
    struct FileOutcome
    {
        QString sourceFile;
        SBBackupEvent event;
        QString description;
    };
    QList<FileOutcome> m_outcomes;
    QTimer m_backgroundTimer;
    // Short enough that a caller never waits long for its answer, long enough that serving costs
    // the copy little.
    static constexpr qint64 servingIntervalMs = 100;
    QElapsedTimer m_sinceServed;
    static inline int s_servingCalls = 0;
    ClassRegistration m_registration { QStringLiteral("BackupServer"), QStringLiteral("Stowlet") };
};

} // namespace qv
