#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

// Copies an open file into another one block by block, from and to their current offsets. The
// kernel copies the bytes where the file systems allow it (copy_file_range), so that they do not
// pass through this process; otherwise they go through a buffer of one block. The copied data goes
// on its way to the disk in stretches of syncBytes as it is copied, each waited for once the next
// has been copied, so that the sync that makes a copy durable at its end (QSaveFile::commit) waits
// for two stretches at most however large the file, and the thread stays free to serve calls.
class BlockCopy
{
public:
    BlockCopy(int sourceFd, int targetFd, qint64 blockSize);

    // Copies the next block: the number of bytes copied, a whole block except at the source's end,
    // 0 once the source is at its end, -1 on failure (errorString() says why).
    qint64 next();
    QString errorString() const;

    // Well under a second's writing on a slow disk.
    static constexpr qint64 syncBytes = qint64(8) * 1024 * 1024;

private:
    // One step of either kind: the bytes copied, 0 at the end, -1 with errno set.
    qint64 step(qint64 length);
    bool writeAll(const char* data, qint64 length);
    // Sends the latest stretch on its way to the disk and waits for the one before, once syncBytes
    // have been copied since the last time.
    bool syncWhenDue(qint64 copied);

    int m_source;
    int m_target;
    qint64 m_blockSize;
    bool m_inKernel = true;
    int m_error = 0;
    qint64 m_unsynced = 0;
    // The stretches of the target last sent to the disk: the one before and the latest.
    qint64 m_previousStart = -1;
    qint64 m_stretchStart = -1;
    QByteArray m_buffer;
};

} // namespace qv
