#pragma once

#include <QString>

#include <optional>

namespace qv::outlook {

// Which file a path or a descriptor leads to, whatever the spelling of the path (symbolic links,
// "." pieces, hard links): its device and inode, and the moment the file was made where the file
// system keeps it, so that a file made later under an inode number freed meanwhile is another one.
class FileIdentity
{
public:
    // The file at the path (links followed); none when nothing can be looked at there.
    static std::optional<FileIdentity> of(const QString& path);
    // The file behind an open descriptor; none on failure.
    static std::optional<FileIdentity> ofDescriptor(int descriptor);
    // One written by text(); none for any other text (an empty one, a record of an earlier version).
    static std::optional<FileIdentity> fromText(const QString& text);
    // Whether the two paths lead to one file: both exist and have one identity.
    static bool sameFile(const QString& first, const QString& second);

    // "<device>:<inode>:<birth in ns>", the birth 0 where the file system keeps none.
    QString text() const;

    // The same file. A birth time that either side lacks is not compared.
    bool operator==(const FileIdentity& other) const;

    quint64 device() const { return m_device; }
    quint64 inode() const { return m_inode; }

private:
    FileIdentity(quint64 device, quint64 inode, qint64 birthNs);
    static std::optional<FileIdentity> fromStatx(int directory, const char* path, int flags);

    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_birthNs = 0;
};

} // namespace qv::outlook
