#pragma once

#include <QtGlobal>

class QFile;

namespace qv {

// Which file a path led to when it was opened: another spelling of its path, a link to it or
// another hard link is the same file; one made anew under the same name is another.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    // None (both 0) when it cannot be told.
    bool isKnown() const { return inode != 0; }
    bool operator==(const FileIdentity&) const = default;

    // The identity of an open file; none when it is not open or cannot be told.
    static FileIdentity of(const QFile& file);
};

} // namespace qv
