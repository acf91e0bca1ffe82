#include "config/ConfigFileOwner.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

namespace {

    // The lock file's size: its process, then what its last save waits for, padded with line ends.
    constexpr qsizetype s_stateBytes = 1024;

    QList<QByteArray> stateLines(const QString& lockPath)
    {
        QFile file(lockPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.read(s_stateBytes).split('\n');
    }

} // namespace

ConfigFileOwner::ConfigFileOwner(const QString& configPath)
    : m_lockPath(configPath + QStringLiteral(".lock"))
{
}

ConfigFileOwner::~ConfigFileOwner()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ConfigFileOwner::tryTake()
{
    if (m_held)
        return true;
    if (m_fd < 0) {
        // Close-on-exec: a child (a message box's process) must not keep the lock after the server.
        m_fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_failure = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_failure.clear();
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    m_held = true;
    writeState({});
    // Its size from now on, so that a later note writes over bytes the file has.
    [[maybe_unused]] const int sized = ::ftruncate(m_fd, s_stateBytes);
    return true;
}

void ConfigFileOwner::noteSaveWaits(const QString& failure)
{
    if (m_held)
        writeState(failure);
}

void ConfigFileOwner::writeState(const QString& saveWaits)
{
    // Who holds it, for a server that waits; the lock holds whether or not this is written.
    QByteArray state = QByteArray::number(qint64(::getpid())) + '\n';
    state += saveWaits.simplified().toUtf8().left(s_stateBytes - state.size() - 1) + '\n';
    state = state.leftJustified(s_stateBytes, '\n');
    [[maybe_unused]] const ssize_t written = ::pwrite(m_fd, state.constData(), size_t(state.size()), 0);
}

QString ConfigFileOwner::holderSaveWaits() const
{
    return QString::fromUtf8(stateLines(m_lockPath).value(1)).trimmed();
}

QString ConfigFileOwner::holder() const
{
    bool number = false;
    const qint64 pid = stateLines(m_lockPath).value(0).trimmed().toLongLong(&number);
    return number && pid > 0 ? QStringLiteral("process %1").arg(pid) : QStringLiteral("another process");
}

} // namespace qv
