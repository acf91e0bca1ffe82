/*
 * Runs a block copy on a worker thread and hands its outcome to the owner. Before each block the
 * worker looks for a stop request; after it, it adds the bytes to the progress count and checks
 * whether a writer is waiting on the held store. The outcome is stored under the mutex and
 * announced, so waitForEnd and stop read it from there.
 */
#include "engine/core/BlockCopyThread.h"

#include "platform/outlook/StoreFileHandle.h"
#include "platform/outlook/StoreSlowdown.h"

#include <QElapsedTimer>

namespace qv {

BlockCopyThread::BlockCopyThread(
    int sourceFd, int targetFd, qint64 blockSize, const outlook::StoreFileHandle* heldStore, qint64 writerWaitMs)
    : m_copy(sourceFd, targetFd, blockSize)
    , m_heldStore(heldStore)
    , m_writerWaitMs(writerWaitMs)
    , m_thread([this](const std::stop_token& stopping) { run(stopping); })
{
}

BlockCopyThread::~BlockCopyThread()
{
    stop();
}

void BlockCopyThread::run(const std::stop_token& stopping)
{
    finish(copyUntilEnd(stopping));
}

BlockCopyThread::End BlockCopyThread::copyUntilEnd(const std::stop_token& stopping)
{
    QElapsedTimer writerWaiting;
    for (;;) {
        if (stopping.stop_requested())
            return End::Stopped;
        const qint64 copied = m_copy.next();
        if (copied < 0)
            return End::Failed;
        if (copied == 0)
            return End::Copied;
        outlook::StoreSlowdown::blockCopied();
        m_written.fetch_add(copied, std::memory_order_relaxed);
        // The held store keeps another program's commit waiting: only for so long.
        if (m_heldStore && m_heldStore->writerWaiting()) {
            // The clock starts at the first block that finds a writer waiting, so the limit can
            // end the copy from the following block at the earliest.
            if (!writerWaiting.isValid())
                writerWaiting.start();
            else if (writerWaiting.hasExpired(m_writerWaitMs))
                return End::WriterKeptWaiting;
        } else {
            // A single block without a waiting writer resets the clock, so separate short waits do
            // not add up.
            writerWaiting.invalidate();
        }
    }
}

void BlockCopyThread::finish(End end)
{
    {
        const std::lock_guard lock(m_mutex);
        m_end = end;
    }
    m_ended.notify_all();
}

std::optional<BlockCopyThread::End> BlockCopyThread::waitForEnd(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    // The predicate covers an end stored before this wait began as well as spurious wake-ups; on a
    // timeout the result is still empty.
    m_ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_end.has_value(); });
    return m_end;
}

BlockCopyThread::End BlockCopyThread::stop()
{
    // A second call, such as the destructor's after an explicit stop, skips the join and returns
    // the end already stored. A copy that ended before the request keeps its own end.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    const std::lock_guard lock(m_mutex);
    return m_end.value_or(End::Stopped);
}

QString BlockCopyThread::errorString() const
{
    // Read once the copy has ended, after which the thread no longer touches it.
    return m_copy.errorString();
}

} // namespace qv
