#include "platform/outlook/WriteBatch.h"

#include <QFileInfo>

#include <algorithm>

#include "platform/outlook/Error.h"
#include "platform/outlook/OutlookLog.h"
#include "platform/outlook/Store.h"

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
}

WriteBatch::Writing::~Writing()
{
    m_batch.m_writing = m_wasWriting;
}

void WriteBatch::commit()
{
    if (m_open.isEmpty())
        return;
    QString failure;
    ++s_counts.commits;
    // Copies first, then what was written with them elsewhere: a source is never left marked as
    // archived by a copy that did not reach its store.
    std::stable_partition(
        m_open.begin(), m_open.end(), [this](const Store* store) { return m_copyTargets.contains(store); });
    bool copiesLost = false;
    while (!m_open.isEmpty()) {
        Store* store = m_open.takeFirst();
        const bool tookCopies = m_copyTargets.remove(store);
        try {
            if (copiesLost && !tookCopies)
                store->rollBackBatch();
            else
                store->commitBatch();
        } catch (const std::exception& error) {
            copiesLost = copiesLost || tookCopies;
            if (failure.isEmpty())
                failure = QString::fromUtf8(error.what());
        }
    }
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
    if (!batch || !batch->m_writing)
        return false;
    store.beginBatch();
    batch->m_open.append(&store);
    return true;
}

void WriteBatch::commitPending()
{
    if (s_current)
        s_current->commit();
}

void WriteBatch::touching(const Store& store)
{
    WriteBatch* batch = s_current;
    if (batch && batch->m_serving && store.batchOpen())
        batch->commitForCall();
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
