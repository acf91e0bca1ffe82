/*
 * Identifies an open file by device and inode, read from its descriptor rather than its path.
 */
#include "interfaces/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace qv {

FileIdentity FileIdentity::of(const QFile& file)
{
    struct stat info {};
    if (!file.isOpen() || ::fstat(file.handle(), &info) != 0)
        return {};
    return { quint64(info.st_dev), quint64(info.st_ino) };
}

} // namespace qv
