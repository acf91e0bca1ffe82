#include "engine/core/BackupServer.h"

#include "platform/automation/AutomationError.h"
#include "engine/core/BlockCopyThread.h"
#include "engine/core/FileSteps.h"
#include "interfaces/ErrorTrap.h"
#include "platform/outlook/FileIdentity.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreFileHandle.h"
#include "platform/outlook/StoreSnapshot.h"
#include "platform/outlook/WriteBatch.h"
#include "platform/runtime/VariantConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("BackupServer"));

    QString pathText(const QVariant& value)
    {
        const Converted<QString> text = VariantConversion::toText(value);
        if (!text)
            throw AutomationError(text.errorNumber(), text.errorText());
        return text.value;
    }
} // namespace

BackupServer::BackupServer()
{
    m_backgroundTimer.setSingleShot(true);
    m_backgroundTimer.setInterval(1);
    connect(&m_backgroundTimer, &QTimer::timeout, this, &BackupServer::onBackgroundTick);
}

BackupServer::~BackupServer() = default;

bool BackupServer::WorkToDo() const
{
    return !m_queue.isEmpty();
}

void BackupServer::Run()
{
    m_runUnderWay = true;
    if (m_running) {
        m_runRequested = true;
        return;
    }
    m_cancel = false;
    m_backgroundTimer.start();
}

qint32 BackupServer::Add(const QString& pstrSourceFile, const QString& pstrDestinationFolder)
{
    // The destination is judged before another program's hold on the source is asked: a copy into
    // the store's own folder is refused whatever that program does at the moment of the call.
    qint32 result = checkSource(pstrSourceFile, SourceHold::NotAsked);
    if (result != qint32(SBBackupError::BENone))
        return result;
    result = ValidateDestination(pstrDestinationFolder);
    if (result != qint32(SBBackupError::BENone))
        return result;
    const BackupEntry entry { pstrSourceFile, pstrDestinationFolder };
    if (const QString refused = replacesSource(entry.SourceFile, destinationOf(entry)); !refused.isEmpty()) {
        s_trap.logFailure(QStringLiteral("Add"), FileSteps::accessError(entry.SourceFile, refused));
        return qint32(SBBackupError::BECantOverwriteDestinationFolder);
    }
    result = checkSource(pstrSourceFile, SourceHold::Asked);
    if (result != qint32(SBBackupError::BENone))
        return result;
    m_queue.append(entry);
    return result;
}

QString BackupServer::destinationOf(const BackupEntry& entry)
{
    return QDir(entry.DestinationFolder).filePath(QFileInfo(entry.SourceFile).fileName());
}

QString BackupServer::replacesSource(const QString& sourceFile, const QString& destination)
{
    // By path, and by the file the paths lead to: a folder reached through a link or spelt another
    // way, or a hard link to the file in the backup folder. The copy would take the file's name
    // from under the program that has it open, and its commits would go to a file that is gone.
    const bool samePath = QDir::cleanPath(QFileInfo(sourceFile).absoluteFilePath())
        == QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
    if (!samePath && !outlook::FileIdentity::sameFile(sourceFile, destination))
        return QString();
    return QStringLiteral("its backup copy would take the place of the file itself: the backup folder is the "
                          "file's own folder, or holds a link to the file");
}

qint32 BackupServer::ValidateDestination(const QVariant& pstrFolder)
{
    // A folder that could not be looked at is refused, never passed.
    qint32 result = qint32(SBBackupError::BECantAccessBackupFolder);
    try {
        const QString folder = pathText(pstrFolder);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            result = qint32(SBBackupError::BENone);
    } catch (const std::exception& failure) {
        s_trap.logFailure(QStringLiteral("ValidateDestination"), failure);
    }
    return result;
}

qint32 BackupServer::ValidateSource(const QVariant& pstrFile)
{
    return checkSource(pstrFile, SourceHold::Asked);
}

qint32 BackupServer::checkSource(const QVariant& pstrFile, SourceHold hold)
{
    qint32 result = qint32(SBBackupError::BENoSourceFile);
    try {
        const QString path = pathText(pstrFile);
        if (!FileSteps::fileExists(path))
            return result;
        result = qint32(SBBackupError::BECantReadSourceFile);
        FileSteps::requireRegularFile(path);
        // Asked of the file system rather than by opening the file: closing a descriptor of a store
        // file drops the locks that SQLite holds on it in this process.
        if (!QFileInfo(path).isReadable())
            throw FileSteps::accessError(path, QStringLiteral("the file cannot be read"));
        // A commit of another program holds the file for a moment only: that is waited out.
        if (hold == SourceHold::Asked
            && outlook::Store::isFileHeldElsewhere(path, outlook::Store::HoldSeen::PastCommits))
            throw FileSteps::accessError(path, heldText());
        result = qint32(SBBackupError::BENone);
    } catch (const std::exception& failure) {
        s_trap.logFailure(QStringLiteral("ValidateSource"), failure);
    }
    return result;
}

void BackupServer::onBackgroundTick()
{
    // A client may let go of the server from a Status handler: keep it alive to the end of the
    // run, and drop that reference from the event loop rather than inside this timer's signal.
    std::shared_ptr<AutomationObject> self = weak_from_this().lock();
    m_running = true;
    try {
        runQueue();
    } catch (const std::exception& failure) {
        s_trap.logFailure(QStringLiteral("mtmrBackground_Timer"), failure);
    }
    m_running = false;
    m_runUnderWay = m_runRequested;
    if (std::exchange(m_runRequested, false)) {
        m_cancel = false;
        m_backgroundTimer.start();
    }
    if (self && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = std::move(self)] {}, Qt::QueuedConnection);
}

QVariantList BackupServer::FileOutcomes() const
{
    QVariantList outcomes;
    for (const FileOutcome& outcome : m_outcomes)
        outcomes.append(QVariant(QVariantList { outcome.sourceFile, qint32(outcome.event), outcome.description }));
    return outcomes;
}

void BackupServer::runQueue()
{
    m_runSucceeded = false;
    m_outcomes.clear();
    raiseStatus(SBBackupEvent::BEStart, QString());
    bool everyEntryCopied = true;
    // By position: an entry added by a client while the run waits on an event is copied too.
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        const BackupEntry entry = m_queue.at(i);
        raiseStatus(SBBackupEvent::BEFileStart, entry.SourceFile);
        if (m_cancel) {
            noteOutcome(entry.SourceFile, SBBackupEvent::BECancel);
            raiseRunEnd(SBBackupEvent::BECancel, entry.SourceFile);
            return;
        }
        switch (copyEntry(entry)) {
        case EntryOutcome::Copied:
            noteOutcome(entry.SourceFile, SBBackupEvent::BEFileComplete);
            raiseStatus(SBBackupEvent::BEFileComplete, entry.SourceFile);
            break;
        case EntryOutcome::Failed:
            everyEntryCopied = false;
            break;
        case EntryOutcome::Cancelled:
            noteOutcome(entry.SourceFile, SBBackupEvent::BECancel);
            m_queue.clear();
            raiseRunEnd(SBBackupEvent::BECancel, entry.SourceFile);
            return;
        }
    }
    m_runSucceeded = everyEntryCopied;
    // Emptied before the run's last event: an entry that a client adds once it has heard of the
    // end, while the event waits for its answer, stays for the next run.
    m_queue.clear();
    raiseRunEnd(SBBackupEvent::BEComplete, QString());
}

void BackupServer::noteOutcome(const QString& sourceFile, SBBackupEvent event, const QString& description)
{
    m_outcomes.append(FileOutcome { sourceFile, event, description });
}

void BackupServer::raiseRunEnd(SBBackupEvent event, const QString& description)
{
    m_runUnderWay = m_runRequested;
    raiseStatus(event, description);
}

BackupServer::EntryOutcome BackupServer::copyEntry(const BackupEntry& entry)
{
    const QString fileName = QFileInfo(entry.SourceFile).fileName();
    const QDir folder(entry.DestinationFolder);
    const QString destination = destinationOf(entry);
    const QString safety = folder.filePath(safetyPrefix + fileName);
    std::unique_ptr<QSaveFile> target;
    try {
        if (fileName.isEmpty() || entry.DestinationFolder.isEmpty())
            throw FileSteps::fileNotFound(destination);
        // Asked again: the folder may have become the file's own since the entry was queued.
        if (const QString refused = replacesSource(entry.SourceFile, destination); !refused.isEmpty())
            throw FileSteps::accessError(entry.SourceFile, refused);
        // The earlier copy keeps its own name until the new one replaces it in one step, so the
        // destination holds one whole copy at every moment. An earlier copy that an interrupted
        // run left only under the safety name takes its own name back first.
        if (!FileSteps::fileExists(destination) && FileSteps::fileExists(safety))
            FileSteps::renameFile(safety, destination);
        FileSteps::requireRegularFile(entry.SourceFile);
        // A store file that a run's batch holds is copied with what was filed so far.
        outlook::WriteBatch::usingFile(entry.SourceFile);
        // A store another program holds is never copied: it may change under the copy at any
        // moment, and that program is the person's to close.
        if (outlook::Store::isFileHeldElsewhere(entry.SourceFile, outlook::Store::HoldSeen::PastCommits))
            throw FileSteps::accessError(entry.SourceFile, heldText());
        for (int attempt = 1;; ++attempt) {
            outlook::StoreSnapshot snapshot(entry.SourceFile);
            if (!snapshot.file().isValid())
                throw FileSteps::accessError(entry.SourceFile, QStringLiteral("the file cannot be read"));
            const bool store = outlook::StoreFileHandle::isDatabase(snapshot.file().header());
            if (store)
                holdSnapshot(snapshot, entry.SourceFile);
            // Written under a temporary name; commit() gives it the destination's name.
            target = std::make_unique<QSaveFile>(destination);
            FileSteps::openCopy(*target, QIODevice::WriteOnly | QIODevice::Unbuffered);
            switch (copyBlocks(snapshot.file(), *target, store ? &snapshot : nullptr, entry.SourceFile)) {
            case Attempt::Copied:
                checkCopy(*target, store ? &snapshot : nullptr, entry.SourceFile);
                // The store is let go before the copy is made lasting: a writer waits no longer.
                snapshot.end();
                if (!target->commit())
                    throw FileSteps::accessError(*target, destination);
                // A stale safety copy of an earlier run goes once the new copy is in place.
                if (FileSteps::fileExists(safety))
                    FileSteps::removeFile(safety);
                return EntryOutcome::Copied;
            case Attempt::Cancelled:
                // The partial copy goes; the earlier copy never left its name.
                target.reset();
                return EntryOutcome::Cancelled;
            case Attempt::WriterKeptWaiting:
                target.reset();
                snapshot.end();
                if (attempt == copyAttempts)
                    throw FileSteps::accessError(entry.SourceFile,
                        QStringLiteral("another program kept writing the store file during %1 copies, each of "
                                       "which had to be let go so as not to hold that program up")
                            .arg(copyAttempts));
                // The writer commits before the next attempt holds the store again.
                serveCallsFor(writerTurnMs);
                break;
            }
        }
    } catch (const AutomationError& failure) {
        noteOutcome(entry.SourceFile, SBBackupEvent::BEError, failure.description());
        raiseStatus(SBBackupEvent::BEError, failure.description());
        target.reset(); // an uncommitted copy is discarded with its temporary file
        return EntryOutcome::Failed;
    }
}

QString BackupServer::heldText()
{
    return QStringLiteral("the store file is held by another program");
}

void BackupServer::holdSnapshot(outlook::StoreSnapshot& snapshot, const QString& sourceFile)
{
    // Another program's commit holds the file for a moment: the copy waits for it, serving calls,
    // but not for a write that holds it longer.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        switch (snapshot.take()) {
        case outlook::StoreSnapshot::Taken::Yes:
            // Its latest commits would lie in the log beside it, and its readers hold no writer up.
            if (outlook::StoreFileHandle::usesWriteAheadLog(snapshot.header()))
                throw FileSteps::accessError(sourceFile,
                    QStringLiteral("the store file keeps its latest commits in a write-ahead log, which a copy of "
                                   "the file alone would not hold"));
            return;
        case outlook::StoreSnapshot::Taken::Failed:
            throw FileSteps::accessError(sourceFile, snapshot.errorText());
        case outlook::StoreSnapshot::Taken::Busy:
            if (waited.hasExpired(lockWaitMs))
                throw FileSteps::accessError(sourceFile, heldText());
            serveCallsFor(lockRetryMs);
            break;
        }
    }
}

BackupServer::Attempt BackupServer::copyBlocks(const outlook::StoreFileHandle& source, QSaveFile& target,
    const outlook::StoreSnapshot* snapshot, const QString& sourceFile)
{
    // From the start, whatever an earlier attempt left of the shared descriptor's offset.
    if (::lseek(source.descriptor(), 0, SEEK_SET) != 0)
        throw FileSteps::accessError(sourceFile, qt_error_string(errno));
    // The bytes go on a thread of their own: a listener's answer to a progress event, however long
    // it takes, holds nothing up but the next event.
    BlockCopyThread copy(
        source.descriptor(), target.handle(), blockSize, snapshot ? &snapshot->file() : nullptr, writerWaitMs);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    qint64 reported = 0;
    // Tells the bytes written so far when they have grown; false once the listener asked to stop.
    const auto reportProgress = [&] {
        const qint64 written = copy.written();
        if (written == reported)
            return true;
        reported = written;
        raiseStatus(SBBackupEvent::BEProgress, QString::number(written));
        return !m_cancel;
    };
    std::optional<BlockCopyThread::End> end;
    while (!(end = copy.waitForEnd(copyWaitMs))) {
        serveCallsWhenDue();
        if (!sinceProgress.hasExpired(progressIntervalMs))
            continue;
        sinceProgress.start();
        if (!reportProgress()) {
            copy.stop();
            return Attempt::Cancelled;
        }
    }
    switch (*end) {
    case BlockCopyThread::End::Failed:
        throw FileSteps::accessError(sourceFile + QStringLiteral(" -> ") + target.fileName(), copy.errorString());
    case BlockCopyThread::End::WriterKeptWaiting:
        return Attempt::WriterKeptWaiting;
    case BlockCopyThread::End::Stopped:
    case BlockCopyThread::End::Copied:
        break;
    }
    // The whole file, once it is copied.
    return reportProgress() ? Attempt::Copied : Attempt::Cancelled;
}

void BackupServer::checkCopy(QSaveFile& target, const outlook::StoreSnapshot* snapshot, const QString& sourceFile)
{
    if (!target.flush())
        throw FileSteps::accessError(target, target.fileName());
    const qint64 copySize = target.size();
    const qint64 sourceSize = snapshot ? snapshot->size() : QFileInfo(sourceFile).size();
    if (copySize != sourceSize)
        throw FileSteps::accessError(target.fileName(),
            QStringLiteral("the copy holds %1 bytes of a source of %2 bytes").arg(copySize).arg(sourceSize));
    if (!snapshot)
        return;
    // Held throughout, the store cannot have changed: a change says the hold was lost, and the copy
    // may mix two commits.
    if (!snapshot->unchanged())
        throw FileSteps::accessError(sourceFile, QStringLiteral("the store file changed during its copy"));
    QByteArray header(outlook::StoreFileHandle::headerSize, Qt::Uninitialized);
    const bool read = ::pread(target.handle(), header.data(), size_t(header.size()), 0) == header.size();
    if (!read || header != snapshot->header() || !outlook::StoreFileHandle::sizeAgrees(header, copySize))
        throw FileSteps::accessError(
            target.fileName(), QStringLiteral("the copy does not hold the store file as of one commit"));
}

void BackupServer::serveCallsFor(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    do {
        serveCallsWhenDue();
        QThread::msleep(1);
    } while (!waited.hasExpired(milliseconds));
}

void BackupServer::serveCallsWhenDue()
{
    if (m_sinceServed.isValid() && !m_sinceServed.hasExpired(servingIntervalMs))
        return;
    if (QCoreApplication::instance()) {
        ++s_servingCalls;
        const auto served = qScopeGuard([] { --s_servingCalls; });
        QCoreApplication::processEvents();
    }
    m_sinceServed.start();
}

void BackupServer::raiseStatus(SBBackupEvent event, const QString& description)
{
    QVariantList args { enumVariant(event), description, QVariant(m_cancel) };
    raise(QStringLiteral("Status"), args);
    // The flag is passed by reference: a handler may set it (or clear it again).
    m_cancel = args.value(2).toBool();
}

} // namespace qv
