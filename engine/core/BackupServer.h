#pragma once

#include "platform/automation/AutomationObject.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorLogClient.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

class QSaveFile;

namespace qv::outlook {
class StoreFileHandle;
class StoreSnapshot;
} // namespace qv::outlook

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
//   BEStart; for each entry BEFileStart(source), BEProgress(bytes so far) every progressIntervalMs
//   while the file is copied and once with its whole size at its end (none for an empty file), then
//   BEFileComplete(source) or BEError(description); finally BEComplete.
//   A cancel seen after BEFileStart raises BECancel and keeps the queue; one seen after a progress
//   drops the partial copy, empties the queue and raises BECancel. No BEComplete follows a cancel.
// RunSucceeded tells a run whose every entry was copied from one with a failed or cancelled entry.
// Running and FileOutcomes tell a listener that missed events (one that was dropped) whether the
// run has ended and what became of each of its entries, whatever the queue holds.
//
// A store file (an SQLite database) is copied as of one commit: a connection of the server holds
// SQLite's shared lock on it throughout the copy, so that no other program commits to it meanwhile,
// and the copy counts only when the store is found unchanged at its end and the copy's header,
// and size, are the store's. A store that another program holds (a session's flock, a transaction
// of its own or an uncommitted write that stays) is not copied, neither queued by Add nor copied by
// a run that finds it held. Another program's commit waits for the copy, up to writerWaitMs: then
// the copy is let go, the writer commits, and the copy starts again, copyAttempts times at most
// before the store is reported not copied. Any other file is copied as it stands.
//
// The new copy is written under a temporary name and replaces the earlier copy in one step, only
// when it is complete and its size matches the source's; the earlier copy keeps its own name until
// then. So after a failure, a cancel or a crash at any moment the destination holds the earlier or
// the new copy under the file's name. A safety copy under "Old-" and the file's name, left by an
// interrupted run of earlier versions, takes the file's name back when the file has none, and is
// deleted once a new copy is in place. Sizes are 64-bit.
//
// A file's bytes are copied on a thread of their own (BlockCopyThread), block by block, while the
// engine's thread raises the progress and serves the calls that came meanwhile at short intervals,
// however large the file: a listener's wait for a Status answer serves them too and holds the copy
// up not at all, a stalled listener's events go on without a wait, and a dropped one hears none.
// The file timer starts no filing run meanwhile (copyServingCalls), as during a wait on a call.
//
// A copy never takes the place of its own source: an entry whose destination is the source file
// itself (the backup folder is the file's own folder, by any spelling or link, or holds a hard link
// to it) is refused by Add and fails its copy, with that reason.
//
// Failures of members are logged (component "Stowlet", module "BackupServer"); an entry's failure
// goes to the client as BEError only.
class BackupServer : public AutomationObject
{
    Q_OBJECT
    // The members that change what the object serves (MemberDispatcher::changes); every other
    // member only reads, and a busy store file fails its answer for its caller.
    Q_CLASSINFO("Changes", "Run Add")
    Q_CLASSINFO("Event Status", "penmEvent pstrDescription pblnCancel")
    Q_CLASSINFO("InformationalEvents", "Status")
    Q_PROPERTY(bool WorkToDo READ WorkToDo)
    Q_PROPERTY(bool RunSucceeded READ RunSucceeded)
    Q_PROPERTY(bool Running READ Running)
public:
    static constexpr qint64 blockSize = 65400;
    // How often a file's copy reports its progress: a pace a person can follow.
    static constexpr int progressIntervalMs = 250;
    static inline const QString safetyPrefix = QStringLiteral("Old-");

    BackupServer();
    ~BackupServer() override;

    // True while the queue holds an entry.
    bool WorkToDo() const;
    // Clears the cancel flag and starts the background timer; the run follows on its tick. A Run
    // during a run starts another one after it.
    Q_INVOKABLE void Run();
    // Queues a copy of the file into the folder; SBBackupError: BENone, or why nothing was queued
    // (logged, as by ValidateSource): BECantOverwriteDestinationFolder for a copy that would take
    // the place of the file itself. The source is asked whether another program holds it only once
    // the destination is taken, so that no refusal of the destination depends on that program.
    Q_INVOKABLE qint32 Add(const QString& pstrSourceFile, const QString& pstrDestinationFolder);
    // BENone when a folder lies at the path, else BECantAccessBackupFolder.
    Q_INVOKABLE qint32 ValidateDestination(const QVariant& pstrFolder);
    // BENone when a file lies at the path, may be read and no other program holds it;
    // BENoSourceFile or BECantReadSourceFile (logged) otherwise.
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
    enum class SourceHold { NotAsked, Asked };
    // ValidateSource, with or without the question whether another program holds the file.
    static qint32 checkSource(const QVariant& pstrFile, SourceHold hold);

    enum class EntryOutcome { Copied, Failed, Cancelled };
    // How one attempt at an entry's copy ended.
    enum class Attempt { Copied, Cancelled, WriterKeptWaiting };

    // How long the copy waits for another program's commit before it holds the store, how often it
    // tries meanwhile, how long it keeps another program's commit waiting, how many times it starts
    // again after letting that program commit, and how long it leaves it for that.
    static constexpr int lockWaitMs = 2000;
    static constexpr int lockRetryMs = 5;
    static constexpr qint64 writerWaitMs = 2000;
    static constexpr int copyAttempts = 3;
    static constexpr int writerTurnMs = 200;

    void onBackgroundTick();
    void runQueue();
    EntryOutcome copyEntry(const BackupEntry& entry);
    // Why a copy of the source into the destination path would take the place of the source itself;
    // empty when it would not.
    static QString replacesSource(const QString& sourceFile, const QString& destination);
    static QString destinationOf(const BackupEntry& entry);
    static QString heldText();
    // Holds the store as of its last commit, waiting a while for a commit under way; throws when
    // it cannot.
    void holdSnapshot(outlook::StoreSnapshot& snapshot, const QString& sourceFile);
    // Copies the file from its start into the target, raising BEProgress every progressIntervalMs
    // and at its end. A held store's copy ends early when it keeps another program's commit waiting
    // too long.
    Attempt copyBlocks(const outlook::StoreFileHandle& source, QSaveFile& target,
        const outlook::StoreSnapshot* snapshot, const QString& sourceFile);
    // Throws unless the copy is whole: the source's size, and for a store, the store unchanged
    // since it was held, the copy's header the store's and the size it gives.
    static void checkCopy(QSaveFile& target, const outlook::StoreSnapshot* snapshot, const QString& sourceFile);
    // Serves calls while it waits that long.
    void serveCallsFor(int milliseconds);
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
    // How long the engine's thread waits for the copy's end between two looks at calls and progress.
    static constexpr int copyWaitMs = 5;
    QElapsedTimer m_sinceServed;
    static inline int s_servingCalls = 0;
    ClassRegistration m_registration { QStringLiteral("BackupServer"), QStringLiteral("Stowlet") };
};

} // namespace qv
