#include "config/ConfigFileOwner.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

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
    // Who holds it, for a server that waits; the lock holds whether or not this is written.
    const QByteArray who = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(m_fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(m_fd, who.constData(), size_t(who.size()), 0);
    }
    return true;
}

QString ConfigFileOwner::holder() const
{
    QFile file(m_lockPath);
    bool number = false;
    const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readLine(32).trimmed().toLongLong(&number) : 0;
    return number && pid > 0 ? QStringLiteral("process %1").arg(pid) : QStringLiteral("another process");
}

} // namespace qv
