#include "engine/core/BlockCopy.h"

#include <cerrno>
#include <unistd.h>

namespace qv {

BlockCopy::BlockCopy(int sourceFd, int targetFd, qint64 blockSize)
    : m_source(sourceFd)
    , m_target(targetFd)
    , m_blockSize(blockSize)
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
    if (m_unsynced < syncBytes)
        return true;
    m_unsynced = 0;
    // A target that cannot be synced (EINVAL) is left to the commit, as QSaveFile does.
    return ::fdatasync(m_target) == 0 || errno == EINVAL;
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
