/*
 * Launches the helper program on a store file and, from the test's own process, examines such
 * files through short-lived read-only SQLite connections. Each check opens and closes its own
 * connection, so nothing is kept between calls.
 */
#include "tests/support/OtherStoreProgram.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

namespace qv::test {

OtherStoreProgram::OtherStoreProgram(
    const QString& mode, const QString& file, const QStringList& more, int readyWithinMs)
    : ClientProcess(path(), QStringList { mode, file } + more, readyWithinMs)
{
}

QString OtherStoreProgram::path()
{
    return QStringLiteral(QV_OTHER_STORE_PROGRAM);
}

OtherStoreProgram::CopyCheck OtherStoreProgram::checkCopy(const QString& file)
{
    CopyCheck check;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite normally hands out a handle even when opening fails; it carries the message and
        // still has to be closed.
        check.integrity = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return check;
    }
    const auto firstRow = [db](const char* sql) {
        QStringList values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
        } else {
            // A failure, or a query without rows, yields a single value: the message.
            values << QString::fromUtf8(sqlite3_errmsg(db));
        }
        // An unfinalized statement would keep sqlite3_close() from closing the connection.
        sqlite3_finalize(statement);
        return values;
    };
    check.integrity = firstRow("PRAGMA integrity_check").join(u'\n');
    const QStringList newest
        = firstRow("SELECT (SELECT subject FROM items ORDER BY id DESC LIMIT 1), (SELECT max(n) FROM other_commits)");
    // Subject "commit 7" with a highest n of 7 matches; "commit 7" with 8 does not. A failed query
    // gives one value, so the size test rejects it.
    check.oneCommit = newest.size() == 2 && newest.at(0) == QStringLiteral("commit ") + newest.at(1);
    sqlite3_close(db);
    return check;
}

qint64 OtherStoreProgram::newestCommit(const QString& file)
{
    sqlite3* db = nullptr;
    qint64 newest = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // A commit of the program holds the file for a moment.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* query = nullptr;
        // An empty table still yields a row, whose NULL maximum reads as 0.
        if (sqlite3_prepare_v2(db, "SELECT max(n) FROM other_commits", -1, &query, nullptr) == SQLITE_OK
            && sqlite3_step(query) == SQLITE_ROW)
            newest = sqlite3_column_int64(query, 0);
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return newest;
}

quint64 OtherStoreProgram::fileAt(const QString& path)
{
    struct stat status
    {
    };
    // Commits written in place keep the inode, while a file renamed over the path brings its own.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? quint64(status.st_ino) : 0;
}

} // namespace qv::test
