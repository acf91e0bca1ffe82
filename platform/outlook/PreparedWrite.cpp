/*
 * Prepares one SQL statement on the store's own SQLite connection and lets a caller run it
 * repeatedly with new values. The constructor fetches the raw handle and compiles the SQL. Each
 * run() then checks the value count, binds by position, steps once, reads the outcome and resets
 * the statement for the next run. Failures end up in the error code and text.
 */
#include "platform/outlook/PreparedWrite.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTime>

#include <sqlite3.h>

namespace qv::outlook {

namespace {
    // The connection's own SQLite handle, or null when the driver is not SQLite's.
    sqlite3* handleOf(const QSqlDatabase& database)
    {
        const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
        // The variant holds the pointer itself, so constData() is the address of a sqlite3*. The
        // type name has to match before the cast, as another driver's handle would be read as the
        // wrong type.
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return nullptr;
        return *static_cast<sqlite3* const*>(handle.constData());
    }

    // Whether the SQL module would bind the value as NULL.
    bool bindsNull(const QVariant& value)
    {
        // In Qt 6 QVariant::isNull() does not ask the contained value, so a null QString in a
        // variant would count as non-null. These types are therefore asked directly.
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
        // SQLite wants the length in bytes, not characters: "abc" is 3 UTF-16 units, so 6 bytes.
        return sqlite3_bind_text16(statement, position, text.constData(), int(text.size() * sizeof(QChar)), lifetime);
    }
} // namespace

PreparedWrite::PreparedWrite(const QSqlDatabase& database, const QString& sql)
    : m_connection(handleOf(database))
{
    if (!m_connection) {
        m_errorText = QStringLiteral("The store's connection is not an SQLite one");
        return;
    }
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_connection, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK) {
        // The message is read before any further call on the connection can replace it. The null
        // statement is what makes ok() false.
        noteFailure();
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

PreparedWrite::~PreparedWrite()
{
    // Finalized before the connection closes: an unfinalized statement would keep it open.
    sqlite3_finalize(m_statement);
}

bool PreparedWrite::run(const QVariantList& values, Outcome& outcome)
{
    bool bound = values.size() == sqlite3_bind_parameter_count(m_statement);
    if (!bound) {
        // SQLite has not seen this error, so the code and text are set by hand.
        m_errorCode = SQLITE_RANGE;
        m_errorText = QStringLiteral("Parameter count mismatch");
    }
    for (int i = 0; bound && i < values.size(); ++i)
        bound = bind(i + 1, values.at(i));
    // SQLITE_MISUSE only fills the result when nothing was stepped; the error already noted by the
    // count check or bind() is kept.
    const int result = bound ? sqlite3_step(m_statement) : SQLITE_MISUSE;
    const bool ran = bound && (result == SQLITE_DONE || result == SQLITE_ROW);
    if (ran) {
        // Both values belong to the connection, not the statement, so they are read before another
        // write can change them. A run that inserts nothing leaves the id of an earlier insert
        // here.
        outcome.lastInsertId = sqlite3_last_insert_rowid(m_connection);
        outcome.affected = sqlite3_changes(m_connection);
    } else if (bound) {
        noteFailure();
    }
    // The bound texts are the caller's: nothing keeps them past the run.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return ran;
}

bool PreparedWrite::bind(int position, const QVariant& value)
{
    int result = SQLITE_OK;
    if (bindsNull(value)) {
        result = sqlite3_bind_null(m_statement, position);
    } else {
        switch (value.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray* bytes = static_cast<const QByteArray*>(value.constData());
            // SQLITE_STATIC makes no copy: the bytes must stay in the caller's list until run()
            // clears the bindings.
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
            // An unsigned int needs the 64-bit call: 3000000000 does not fit a signed 32-bit
            // integer.
            result = sqlite3_bind_int64(m_statement, position, value.toLongLong());
            break;
        case QMetaType::QDateTime:
            // The formatted text is a temporary that dies with this line, so SQLite must take its
            // own copy (SQLITE_TRANSIENT).
            result = bindText(m_statement, position, value.toDateTime().toString(Qt::ISODateWithMs), SQLITE_TRANSIENT);
            break;
        case QMetaType::QTime:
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

void PreparedWrite::noteFailure()
{
    m_errorCode = sqlite3_extended_errcode(m_connection);
    m_errorText = QString::fromUtf8(sqlite3_errmsg(m_connection));
}

} // namespace qv::outlook
