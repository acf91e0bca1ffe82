#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace qv::outlook {

// A read-only descriptor of a store file, one per file for the whole process, shared by everything
// here that reads the file's bytes or tests its locks. Closing any descriptor of a file drops every
// POSIX lock that the process holds on that file, SQLite's included: so none is opened and closed
// beside SQLite's own, and this one closes only when its last user lets go. A file is told by its
// identity, not its path: once another file has taken its place at the path (renamed over it), a
// new open gives the new file, while the handles of the one replaced keep it for their users.
class StoreFileHandle
{
public:
    // SQLite's header: the first 100 bytes of a database file.
    static constexpr qint64 headerSize = 100;

    // The process's descriptor of the file now at the path, opened when none is; invalid when the
    // file cannot be opened (missing, not readable).
    static StoreFileHandle open(const QString& path);
    // No file.
    StoreFileHandle() = default;

    bool isValid() const { return m_file != nullptr; }
    int descriptor() const;
    // Whether the path leads to this handle's file now; false once another file has taken its place.
    bool isFileAt(const QString& path) const;

    // Whether another process holds one of SQLite's locks on the file at this moment: a read or a
    // write transaction, or a commit under way. This process's own locks do not count.
    bool lockedElsewhere() const;
    // Whether another process holds SQLite's lock on the file for a whole while (that many
    // milliseconds, seen at every one of many looks): one that a commit takes for a moment is let
    // go within it, and the file counts as free.
    bool lockedElsewhereAWhile(int heldForMs) const;
    // Whether another process waits to commit to the file, or is committing (SQLite's pending or
    // exclusive lock): a read held now keeps that writer waiting.
    bool writerWaiting() const;
    // Whether another process reads the file now (SQLite's shared lock): a commit waits for it.
    bool readElsewhere() const;
    // Whether another process holds a write transaction of the file (SQLite's reserved lock, which
    // it keeps up to its commit): a journal beside the file is then that writer's, alive.
    bool writtenElsewhere() const;
    // Lets go of SQLite's pending lock of the file, which this process's commit that met a reader
    // keeps; the locks are the process's, whichever of its descriptors took them.
    void letPendingLockGo() const;

    // The file's first bytes (SQLite's header); shorter for a shorter file, empty on failure.
    QByteArray header() const;
    // The file's size in bytes; -1 on failure.
    qint64 size() const;

    // Whether the header is an SQLite database's.
    static bool isDatabase(const QByteArray& header);
    // Whether the database keeps its commits in a write-ahead log beside the file.
    static bool usesWriteAheadLog(const QByteArray& header);
    // SQLite's file change counter: every commit in rollback-journal mode raises it, so two files
    // of one database with equal counters hold the same commit. None for a header that is no
    // database's.
    static std::optional<quint32> changeCounter(const QByteArray& header);
    // Whether the database's own count of its pages, where its header holds a valid one, agrees
    // with the file's size.
    static bool sizeAgrees(const QByteArray& header, qint64 size);
    // The change counter of the file at the path, read now; none when it cannot be read.
    static std::optional<quint32> changeCounterOf(const QString& path);

    // The open descriptor behind the handles of one file.
    struct File;

private:
    explicit StoreFileHandle(std::shared_ptr<File> file);

    std::shared_ptr<File> m_file;
};

} // namespace qv::outlook
