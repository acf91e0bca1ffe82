#include "platform/outlook/StoreFileHandle.h"

#include "platform/outlook/FileIdentity.h"
#include "platform/outlook/OutlookLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGlobalStatic>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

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

    // How many looks at least see a lock before the file counts as held: on a loaded machine this
    // process may look only now and then, and meet a new commit at each look.
    constexpr int s_heldForLooks = 20;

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
    File(QString path, FileIdentity identity, int descriptor)
        : path(std::move(path))
        , identity(identity)
        , descriptor(descriptor)
    {
    }
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    QString path;
    FileIdentity identity;
    int descriptor;
    // Further descriptors of this file, opened when it took the place of another at its path: they
    // close with this one, never before, since closing one would drop the locks held on the file.
    std::vector<int> spare;
};

namespace {
    // The shared descriptors by the file they lead to: a file that another one replaced at its path
    // keeps its own for as long as a connection that opened it uses it, while the path leads to the
    // new file.
    using FileKey = std::pair<quint64, quint64>;
    using OpenFiles = std::map<FileKey, std::weak_ptr<StoreFileHandle::File>>;
    Q_GLOBAL_STATIC(OpenFiles, s_openFiles)

    FileKey keyOf(const FileIdentity& identity)
    {
        return { identity.device(), identity.inode() };
    }

    std::shared_ptr<StoreFileHandle::File> heldFile(const FileIdentity& identity)
    {
        const auto found = s_openFiles->find(keyOf(identity));
        if (found == s_openFiles->end())
            return nullptr;
        std::shared_ptr<StoreFileHandle::File> held = found->second.lock();
        return held && held->identity == identity ? held : nullptr;
    }
} // namespace

StoreFileHandle::File::~File()
{
    if (!s_openFiles.isDestroyed()) {
        const auto found = s_openFiles->find(keyOf(identity));
        if (found != s_openFiles->end() && found->second.expired())
            s_openFiles->erase(found);
    }
    for (const int other : spare)
        ::close(other);
    ::close(descriptor);
}

StoreFileHandle::StoreFileHandle(std::shared_ptr<File> file)
    : m_file(std::move(file))
{
}

StoreFileHandle StoreFileHandle::open(const QString& path)
{
    // One descriptor per file, whatever the spelling of its path, and always of the file that is at
    // the path now.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return StoreFileHandle(nullptr);
    const std::optional<FileIdentity> atPath = FileIdentity::of(canonical);
    if (!atPath)
        return StoreFileHandle(nullptr);
    if (std::shared_ptr<File> held = heldFile(*atPath))
        return StoreFileHandle(std::move(held));
    const int descriptor = ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return StoreFileHandle(nullptr);
    // The file may have been replaced again between the look and the open: the descriptor says
    // which file it is. One of a file held already is kept with that file's, not closed.
    const std::optional<FileIdentity> opened = FileIdentity::ofDescriptor(descriptor);
    if (!opened) {
        ::close(descriptor);
        return StoreFileHandle(nullptr);
    }
    if (std::shared_ptr<File> held = heldFile(*opened)) {
        held->spare.push_back(descriptor);
        return StoreFileHandle(std::move(held));
    }
    auto file = std::make_shared<File>(canonical, *opened, descriptor);
    (*s_openFiles)[keyOf(*opened)] = file;
    return StoreFileHandle(std::move(file));
}

int StoreFileHandle::descriptor() const
{
    return m_file ? m_file->descriptor : -1;
}

bool StoreFileHandle::isFileAt(const QString& path) const
{
    const std::optional<FileIdentity> atPath = FileIdentity::of(path);
    return m_file && atPath && *atPath == m_file->identity;
}

bool StoreFileHandle::lockedElsewhere() const
{
    return m_file && conflicts(m_file->descriptor, F_WRLCK, s_pendingByte, s_lockBytes);
}

bool StoreFileHandle::lockedElsewhereAWhile(int heldForMs) const
{
    QElapsedTimer held;
    held.start();
    for (int looks = 1; lockedElsewhere(); ++looks) {
        if (looks >= s_heldForLooks && held.hasExpired(heldForMs))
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

bool StoreFileHandle::writtenElsewhere() const
{
    return m_file && conflicts(m_file->descriptor, F_WRLCK, s_pendingByte + 1, 1);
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
        qCWarning(lcOutlook) << "pending lock not let go on" << m_file->path;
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
