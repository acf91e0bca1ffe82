#pragma once

#include "engine/core/BlockCopy.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace qv::outlook {
class StoreFileHandle;
} // namespace qv::outlook

namespace qv {

// A BlockCopy run to its end on a thread of its own, so that the thread that started it stays free
// to report the progress and serve calls without ever holding the copy up. A copy of a held store
// (an SQLite database under a read lock of this process) ends early, with WriterKeptWaiting, once
// another program has waited to commit to it for writerWaitMs in a row. The thread ends when the
// copy does, when stop() asks for it between two blocks, and at the latest with this object.
class BlockCopyThread
{
public:
    enum class End { Copied, Failed, Stopped, WriterKeptWaiting };

    // heldStore, when given, must outlive this object.
    BlockCopyThread(
        int sourceFd, int targetFd, qint64 blockSize, const outlook::StoreFileHandle* heldStore, qint64 writerWaitMs);
    ~BlockCopyThread();
    BlockCopyThread(const BlockCopyThread&) = delete;
    BlockCopyThread& operator=(const BlockCopyThread&) = delete;

    // Bytes copied so far, in whole blocks but the last.
    qint64 written() const { return m_written.load(std::memory_order_relaxed); }
    // Waits at most that long for the copy's end; its end once it has come.
    std::optional<End> waitForEnd(int milliseconds);
    // Asks the copy to stop after its current block and waits until it has; its end.
    End stop();
    // Why it failed, for End::Failed.
    QString errorString() const;

private:
    void run(const std::stop_token& stopping);
    End copyUntilEnd(const std::stop_token& stopping);
    void finish(End end);

    BlockCopy m_copy;
    const outlook::StoreFileHandle* m_heldStore;
    const qint64 m_writerWaitMs;
    std::atomic<qint64> m_written { 0 };
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::optional<End> m_end;
    // Last, so that it starts once the rest is made and is joined before the rest goes.
    std::jthread m_thread;
};

} // namespace qv
