#include "engine/core/BlockCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

BlockCopy::BlockCopy(int sourceFd, int targetFd, qint64 blockSize)
    : m_source(sourceFd)
    , m_target(targetFd)
    , m_blockSize(blockSize)
    , m_previousStart(::lseek(targetFd, 0, SEEK_CUR))
    , m_stretchStart(m_previousStart)
{
}

qint64 BlockCopy::next()
{
    qint64 done = 0;
    while (done < m_blockSize) {
        const qint64 copied = step(m_blockSize - done);
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return -1;
        }
        if (copied == 0)
            break;
        done += copied;
    }
    if (!syncWhenDue(done)) {
        m_error = errno;
        return -1;
    }
    return done;
}

bool BlockCopy::syncWhenDue(qint64 copied)
{
    m_unsynced += copied;
    if (m_unsynced < syncBytes || m_stretchStart < 0)
        return true; // not due, or a target without offsets, left to the final sync
    m_unsynced = 0;
    const off_t end = ::lseek(m_target, 0, SEEK_CUR);
    if (end < 0)
        return false;
    // The stretch just copied starts on its way to the disk; the one before, on its way since, is
    // waited for. A target that cannot be synced so (EINVAL, ESPIPE) is left to the final sync.
    const bool started = ::sync_file_range(m_target, m_stretchStart, end - m_stretchStart, SYNC_FILE_RANGE_WRITE) == 0;
    if (!started) {
        if (errno != EINVAL && errno != ESPIPE)
            return false;
        m_stretchStart = -1;
        return true;
    }
    const bool written = m_previousStart >= m_stretchStart
        || ::sync_file_range(m_target, m_previousStart, m_stretchStart - m_previousStart,
               SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
            == 0;
    m_previousStart = m_stretchStart;
    m_stretchStart = end;
    return written;
}

QString BlockCopy::errorString() const
{
    return qt_error_string(m_error);
}

qint64 BlockCopy::step(qint64 length)
{
    if (m_inKernel) {
        const ssize_t copied = ::copy_file_range(m_source, nullptr, m_target, nullptr, size_t(length), 0);
        if (copied >= 0)
            return copied;
        // Not between these files (other file systems, special files): nothing was copied by this
        // call, and both offsets stand where the buffered copy goes on from.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
            return -1;
        m_inKernel = false;
        m_buffer.resize(m_blockSize);
    }
    const ssize_t read = ::read(m_source, m_buffer.data(), size_t(std::min<qint64>(length, m_buffer.size())));
    if (read <= 0)
        return read;
    return writeAll(m_buffer.constData(), read) ? read : -1;
}

bool BlockCopy::writeAll(const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t written = ::write(m_target, data, size_t(length));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

} // namespace qv
