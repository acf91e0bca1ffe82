/*
 * Publishes a change number through a 4096-byte file that the server and its clients map as shared
 * memory. create makes the file, locks the mutex in it and writes the magic last; publish stores
 * new numbers; close marks the file closed and removes it. A client opens the file read-only and
 * judges from the lock word and the closed mark whether the number still has a live server behind
 * it. Release stores paired with acquire loads carry the values between the processes.
 */
#include "interfaces/ConfigChangeBeacon.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qv {

namespace {

    constexpr quint32 s_magic = 0x51564d31; // "QVM1"
    constexpr size_t s_fileSize = 4096;
    const QString s_prefix = QStringLiteral("qv-config-mirror-");

    QString systemError()
    {
        return QString::fromLocal8Bit(std::strerror(errno));
    }

} // namespace

// The file's layout. The lock word of a robust mutex holds its owner's thread id; when the owner
// ends without letting go, the kernel replaces it with the owner-died bit. Clients only read it.
struct ConfigChangeBeacon::Header
{
    pthread_mutex_t lock;
    alignas(64) quint32 magic;
    quint32 closed;
    quint64 number;
};

namespace {

    int lockWord(const pthread_mutex_t& mutex)
    {
        // glibc keeps the futex word first in the mutex (its public layout in bits/struct_mutex.h).
        return std::atomic_ref<const int>(mutex.__data.__lock).load(std::memory_order_acquire);
    }

    // Zero means unlocked, and the owner-died bit means that the holder ended. A word holding
    // thread id 1234 counts as alive, also with the waiters bit set, since FUTEX_TID_MASK strips
    // that bit.
    bool ownerAlive(const pthread_mutex_t& mutex)
    {
        const int word = lockWord(mutex);
        return (word & FUTEX_TID_MASK) != 0 && (word & FUTEX_OWNER_DIED) == 0;
    }

} // namespace

ConfigChangeBeacon::ConfigChangeBeacon() = default;

ConfigChangeBeacon::~ConfigChangeBeacon()
{
    if (m_owner)
        close();
    unmap();
}

QString ConfigChangeBeacon::folder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

bool ConfigChangeBeacon::create(QString* error)
{
    const QDir dir(folder());
    QDir().mkpath(dir.path());
    // Files of servers that ended without closing theirs.
    for (const QString& name : dir.entryList({ s_prefix + QLatin1Char('*') }, QDir::Files)) {
        ConfigChangeBeacon old;
        // A file that does not have its magic yet fails to open, so one that another server is
        // just making stays.
        if (old.open(dir.filePath(name)) && !old.isServerAlive())
            QFile::remove(dir.filePath(name));
    }
    m_path = dir.filePath(s_prefix + QString::number(::getpid()) + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The lengthened file reads as zeros, so closed starts at 0 and the magic does not match until
    // it is stored below.
    if (fd < 0 || ::ftruncate(fd, s_fileSize) != 0) {
        if (error)
            *error = QStringLiteral("Cannot make %1: %2").arg(m_path, systemError());
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    void* memory = ::mmap(nullptr, s_fileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (memory == MAP_FAILED) {
        if (error)
            *error = QStringLiteral("Cannot map %1: %2").arg(m_path, systemError());
        ::unlink(path.constData());
        return false;
    }
    static_assert(sizeof(Header) <= s_fileSize);
    m_header = static_cast<Header*>(memory);
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&m_header->lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    // The lock belongs to the calling thread, not to the process: that thread must live as long as
    // the beacon is published and must be the one that calls close.
    pthread_mutex_lock(&m_header->lock);
    std::atomic_ref<quint64>(m_header->number).store(1, std::memory_order_release);
    // Stored last, so that a client that sees the magic also sees the first number and the held
    // lock.
    std::atomic_ref<quint32>(m_header->magic).store(s_magic, std::memory_order_release);
    m_owner = true;
    return true;
}

bool ConfigChangeBeacon::open(const QString& path, QString* error)
{
    unmap();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(path, systemError());
        return false;
    }
    void* memory = ::mmap(nullptr, s_fileSize, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (memory == MAP_FAILED) {
        if (error)
            *error = QStringLiteral("Cannot map %1: %2").arg(path, systemError());
        return false;
    }
    m_header = static_cast<Header*>(memory);
    m_path = path;
    if (std::atomic_ref<const quint32>(m_header->magic).load(std::memory_order_acquire) != s_magic) {
        if (error)
            *error = QStringLiteral("%1 is no change number file").arg(path);
        unmap();
        return false;
    }
    return true;
}

// Needs an open beacon: unlike isServerAlive, this does not check the header for null.
quint64 ConfigChangeBeacon::number() const
{
    return std::atomic_ref<const quint64>(m_header->number).load(std::memory_order_acquire);
}

bool ConfigChangeBeacon::isServerAlive() const
{
    return m_header && ownerAlive(m_header->lock)
        && std::atomic_ref<const quint32>(m_header->closed).load(std::memory_order_acquire) == 0;
}

// Does nothing in a client or after close; a client's mapping is read-only, and a store into it
// would end the process.
void ConfigChangeBeacon::publish(quint64 number)
{
    if (m_owner)
        std::atomic_ref<quint64>(m_header->number).store(number, std::memory_order_release);
}

void ConfigChangeBeacon::close()
{
    if (!m_owner)
        return;
    m_owner = false;
    // Clients that still map the file keep its memory after the unlink, so the mark reaches them
    // there.
    std::atomic_ref<quint32>(m_header->closed).store(1, std::memory_order_release);
    pthread_mutex_unlock(&m_header->lock);
    ::unlink(QFile::encodeName(m_path).constData());
    unmap();
}

void ConfigChangeBeacon::unmap()
{
    if (m_header)
        ::munmap(m_header, s_fileSize);
    m_header = nullptr;
}

} // namespace qv
