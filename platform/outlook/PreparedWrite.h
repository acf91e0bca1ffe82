#pragma once

#include <QString>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

class QSqlDatabase;

namespace qv::outlook {

// A write statement prepared once on a store's connection and run again and again, its values
// bound straight through SQLite: a filing run writes a few statements per item, and binding them
// through the SQL module costs more per value than SQLite's own step for most rows. Values bind as
// the SQL module binds them (a null text, byte array or date as NULL, a date as ISO text).
class PreparedWrite
{
public:
    // What a run did: the row id of the last insert on the connection and the rows changed.
    struct Outcome
    {
        qint64 lastInsertId = 0;
        int affected = 0;
    };

    // Prepares the statement; ok() tells whether it could be, errorCode() and errorText() why not.
    PreparedWrite(const QSqlDatabase& database, const QString& sql);
    ~PreparedWrite();
    PreparedWrite(const PreparedWrite&) = delete;
    PreparedWrite& operator=(const PreparedWrite&) = delete;

    bool ok() const { return m_statement != nullptr; }
    // Binds the values and runs the statement once; false on a failure (errorCode(), errorText()).
    bool run(const QVariantList& values, Outcome& outcome);
    // SQLite's (extended) result code and message of the last failure.
    int errorCode() const { return m_errorCode; }
    QString errorText() const { return m_errorText; }

private:
    bool bind(int position, const QVariant& value);
    void noteFailure();

    sqlite3* m_connection = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    int m_errorCode = 0;
    QString m_errorText;
};

} // namespace qv::outlook
