#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace qv::test {

// Sets the usual umask (022, which lets every user read what is created) for the lifetime of a
// test step, and restores the one before.
class UsualUmask
{
public:
    UsualUmask()
        : m_old(::umask(022))
    {
    }
    ~UsualUmask() { ::umask(m_old); }
    UsualUmask(const UsualUmask&) = delete;
    UsualUmask& operator=(const UsualUmask&) = delete;

private:
    mode_t m_old;
};

// The permission bits that let users other than the owner at a file; -1 when it cannot be read.
inline int othersAccess(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 077);
}

} // namespace qv::test
