#include "platform/outlook/WriteBatch.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <utility>

#include "platform/outlook/Error.h"
#include "platform/outlook/OutlookLog.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreLockWait.h"
#include "platform/runtime/KillPoint.h"

namespace qv::outlook {

namespace {
    // While another program reads a file, a call's commit tries again this often.
    constexpr unsigned long lockRetryMs = 5;
} // namespace

WriteBatch* WriteBatch::s_current = nullptr;
WriteBatch::Counts WriteBatch::s_counts;

WriteBatch::WriteBatch()
{
    if (s_current)
        throw Error(QStringLiteral("A write batch is already open in this process"));
    s_current = this;
}

WriteBatch::~WriteBatch()
{
    try {
        commit();
    } catch (const std::exception&) {
        // commit() rolled back what it could not commit; the owner commits before it ends when it
        // needs to know.
    }
    s_current = nullptr;
}

WriteBatch::Writing::Writing(WriteBatch& batch)
    : m_batch(batch)
    , m_wasWriting(batch.m_writing)
{
    m_batch.m_writing = true;
    ++m_batch.m_writingScopes;
}

WriteBatch::Writing::~Writing()
{
    --m_batch.m_writingScopes;
    m_batch.m_writing = m_wasWriting;
}

WriteBatch::Holding::Holding(WriteBatch& batch)
    : m_batch(batch)
{
    ++m_batch.m_holding;
}

WriteBatch::Holding::~Holding()
{
    --m_batch.m_holding;
}

void WriteBatch::moveTo(Phase next)
{
    if (next == m_phase)
        return;
    // A hold counts from its start, unless the files were let go too briefly for a waiting
    // program's write to come in: then it goes on counting from the hold before.
    if (m_phase == Phase::Free && (!m_heldSince.isValid() || !m_letGo.isValid() || m_letGo.hasExpired(letInMs)))
        m_heldSince.start();
    if (next == Phase::Free)
        m_letGo.start();
    m_phase = next;
}

void WriteBatch::commit()
{
    if (m_serving)
        commitWith(Wait::Briefly, {});
    else if (m_ownerWait && StoreLockWait::serves())
        commitWith(Wait::ServingCalls, m_ownerWait);
    else
        commitWith(Wait::InSqlite, {});
}

void WriteBatch::commit(const std::function<void()>& whileLocked)
{
    if (!whileLocked) {
        commit();
        return;
    }
    commitWith(Wait::ServingCalls, whileLocked);
}

void WriteBatch::commitWith(Wait wait, const std::function<void()>& whileLocked)
{
    if (committing()) {
        // Asked by a call served while the commit in hand waits for another program's reader:
        // the call ends that commit, waiting briefly without serving.
        commitPendingStores(Wait::Briefly, {});
        return;
    }
    if (m_open.isEmpty()) {
        releaseHeld();
        return;
    }
    m_commit.emplace();
    ++s_counts.commits;
    // Copies first, then what was written with them elsewhere: a source is never left marked as
    // archived by a copy that did not reach its store.
    std::stable_partition(
        m_open.begin(), m_open.end(), [this](const Store* store) { return m_copyTargets.contains(store); });
    moveTo(Phase::Committing);
    commitPendingStores(wait, whileLocked);
}

void WriteBatch::commitPendingStores(Wait wait, const std::function<void()>& whileLocked)
{
    while (!m_open.isEmpty()) {
        if (commitFirst(wait))
            continue;
        moveTo(Phase::Waiting);
        // The owner asked to stop gives way at once: what it committed before stays.
        if (mustGiveWay(wait) || (wait == Wait::ServingCalls && StoreLockWait::endRequested(m_open.first()))) {
            giveWay();
            break;
        }
        if (wait == Wait::Briefly) {
            QThread::msleep(lockRetryMs);
            continue;
        }
        whileLocked();
        if (!committing()) {
            // A served call ended the commit, and its owner heard of it through the after-commit.
            if (!m_lastFailure.isEmpty())
                throw Error(m_lastFailure);
            return;
        }
    }
    endCommit(wait, whileLocked);
}

bool WriteBatch::commitFirst(Wait wait)
{
    Store* store = m_open.first();
    const bool tookCopies = m_copyTargets.contains(store);
    if (m_commit->copiesCommitted && !tookCopies) {
        KillPoint::reach("Batch.CopiesCommitted");
        m_commit->copiesCommitted = false;
    }
    try {
        if (m_commit->copiesLost && !tookCopies) {
            store->rollBackBatch();
        } else if (wait == Wait::InSqlite) {
            store->commitBatch();
        } else if (!store->commitBatch(Store::LockWait::Now)) {
            const int bound = StoreLockWait::ownerBoundMs(store->busyTimeout());
            if (!m_commit->deadline) {
                m_commit->deadline = QDeadlineTimer(bound);
                m_commit->waiting.start();
            }
            if (!m_commit->deadline->hasExpired())
                return false;
            store->rollBackBatch();
            store->throwBusy(bound);
        }
        m_commit->copiesCommitted = m_commit->copiesCommitted || tookCopies;
        if (m_open.size() > 1)
            KillPoint::reach("Batch.StoreCommitted");
    } catch (const std::exception& error) {
        m_commit->copiesLost = m_commit->copiesLost || tookCopies;
        if (m_commit->failure.isEmpty())
            m_commit->failure = QString::fromUtf8(error.what());
    }
    m_open.removeFirst();
    m_copyTargets.remove(store);
    m_commit->deadline.reset();
    moveTo(Phase::Committing);
    return true;
}

bool WriteBatch::mustGiveWay(Wait wait) const
{
    if (!m_commit->waiting.hasExpired(giveWayMs))
        return false;
    // A call gives way to let itself through; the owner, to let the batch's other files go, and
    // the file it waits for once other writers of it would wait long.
    return wait == Wait::Briefly || m_open.size() > 1 || !m_held.isEmpty()
        || m_commit->waiting.hasExpired(keepForReaderMs);
}

void WriteBatch::giveWay()
{
    Store* waiting = m_open.first();
    m_commit->gaveWayTo = waiting->shared_from_this();
    if (m_commit->failure.isEmpty())
        m_commit->failure = waiting->busyError().description();
    for (Store* store : std::as_const(m_open))
        store->rollBackBatch();
    m_open.clear();
    m_copyTargets.clear();
}

void WriteBatch::endCommit(Wait wait, const std::function<void()>& whileLocked)
{
    const CommitInHand ended = *std::exchange(m_commit, std::nullopt);
    // Only once what was written relying on them is on disk (or rolled back).
    releaseHeld();
    moveTo(Phase::Free);
    Outcome outcome = ended.failure.isEmpty() ? Outcome::Committed : Outcome::Failed;
    if (ended.gaveWayTo) {
        // Given way by the owner: it waits for the reader with nothing kept, serving calls, so
        // that what it writes again meets the file free.
        const int busyTimeout
            = ended.gaveWayTo->isOpen() ? StoreLockWait::ownerBoundMs(ended.gaveWayTo->busyTimeout()) : 0;
        bool free = true;
        if (wait == Wait::ServingCalls) {
            m_givingWay = true;
            const auto waited = qScopeGuard([this] { m_givingWay = false; });
            const QDeadlineTimer deadline(busyTimeout);
            while (ended.gaveWayTo->isOpen() && ended.gaveWayTo->readByOtherPrograms() && !deadline.hasExpired()
                && !StoreLockWait::endRequested(ended.gaveWayTo.get()))
                whileLocked();
            free = !ended.gaveWayTo->isOpen() || !ended.gaveWayTo->readByOtherPrograms();
        }
        // Commits that give way one after the other, their writes made again in between, fail as
        // busy once the first of them is as old as the busy time-out.
        if (!m_givingWaySince.isValid())
            m_givingWaySince.start();
        if (free && !m_givingWaySince.hasExpired(busyTimeout))
            outcome = Outcome::GaveWay;
    }
    if (outcome != Outcome::GaveWay)
        m_givingWaySince.invalidate();
    m_lastOutcome = outcome;
    m_lastFailure = ended.failure;
    if (m_afterCommit)
        m_afterCommit(outcome == Outcome::Committed);
    if (outcome != Outcome::Committed)
        throw Error(ended.failure);
}

void WriteBatch::beginWriting(Store& store, const std::function<void()>& whileLocked)
{
    std::optional<QDeadlineTimer> deadline;
    const int bound = StoreLockWait::ownerBoundMs(store.busyTimeout());
    while (!store.batchOpen()) {
        store.checkOpen();
        // A file written is no longer held read: its read transaction ends before the write's begins.
        if (store.readHeld())
            endHold(store);
        if (store.beginBatch(Store::LockWait::Now)) {
            holding();
            m_open.append(&store);
            return;
        }
        if (!deadline)
            deadline = QDeadlineTimer(bound);
        if (deadline->hasExpired())
            store.throwBusy(bound);
        // The owner asked to stop, or that gave the file up, waits no more.
        if (StoreLockWait::endRequested(&store))
            store.throwBusy();
        whileLocked();
        if (StoreLockWait::endRequested(&store))
            store.throwBusy();
    }
}

void WriteBatch::rollBackPending()
{
    if (committing())
        return;
    for (Store* store : std::as_const(m_open))
        store->rollBackBatch();
    m_open.clear();
    m_copyTargets.clear();
    releaseHeld();
    moveTo(Phase::Free);
}

void WriteBatch::holding()
{
    if (m_phase == Phase::Free)
        moveTo(Phase::Keeping);
}

qint64 WriteBatch::heldFor() const
{
    if (!m_heldSince.isValid())
        return 0;
    if (m_phase == Phase::Free && m_letGo.isValid() && m_letGo.hasExpired(letInMs))
        return 0;
    return m_heldSince.elapsed();
}

bool WriteBatch::joins(Store& store)
{
    if (store.batchOpen())
        return true;
    WriteBatch* batch = s_current;
    // A file written is no longer held read: its read transaction ends before the write's begins.
    if (batch && store.readHeld())
        batch->endHold(store);
    if (!batch || !batch->m_writing)
        return false;
    store.beginBatch();
    batch->holding();
    batch->m_open.append(&store);
    return true;
}

void WriteBatch::resumeWriting()
{
    WriteBatch* batch = s_current;
    if (!batch || batch->m_writingScopes == 0)
        return;
    batch->m_writing = true;
    batch->m_serving = false;
}

void WriteBatch::commitPending()
{
    if (s_current)
        s_current->commit();
}

void WriteBatch::rollBackPendingOfStopped()
{
    if (s_current)
        s_current->rollBackPending();
}

void WriteBatch::touching(Store& store)
{
    WriteBatch* batch = s_current;
    if (!batch)
        return;
    if (batch->m_serving && (store.batchOpen() || store.readHeld())) {
        batch->commitForCall();
        return;
    }
    // A held file used outside its step may be written next: let go first.
    if (batch->m_holding == 0 && store.readHeld())
        batch->commitForCall();
}

void WriteBatch::reading(Store& store)
{
    WriteBatch* batch = s_current;
    if (!batch || batch->m_holding == 0 || store.batchOpen() || store.readHeld())
        return;
    store.beginRead();
    batch->holding();
    batch->m_held.append(&store);
}

void WriteBatch::endHold(Store& store)
{
    m_held.removeOne(&store);
    store.endRead();
    if (m_phase == Phase::Keeping && m_open.isEmpty() && m_held.isEmpty())
        moveTo(Phase::Free);
}

void WriteBatch::releaseHeld()
{
    while (!m_held.isEmpty())
        m_held.takeFirst()->endRead();
    if (m_phase == Phase::Keeping && m_open.isEmpty())
        moveTo(Phase::Free);
}

void WriteBatch::tookCopy(const Store& store)
{
    if (s_current && store.batchOpen())
        s_current->m_copyTargets.insert(&store);
}

void WriteBatch::usingFile(const QString& path)
{
    WriteBatch* batch = s_current;
    if (!batch || batch->m_open.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (const Store* store : std::as_const(batch->m_open)) {
        if (store->path() == absolute) {
            batch->commitForCall();
            return;
        }
    }
}

void WriteBatch::commitForCall()
{
    if (m_serving)
        ++s_counts.forcedByCalls;
    try {
        commit();
    } catch (const std::exception& failure) {
        // Rolled back and reported to the owner through its after-commit; the caller goes on.
        qCWarning(lcOutlook) << "commit before a use of the store failed" << failure.what();
    }
}

} // namespace qv::outlook
