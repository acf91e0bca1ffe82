#include "platform/outlook/WriteBatch.h"

#include <QFileInfo>

#include <algorithm>

#include "platform/outlook/Error.h"
#include "platform/outlook/OutlookLog.h"
#include "platform/outlook/Store.h"
#include "platform/runtime/KillPoint.h"

namespace qv::outlook {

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

void WriteBatch::commit()
{
    commit(std::function<void()>());
}

void WriteBatch::commit(const std::function<void()>& whileLocked)
{
    if (m_committing) {
        // Asked by a call served while the commit in hand waits for a lock: the call finishes that
        // commit, waiting without serving, before it uses a file.
        commitPendingStores({});
        return;
    }
    if (m_open.isEmpty()) {
        releaseHeld();
        return;
    }
    m_committing = true;
    m_copiesLost = false;
    m_copiesCommitted = false;
    m_failure.clear();
    ++s_counts.commits;
    // Copies first, then what was written with them elsewhere: a source is never left marked as
    // archived by a copy that did not reach its store.
    std::stable_partition(
        m_open.begin(), m_open.end(), [this](const Store* store) { return m_copyTargets.contains(store); });
    commitPendingStores(whileLocked);
}

void WriteBatch::commitPendingStores(const std::function<void()>& whileLocked)
{
    std::optional<QDeadlineTimer> deadline;
    while (!m_open.isEmpty()) {
        if (commitFirst(whileLocked, deadline))
            continue;
        whileLocked();
        if (!m_committing) {
            // A served call finished the commit, and its owner heard of it through the after-commit.
            if (!m_lastFailure.isEmpty())
                throw Error(m_lastFailure);
            return;
        }
    }
    m_committing = false;
    // Only once what was written relying on them is on disk (or rolled back).
    releaseHeld();
    m_letGo.start();
    m_lastFailure = m_failure;
    if (m_afterCommit)
        m_afterCommit(m_failure.isEmpty());
    if (!m_failure.isEmpty())
        throw Error(m_failure);
}

bool WriteBatch::commitFirst(const std::function<void()>& whileLocked, std::optional<QDeadlineTimer>& deadline)
{
    Store* store = m_open.first();
    const bool tookCopies = m_copyTargets.contains(store);
    if (m_copiesCommitted && !tookCopies) {
        KillPoint::reach("Batch.CopiesCommitted");
        m_copiesCommitted = false;
    }
    try {
        if (m_copiesLost && !tookCopies) {
            store->rollBackBatch();
        } else if (!whileLocked) {
            store->commitBatch();
        } else if (!store->commitBatch(Store::LockWait::Now)) {
            if (!deadline)
                deadline = QDeadlineTimer(store->busyTimeout());
            if (!deadline->hasExpired())
                return false;
            store->rollBackBatch();
            store->throwBusy();
        }
        m_copiesCommitted = m_copiesCommitted || tookCopies;
        if (m_open.size() > 1)
            KillPoint::reach("Batch.StoreCommitted");
    } catch (const std::exception& error) {
        m_copiesLost = m_copiesLost || tookCopies;
        if (m_failure.isEmpty())
            m_failure = QString::fromUtf8(error.what());
    }
    m_open.removeFirst();
    m_copyTargets.remove(store);
    deadline.reset();
    return true;
}

void WriteBatch::beginWriting(Store& store, const std::function<void()>& whileLocked)
{
    std::optional<QDeadlineTimer> deadline;
    while (!store.batchOpen()) {
        store.checkOpen();
        // A file written is no longer held read: its read transaction ends before the write's begins.
        if (store.readHeld()) {
            m_held.removeOne(&store);
            store.endRead();
        }
        if (store.beginBatch(Store::LockWait::Now)) {
            holding();
            m_open.append(&store);
            return;
        }
        if (!deadline)
            deadline = QDeadlineTimer(store.busyTimeout());
        if (deadline->hasExpired())
            store.throwBusy();
        whileLocked();
    }
}

void WriteBatch::holding()
{
    if (!m_open.isEmpty() || !m_held.isEmpty())
        return;
    if (!m_heldSince.isValid() || !m_letGo.isValid() || m_letGo.hasExpired(letInMs))
        m_heldSince.start();
}

qint64 WriteBatch::heldFor() const
{
    if (!m_heldSince.isValid())
        return 0;
    if (m_open.isEmpty() && m_held.isEmpty() && m_letGo.isValid() && m_letGo.hasExpired(letInMs))
        return 0;
    return m_heldSince.elapsed();
}

bool WriteBatch::joins(Store& store)
{
    if (store.batchOpen())
        return true;
    WriteBatch* batch = s_current;
    // A file written is no longer held read: its read transaction ends before the write's begins.
    if (batch && store.readHeld()) {
        batch->m_held.removeOne(&store);
        store.endRead();
    }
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

void WriteBatch::releaseHeld()
{
    const bool held = !m_held.isEmpty();
    while (!m_held.isEmpty())
        m_held.takeFirst()->endRead();
    if (held && m_open.isEmpty())
        m_letGo.start();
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
