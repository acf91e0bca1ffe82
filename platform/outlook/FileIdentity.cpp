/*
 * Identifies a file by what statx() reports, so that two paths can be compared by the file they
 * reach. of() and ofDescriptor() differ only in how they name the file to fromStatx(); text() and
 * fromText() carry an identity through a text and back.
 */
#include "platform/outlook/FileIdentity.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>

namespace qv::outlook {

FileIdentity::FileIdentity(quint64 device, quint64 inode, qint64 birthNs)
    : m_device(device)
    , m_inode(inode)
    , m_birthNs(birthNs)
{
}

std::optional<FileIdentity> FileIdentity::fromStatx(int directory, const char* path, int flags)
{
    struct statx status
    {
    };
    // The kernel may leave out fields it was asked for, so stx_mask is checked: without an inode
    // there is no identity, without a birth time there still is one.
    if (::statx(directory, path, flags, STATX_INO | STATX_BTIME, &status) != 0 || !(status.stx_mask & STATX_INO))
        return std::nullopt;
    // Major number in the high half: device 8:1 becomes 8 * 2^32 + 1 = 34359738369.
    const quint64 device = (quint64(status.stx_dev_major) << 32) | status.stx_dev_minor;
    // Where the file system keeps no birth time, 0 stands for it.
    const qint64 birthNs
        = (status.stx_mask & STATX_BTIME) ? qint64(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec : 0;
    return FileIdentity(device, status.stx_ino, birthNs);
}

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return fromStatx(AT_FDCWD, QFile::encodeName(path).constData(), 0);
}

std::optional<FileIdentity> FileIdentity::ofDescriptor(int descriptor)
{
    if (descriptor < 0)
        return std::nullopt;
    // An empty path with AT_EMPTY_PATH makes statx() look at the descriptor itself.
    return fromStatx(descriptor, "", AT_EMPTY_PATH);
}

std::optional<FileIdentity> FileIdentity::fromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    bool device = false;
    bool inode = false;
    bool birth = false;
    const FileIdentity identity(
        parts.at(0).toULongLong(&device), parts.at(1).toULongLong(&inode), parts.at(2).toLongLong(&birth));
    if (!device || !inode || !birth)
        return std::nullopt;
    return identity;
}

QString FileIdentity::text() const
{
    return QStringLiteral("%1:%2:%3").arg(m_device).arg(m_inode).arg(m_birthNs);
}

bool FileIdentity::operator==(const FileIdentity& other) const
{
    // Not transitive: birth 0 equals both 100 and 200, which differ from each other, so do not
    // group or hash files by this.
    return m_device == other.m_device && m_inode == other.m_inode
        && (m_birthNs == 0 || other.m_birthNs == 0 || m_birthNs == other.m_birthNs);
}

bool FileIdentity::sameFile(const QString& first, const QString& second)
{
    const std::optional<FileIdentity> one = of(first);
    const std::optional<FileIdentity> other = of(second);
    return one && other && *one == *other;
}

} // namespace qv::outlook
