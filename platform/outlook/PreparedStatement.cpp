/*
 * Runs one SQLite statement many times directly through the C interface, on the connection that a
 * QSqlDatabase has opened. run() binds, steps once and resets, for statements whose rows do not
 * matter; start(), next() and value() walk through a result, and finish() ends it. Texts and byte
 * arrays are bound without a copy, so the values given to start() must stay alive and unchanged
 * until finish() or finalize(). Failures are kept in the error members and reported by return
 * value.
 */
#include "platform/outlook/PreparedStatement.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTime>

#include <sqlite3.h>

namespace qv::outlook {

namespace {
    // Whether the SQL module would bind the value as NULL.
    bool bindsNull(const QVariant& value)
    {
        // In Qt 6 QVariant::isNull() does not ask the contained object, so these types are asked
        // directly. A null QString is bound as NULL, an empty one that is not null as ''.
        switch (value.typeId()) {
        case QMetaType::QString:
            return static_cast<const QString*>(value.constData())->isNull();
        case QMetaType::QByteArray:
            return static_cast<const QByteArray*>(value.constData())->isNull();
        case QMetaType::QDateTime:
            return static_cast<const QDateTime*>(value.constData())->isNull();
        case QMetaType::QTime:
            return static_cast<const QTime*>(value.constData())->isNull();
        default:
            return value.isNull();
        }
    }

    int bindText(sqlite3_stmt* statement, int position, const QString& text, void (*lifetime)(void*))
    {
        // SQLite wants the length in bytes: "abc" has 3 UTF-16 units and passes 6.
        return sqlite3_bind_text16(statement, position, text.constData(), int(text.size() * sizeof(QChar)), lifetime);
    }
} // namespace

sqlite3* PreparedStatement::handleOf(const QSqlDatabase& database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    // The type name is compared before the cast, since another driver's handle would be a pointer
    // of a different kind.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

PreparedStatement::PreparedStatement(const QSqlDatabase& database, const QString& sql)
    : m_connection(handleOf(database))
{
    if (!m_connection) {
        m_errorText = QStringLiteral("The store's connection is not an SQLite one");
        return;
    }
    const QByteArray text = sql.toUtf8();
    // With no tail pointer, only the first statement of the text is compiled and the rest is
    // ignored.
    if (sqlite3_prepare_v2(m_connection, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK) {
        noteFailure();
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

PreparedStatement::~PreparedStatement()
{
    // Finalized before the connection closes: an unfinalized statement would keep it open.
    sqlite3_finalize(m_statement);
}

bool PreparedStatement::run(const QVariantList& values, Outcome& outcome)
{
    const bool bound = bindAll(values);
    // The misuse code only fills the result when binding failed; bindAll() has recorded the real
    // reason by then, and noteFailure() is not called over it.
    const int result = bound ? sqlite3_step(m_statement) : SQLITE_MISUSE;
    const bool ran = bound && (result == SQLITE_DONE || result == SQLITE_ROW);
    if (ran) {
        // SQLite keeps this number per connection, so after an UPDATE it is still the row of an
        // earlier INSERT.
        outcome.lastInsertId = sqlite3_last_insert_rowid(m_connection);
        outcome.affected = sqlite3_changes(m_connection);
    } else if (bound) {
        noteFailure();
    }
    finish();
    return ran;
}

bool PreparedStatement::start(const QVariantList& values)
{
    // SQLite refuses to bind to a statement that is in the middle of its rows, so an earlier walk
    // is ended first.
    sqlite3_reset(m_statement);
    m_failed = false;
    m_hasRow = false;
    m_firstPending = false;
    if (!bindAll(values)) {
        m_failed = true;
        return false;
    }
    const int result = sqlite3_step(m_statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        noteFailure();
        m_failed = true;
        finish();
        return false;
    }
    // The first step is taken here so that start() can report its failure; the row waits until
    // next() hands it out.
    m_hasRow = result == SQLITE_ROW;
    m_firstPending = true;
    return true;
}

bool PreparedStatement::next()
{
    // With two rows, start() steps to the first, this call returns it without a step, the second
    // call steps to the other row and the third returns false.
    if (m_firstPending) {
        m_firstPending = false;
        return m_hasRow;
    }
    // Another step after the end would make SQLite run the statement again from its first row.
    if (!m_hasRow)
        return false;
    const int result = sqlite3_step(m_statement);
    m_hasRow = result == SQLITE_ROW;
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        noteFailure();
        // next() returns false both at the end and on a failure; m_failed tells them apart.
        m_failed = true;
    }
    return m_hasRow;
}

QVariant PreparedStatement::value(int column) const
{
    // Until next() has handed out the first row there is nothing to read, and the result is an
    // invalid QVariant, unlike the null QString of an SQL NULL.
    if (!m_hasRow || m_firstPending || column < 0 || column >= sqlite3_data_count(m_statement))
        return {};
    // The type is asked before the value is fetched, because a conversion by SQLite leaves it
    // undefined.
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
        // QByteArray copies the bytes, as SQLite's pointer is valid only until the next step or
        // reset.
        return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
    }
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
    }
    }
}

QVariant PreparedStatement::utf8Value(int column) const
{
    // Only a BLOB is decoded here; a wrong position or another type goes to value(), which repeats
    // the checks.
    if (!m_hasRow || m_firstPending || column < 0 || column >= sqlite3_data_count(m_statement)
        || sqlite3_column_type(m_statement, column) != SQLITE_BLOB)
        return value(column);
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QString::fromUtf8(QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column)));
}

void PreparedStatement::finish()
{
    if (!m_statement)
        return;
    // The bound texts are the caller's: nothing keeps them past the run.
    sqlite3_reset(m_statement);
    // A reset alone keeps the bindings, which would still point into the caller's values.
    sqlite3_clear_bindings(m_statement);
    m_hasRow = false;
    m_firstPending = false;
}

void PreparedStatement::finalize()
{
    sqlite3_finalize(m_statement);
    // Set to null so that the destructor's own finalize call does nothing.
    m_statement = nullptr;
    m_hasRow = false;
    m_firstPending = false;
}

bool PreparedStatement::bindAll(const QVariantList& values)
{
    // SQLite reads an unbound parameter as NULL without an error, so a wrong count is caught here
    // and its error is set by hand.
    if (values.size() != sqlite3_bind_parameter_count(m_statement)) {
        m_errorCode = SQLITE_RANGE;
        m_errorText = QStringLiteral("Parameter count mismatch");
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        // SQLite counts parameters from 1, the list from 0.
        if (!bind(i + 1, values.at(i)))
            return false;
    }
    return true;
}

bool PreparedStatement::bind(int position, const QVariant& value)
{
    int result = SQLITE_OK;
    if (bindsNull(value)) {
        result = sqlite3_bind_null(m_statement, position);
    } else {
        switch (value.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray* bytes = static_cast<const QByteArray*>(value.constData());
            result = sqlite3_bind_blob(m_statement, position, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
            break;
        }
        case QMetaType::Int:
        case QMetaType::Bool:
            result = sqlite3_bind_int(m_statement, position, value.toInt());
            break;
        case QMetaType::Double:
            result = sqlite3_bind_double(m_statement, position, value.toDouble());
            break;
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // An unsigned 4294967295 keeps its value in 64 bits, where a 32-bit binding would turn
            // it into -1.
            result = sqlite3_bind_int64(m_statement, position, value.toLongLong());
            break;
        case QMetaType::QDateTime:
            result = bindText(m_statement, position, value.toDateTime().toString(Qt::ISODateWithMs), SQLITE_TRANSIENT);
            break;
        case QMetaType::QTime:
            // The text is a temporary, so SQLite has to copy it; five past nine becomes
            // 09:05:00.000.
            result = bindText(m_statement, position, value.toTime().toString(u"hh:mm:ss.zzz"), SQLITE_TRANSIENT);
            break;
        case QMetaType::QString:
            result = bindText(m_statement, position, *static_cast<const QString*>(value.constData()), SQLITE_STATIC);
            break;
        default:
            result = bindText(m_statement, position, value.toString(), SQLITE_TRANSIENT);
            break;
        }
    }
    if (result != SQLITE_OK)
        noteFailure();
    return result == SQLITE_OK;
}

void PreparedStatement::noteFailure()
{
    // Has to run right after the failing call, since a later call on the same connection may
    // replace the code and message.
    m_errorCode = sqlite3_extended_errcode(m_connection);
    m_errorText = QString::fromUtf8(sqlite3_errmsg(m_connection));
}

} // namespace qv::outlook
