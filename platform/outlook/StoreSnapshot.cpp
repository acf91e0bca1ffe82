#include "platform/outlook/StoreSnapshot.h"

#include <QFile>

#include <sqlite3.h>

namespace qv::outlook {

namespace {
    bool isBusy(int code)
    {
        return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
    }
} // namespace

StoreSnapshot::StoreSnapshot(const QString& path)
    : m_path(path)
    , m_file(StoreFileHandle::open(path))
{
}

StoreSnapshot::~StoreSnapshot()
{
    end();
    if (m_connection)
        sqlite3_close_v2(m_connection);
}

StoreSnapshot::Taken StoreSnapshot::fail(const QString& text)
{
    m_errorText = text;
    return Taken::Failed;
}

StoreSnapshot::Taken StoreSnapshot::take()
{
    if (m_taken)
        return Taken::Yes;
    if (!m_file.isValid())
        return fail(QStringLiteral("The store file %1 cannot be read").arg(m_path));
    if (!m_connection) {
        // Writable where the file is, so that a transaction a killed writer left is rolled back.
        const int opened = sqlite3_open_v2(
            QFile::encodeName(m_path).constData(), &m_connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (opened != SQLITE_OK)
            return fail(QStringLiteral("The store file %1 cannot be opened: %2")
                            .arg(m_path, QString::fromUtf8(sqlite3_errstr(opened))));
        sqlite3_busy_timeout(m_connection, 0);
    }
    if (sqlite3_exec(m_connection, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_connection)));
    // The first read takes the shared lock, which the open transaction keeps.
    sqlite3_stmt* read = nullptr;
    int stepped = sqlite3_prepare_v2(m_connection, "SELECT count(*) FROM sqlite_master", -1, &read, nullptr);
    if (stepped == SQLITE_OK)
        stepped = sqlite3_step(read);
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_connection));
    sqlite3_finalize(read);
    if (stepped != SQLITE_ROW) {
        sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
        if (isBusy(stepped))
            return Taken::Busy;
        return fail(QStringLiteral("The store file %1 cannot be read: %2").arg(m_path, message));
    }
    // The connection opened what the path led to then: the file whose bytes are read here, unless
    // another file has taken its place at the path since this snapshot was made.
    if (!m_file.isFileAt(m_path)) {
        sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
        return fail(QStringLiteral("The store file %1 was replaced by another file during its copy").arg(m_path));
    }
    m_taken = true;
    m_header = m_file.header();
    m_size = m_file.size();
    return Taken::Yes;
}

void StoreSnapshot::end()
{
    if (!m_taken)
        return;
    m_taken = false;
    sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool StoreSnapshot::unchanged() const
{
    return m_taken && m_file.size() == m_size && m_file.header() == m_header;
}

} // namespace qv::outlook
