#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

class QSqlDatabase;

namespace qv::outlook {

// A statement prepared once on a store's connection and run again and again, its values bound and
// its rows read straight through SQLite: a filing run reads and writes a few statements per item,
// and going through the SQL module's cached results costs more per value than SQLite's own step
// for most rows. Values bind as the SQL module binds them (a null text, byte array or date as
// NULL, a date as ISO text), and read as it gives them (an integer as qlonglong, a real as double,
// a text as QString, a blob as QByteArray, NULL as a null QString).
class PreparedStatement
{
public:
    // What a write did: the row id of the last insert on the connection and the rows changed.
    struct Outcome
    {
        qint64 lastInsertId = 0;
        int affected = 0;
    };

    // Prepares the statement; ok() tells whether it could be, errorCode() and errorText() why not.
    PreparedStatement(const QSqlDatabase& database, const QString& sql);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    // The connection's own SQLite handle, or null when the driver is not SQLite's.
    static sqlite3* handleOf(const QSqlDatabase& database);

    bool ok() const { return m_statement != nullptr; }
    // Binds the values and runs a write once; false on a failure (errorCode(), errorText()).
    bool run(const QVariantList& values, Outcome& outcome);

    // Binds the values and steps a read to its first row; false on a failure. The rows are then
    // read with next() and value() until finish().
    bool start(const QVariantList& values);
    // Moves to the next row: the first after start(), then each following one. False at the end
    // and on a failure (failed() tells which).
    bool next();
    bool failed() const { return m_failed; }
    // The column of the row next() moved to; an invalid value past the last column.
    QVariant value(int column) const;
    // The same, but a blob read as the text of its UTF-8 bytes (without a copy of the bytes first).
    QVariant utf8Value(int column) const;
    // Ends the read (its locks let go) and drops the bound values.
    void finish();
    // Frees the statement before its connection closes; ok() is false from then on.
    void finalize();

    // SQLite's (extended) result code and message of the last failure.
    int errorCode() const { return m_errorCode; }
    QString errorText() const { return m_errorText; }

private:
    bool bindAll(const QVariantList& values);
    bool bind(int position, const QVariant& value);
    void noteFailure();

    sqlite3* m_connection = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    // After start(): whether the first row is there and not yet handed out by next().
    bool m_firstPending = false;
    bool m_hasRow = false;
    bool m_failed = false;
    int m_errorCode = 0;
    QString m_errorText;
};

} // namespace qv::outlook
