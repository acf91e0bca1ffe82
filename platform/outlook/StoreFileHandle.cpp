#include "platform/outlook/StoreFileHandle.h"

#include "platform/outlook/OutlookLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGlobalStatic>
#include <QHash>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::outlook {

namespace {

    // SQLite's lock bytes in a database file (its unix file locking): the pending byte, the
    // reserved byte after it, then the range whose read locks are the readers' shared locks and
    // whose write lock is the exclusive one.
    constexpr off_t s_pendingByte = 0x40000000;
    constexpr off_t s_sharedFirst = s_pendingByte + 2;
    constexpr off_t s_sharedSize = 510;
    constexpr off_t s_lockBytes = 2 + s_sharedSize;

    // How long a lock must stay before the file counts as held: several commits in a row of a busy
    // writer, each of which holds the file for a moment only.
    constexpr int s_heldForMs = 100;

    constexpr char s_sqliteMagic[] = "SQLite format 3";

    // Whether another process holds a lock that a lock of the given type over the range would meet.
    bool conflicts(int descriptor, short type, off_t start, off_t length)
    {
        struct flock probe
        {
        };
        probe.l_type = type;
        probe.l_whence = SEEK_SET;
        probe.l_start = start;
        probe.l_len = length;
        if (::fcntl(descriptor, F_GETLK, &probe) != 0)
            return false;
        return probe.l_type != F_UNLCK;
    }

} // namespace

struct StoreFileHandle::File
{
    File(QString key, int descriptor)
        : key(std::move(key))
        , descriptor(descriptor)
    {
    }
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    QString key;
    int descriptor;
};

namespace {
    using OpenFiles = QHash<QString, std::weak_ptr<StoreFileHandle::File>>;
    Q_GLOBAL_STATIC(OpenFiles, s_openFiles)
} // namespace

StoreFileHandle::File::~File()
{
    if (!s_openFiles.isDestroyed()) {
        const auto found = s_openFiles->constFind(key);
        if (found != s_openFiles->constEnd() && found->expired())
            s_openFiles->erase(found);
    }
    ::close(descriptor);
}

StoreFileHandle::StoreFileHandle(std::shared_ptr<File> file)
    : m_file(std::move(file))
{
}

StoreFileHandle StoreFileHandle::open(const QString& path)
{
    // One descriptor per file, whatever the spelling of its path.
    const QString key = QFileInfo(path).canonicalFilePath();
    if (key.isEmpty())
        return StoreFileHandle(nullptr);
    if (std::shared_ptr<File> held = s_openFiles->value(key).lock())
        return StoreFileHandle(std::move(held));
    const int descriptor = ::open(QFile::encodeName(key).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return StoreFileHandle(nullptr);
    auto file = std::make_shared<File>(key, descriptor);
    s_openFiles->insert(key, file);
    return StoreFileHandle(std::move(file));
}

int StoreFileHandle::descriptor() const
{
    return m_file ? m_file->descriptor : -1;
}

bool StoreFileHandle::lockedElsewhere() const
{
    return m_file && conflicts(m_file->descriptor, F_WRLCK, s_pendingByte, s_lockBytes);
}

bool StoreFileHandle::lockedElsewhereAWhile() const
{
    QElapsedTimer held;
    held.start();
    while (lockedElsewhere()) {
        if (held.hasExpired(s_heldForMs))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool StoreFileHandle::writerWaiting() const
{
    return m_file && conflicts(m_file->descriptor, F_RDLCK, s_pendingByte, 1);
}

bool StoreFileHandle::readElsewhere() const
{
    return m_file && conflicts(m_file->descriptor, F_WRLCK, s_sharedFirst, s_sharedSize);
}

void StoreFileHandle::letPendingLockGo() const
{
    if (!m_file)
        return;
    struct flock pending
    {
    };
    pending.l_type = F_UNLCK;
    pending.l_whence = SEEK_SET;
    pending.l_start = s_pendingByte;
    pending.l_len = 1;
    if (::fcntl(m_file->descriptor, F_SETLK, &pending) != 0)
        qCWarning(lcOutlook) << "pending lock not let go on" << m_file->key;
}

QByteArray StoreFileHandle::header() const
{
    if (!m_file)
        return {};
    QByteArray bytes(headerSize, Qt::Uninitialized);
    const ssize_t read = ::pread(m_file->descriptor, bytes.data(), size_t(bytes.size()), 0);
    if (read < 0)
        return {};
    bytes.truncate(read);
    return bytes;
}

qint64 StoreFileHandle::size() const
{
    struct stat status
    {
    };
    if (!m_file || ::fstat(m_file->descriptor, &status) != 0)
        return -1;
    return qint64(status.st_size);
}

bool StoreFileHandle::isDatabase(const QByteArray& header)
{
    return header.size() >= headerSize && header.startsWith(QByteArray(s_sqliteMagic, sizeof s_sqliteMagic));
}

bool StoreFileHandle::usesWriteAheadLog(const QByteArray& header)
{
    // The file format's read and write versions: 2 for a write-ahead log.
    return isDatabase(header) && (header.at(18) == 2 || header.at(19) == 2);
}

std::optional<quint32> StoreFileHandle::changeCounter(const QByteArray& header)
{
    if (!isDatabase(header))
        return std::nullopt;
    const auto byte = [&header](int at) { return quint32(quint8(header.at(at))); };
    return (byte(24) << 24) | (byte(25) << 16) | (byte(26) << 8) | byte(27);
}

bool StoreFileHandle::sizeAgrees(const QByteArray& header, qint64 size)
{
    if (!isDatabase(header))
        return false;
    const auto number = [&header](int at, int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(header.at(at + i));
        return value;
    };
    // The page count is valid while the change counter it was written with is the file's.
    if (number(92, 4) != number(24, 4))
        return true;
    const quint32 pageSize = number(16, 2) == 1 ? 65536 : number(16, 2);
    return qint64(pageSize) * number(28, 4) == size;
}

std::optional<quint32> StoreFileHandle::changeCounterOf(const QString& path)
{
    return changeCounter(open(path).header());
}

} // namespace qv::outlook
