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
    if (m_open.isEmpty()) {
        releaseHeld();
        return;
    }
    QString failure;
    ++s_counts.commits;
    // Copies first, then what was written with them elsewhere: a source is never left marked as
    // archived by a copy that did not reach its store.
    std::stable_partition(
        m_open.begin(), m_open.end(), [this](const Store* store) { return m_copyTargets.contains(store); });
    bool copiesLost = false;
    bool copiesCommitted = false;
    while (!m_open.isEmpty()) {
        Store* store = m_open.takeFirst();
        const bool tookCopies = m_copyTargets.remove(store);
        if (copiesCommitted && !tookCopies) {
            KillPoint::reach("Batch.CopiesCommitted");
            copiesCommitted = false;
        }
        try {
            if (copiesLost && !tookCopies)
                store->rollBackBatch();
            else
                store->commitBatch();
            copiesCommitted = copiesCommitted || tookCopies;
            if (!m_open.isEmpty())
                KillPoint::reach("Batch.StoreCommitted");
        } catch (const std::exception& error) {
            copiesLost = copiesLost || tookCopies;
            if (failure.isEmpty())
                failure = QString::fromUtf8(error.what());
        }
    }
    // Only once what was written relying on them is on disk (or rolled back).
    releaseHeld();
    m_lastFailure = failure;
    if (m_afterCommit)
        m_afterCommit(failure.isEmpty());
    if (!failure.isEmpty())
        throw Error(failure);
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
    batch->m_held.append(&store);
}

void WriteBatch::releaseHeld()
{
    while (!m_held.isEmpty())
        m_held.takeFirst()->endRead();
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
