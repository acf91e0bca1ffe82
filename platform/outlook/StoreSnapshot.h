#pragma once

#include "platform/outlook/StoreFileHandle.h"

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace qv::outlook {

// A store file held as of one commit, for copying its bytes as they stand: a connection of its own
// holds SQLite's shared lock on the file from a successful take() until the snapshot ends, so that
// no connection, of this process or another, commits to the file meanwhile (a writer waits, or
// fails busy past its own time-out). A transaction that a killed writer left unfinished in the file
// is rolled back first, as by every opener of the file. The file's bytes are read through the
// process's shared descriptor (StoreFileHandle), which outlives the lock.
class StoreSnapshot
{
public:
    enum class Taken { Yes, Busy, Failed };

    explicit StoreSnapshot(const QString& path);
    ~StoreSnapshot();
    StoreSnapshot(const StoreSnapshot&) = delete;
    StoreSnapshot& operator=(const StoreSnapshot&) = delete;

    // One attempt to hold the file, without waiting: Busy while another connection commits to it or
    // holds it for writing past its page cache; Failed when it cannot be read as a database
    // (errorText() says why).
    Taken take();
    bool isTaken() const { return m_taken; }
    // Lets the file go: writers may commit again.
    void end();

    const StoreFileHandle& file() const { return m_file; }
    // The file's header and size as held.
    QByteArray header() const { return m_header; }
    qint64 size() const { return m_size; }
    // Whether the file still stands as it was held: the same header, change counter included, and
    // the same size. False once a commit has reached the file.
    bool unchanged() const;
    QString errorText() const { return m_errorText; }

private:
    Taken fail(const QString& text);

    QString m_path;
    // Declared first, so that the descriptor goes after the connection and its lock.
    StoreFileHandle m_file;
    sqlite3* m_connection = nullptr;
    bool m_taken = false;
    QByteArray m_header;
    qint64 m_size = -1;
    QString m_errorText;
};

} // namespace qv::outlook
