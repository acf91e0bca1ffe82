/*
 * Turns one comparison into an SQL condition and the values to bind to it. parse() reads property,
 * operator and value out of a filter text, and the text form of compare() takes them ready made;
 * both hand them to build(), which chooses the condition by the property's kind. The date-time
 * form of compare() writes its own condition, as it also handles a missing date. The values stand
 * in the order of the question marks in the SQL, so the two must change together.
 */
#include "platform/outlook/Filter.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/StoredTime.h"

#include <QLocale>
#include <QRegularExpression>

namespace qv::outlook {

namespace {

    enum class Kind { Date, Text, Boolean, UserProperty };

    struct Field
    {
        const char* name;
        const char* column;
        Kind kind;
    };

    // A name listed here hides a user property of the same name. The column goes into the SQL as
    // it stands, so it must be a column of items.
    const Field kFields[] = {
        { "LastModificationTime", "last_modification_time", Kind::Date },
        { "CreationTime", "creation_time", Kind::Date },
        { "ReceivedTime", "received_time", Kind::Date },
        { "Start", "start_time", Kind::Date },
        { "End", "end_time", Kind::Date },
        { "Subject", "subject", Kind::Text },
        { "Categories", "categories", Kind::Text },
        { "MessageClass", "message_class", Kind::Text },
        { "IsRecurring", "is_recurring", Kind::Boolean },
        { "Complete", "complete", Kind::Boolean },
    };

    // The built-in property of that name (case aside), or nullptr for a user property.
    const Field* builtInField(const QString& name)
    {
        for (const Field& f : kFields) {
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
                return &f;
        }
        return nullptr;
    }

    // The items column of a built-in property, or an empty text for a user property.
    QString columnOf(const Field* field)
    {
        return field ? QStringLiteral("items.") + QLatin1String(field->column) : QString();
    }

    bool isOperator(const QString& op)
    {
        bool known = false;
        for (const char* candidate : { "<>", "<=", ">=", "=", "<", ">" })
            known = known || op == QLatin1String(candidate);
        return known;
    }

    [[noreturn]] void refuse(const QString& text, const QString& why)
    {
        throw Error(QStringLiteral("Malformed filter \"%1\": %2").arg(text, why));
    }

    // Two-digit years follow the usual window: 00-29 are 2000-2029, 30-99 are 1930-1999.
    QDate fixTwoDigitYear(QDate date, const QString& format)
    {
        // Qt puts a two-digit year in the 1900s, so 5/14/24 arrives as 1924: 1924 % 100 is 24,
        // below 30, which gives 2024, while 85 stays 1985. A format with a full year is left
        // alone, or a real 1924 would move too.
        if (!date.isValid() || format.contains(QLatin1String("yyyy")))
            return date;
        const int year = date.year() % 100;
        return QDate(year < 30 ? 2000 + year : 1900 + year, date.month(), date.day());
    }

    QDate parseDate(const QString& text)
    {
        const QLocale locale;
        const QString regional = locale.dateFormat(QLocale::ShortFormat);
        QDate date = fixTwoDigitYear(locale.toDate(text, regional), regional);
        if (date.isValid())
            return date;
        // The regional short date with the year written in full, as the engine writes it when the
        // region's own format has a two-digit year ("5/14/2024" where the format is "M/d/yy").
        if (!regional.contains(QLatin1String("yyyy"))) {
            const QString fullYear = QString(regional).replace(QLatin1String("yy"), QLatin1String("yyyy"));
            date = locale.toDate(text, fullYear);
            if (date.isValid())
                return date;
        }
        // Fixed fallbacks, two of them with the day before the month: where the region's format is
        // M/d/yyyy, 5/14/2024 was already taken above, while 14/5/2024 fails there for its month
        // 14 and is read here as 14 May.
        for (const QString& format :
            { QStringLiteral("yyyy-MM-dd"), QStringLiteral("d/M/yyyy"), QStringLiteral("d/M/yy") }) {
            date = fixTwoDigitYear(QDate::fromString(text, format), format);
            if (date.isValid())
                return date;
        }
        return QLocale::c().toDate(text, QLocale::c().dateFormat(QLocale::ShortFormat));
    }

    QDateTime parseDateTime(const QString& filterText, const QString& value)
    {
        static const QRegularExpression timePart(QStringLiteral("^(.*\\S)\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
        QString datePart = value.trimmed();
        QTime time(0, 0);
        // "5/14/2024 13:45" splits into the date and 13:45; the seconds group is then empty and
        // toInt() makes it 0. A time out of range, such as 25:10, is not cut off, so the whole
        // value goes on to parseDate().
        const auto match = timePart.match(datePart);
        if (match.hasMatch()) {
            time = QTime(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
            if (time.isValid()) {
                datePart = match.captured(1);
            } else {
                time = QTime(0, 0);
            }
        }
        const QDate date = parseDate(datePart);
        if (!date.isValid())
            refuse(filterText, QStringLiteral("'%1' is not a date").arg(value));
        return QDateTime(date, time);
    }

    bool parseBoolean(const QString& filterText, const QString& value)
    {
        const QString v = value.trimmed().toLower();
        if (v == QLatin1String("true") || v == QLatin1String("-1") || v == QLatin1String("1"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("0"))
            return false;
        refuse(filterText, QStringLiteral("'%1' is not True or False").arg(value));
    }

} // namespace

Filter Filter::parse(const QString& text)
{
    int pos = 0;
    const int size = text.size();
    auto skipSpace = [&] {
        while (pos < size && text.at(pos).isSpace())
            ++pos;
    };

    skipSpace();
    if (pos >= size || text.at(pos) != QLatin1Char('['))
        refuse(text, QStringLiteral("expected [Property]"));
    const int close = text.indexOf(QLatin1Char(']'), pos + 1);
    if (close < 0)
        refuse(text, QStringLiteral("missing ]"));
    const QString name = text.mid(pos + 1, close - pos - 1).trimmed();
    if (name.isEmpty())
        refuse(text, QStringLiteral("empty property name"));
    pos = close + 1;
    skipSpace();

    QString op;
    // The two-character operators must come first: with "<" ahead of "<=", the text "<= '5'" would
    // give "<" and then fail on the "=" where an apostrophe is expected.
    for (const char* candidate : { "<>", "<=", ">=", "=", "<", ">" }) {
        const QLatin1String c(candidate);
        if (text.mid(pos, c.size()) == c) {
            op = c;
            break;
        }
    }
    if (op.isEmpty())
        refuse(text, QStringLiteral("expected a comparison operator"));
    pos += op.size();
    skipSpace();

    if (pos >= size || text.at(pos) != QLatin1Char('\''))
        refuse(text, QStringLiteral("expected a value in apostrophes"));
    ++pos;
    QString value;
    bool closed = false;
    // Two apostrophes in a row stand for one and the scan goes on; a single one ends the value.
    // 'O''Brien' gives O'Brien, and '' leaves value untouched, which QString reports as null.
    while (pos < size) {
        const QChar c = text.at(pos++);
        if (c == QLatin1Char('\'')) {
            if (pos < size && text.at(pos) == QLatin1Char('\'')) {
                value += c;
                ++pos;
                continue;
            }
            closed = true;
            break;
        }
        value += c;
    }
    if (!closed)
        refuse(text, QStringLiteral("unterminated value"));
    skipSpace();
    // One comparison is the whole grammar: a second one joined with And is refused here, not
    // ignored.
    if (pos != size)
        refuse(text, QStringLiteral("unexpected text after the value"));

    return build(text, name, op, value);
}

Filter Filter::compare(const QString& property, const QString& op, const QString& value)
{
    // For text() and error messages only; build() gets the value with its apostrophes undoubled.
    // The three-argument arg() fills all places in one pass, so a %1 inside a value stays as it
    // is.
    QString text = QStringLiteral("[%1] %2 '%3'")
                       .arg(property, op, QString(value).replace(QLatin1Char('\''), QStringLiteral("''")));
    if (property.trimmed().isEmpty())
        refuse(text, QStringLiteral("empty property name"));
    // build() writes op into the SQL unbound, so it has to be one of the six known operators
    // before it gets there; parse() meets this by copying op from its own list.
    if (!isOperator(op))
        refuse(text, QStringLiteral("expected a comparison operator"));
    return build(text, property.trimmed(), op, value);
}

Filter Filter::compare(const QString& property, const QString& op, const QDateTime& value)
{
    Filter filter;
    filter.m_text = QStringLiteral("[%1] %2 '%3'").arg(property, op, value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    const Field* field = builtInField(property.trimmed());
    if (!field || field->kind != Kind::Date)
        refuse(filter.m_text, QStringLiteral("%1 is not a date property").arg(property));
    if (!isOperator(op))
        refuse(filter.m_text, QStringLiteral("expected a comparison operator"));
    const QVariant stored = storedtime::toStored(value);
    const QString column = columnOf(field);
    filter.m_values = { stored };
    // With a NULL, plain = and <> are never true, so IS and IS NOT are used: they treat NULL as a
    // value, and <> with a real date therefore also finds the rows whose date is missing. An order
    // against NULL has no answer, hence the refusal below.
    if (op == QLatin1String("="))
        filter.m_sql = column + QStringLiteral(" IS ?");
    else if (op == QLatin1String("<>"))
        filter.m_sql = column + QStringLiteral(" IS NOT ?");
    else if (stored.isNull())
        refuse(filter.m_text, QStringLiteral("the none date takes only = or <>"));
    else
        filter.m_sql = column + QLatin1Char(' ') + op + QStringLiteral(" ?");
    return filter;
}

QString Filter::builtInColumn(const QString& name)
{
    return columnOf(builtInField(name));
}

Filter Filter::build(const QString& text, const QString& name, const QString& op, const QString& value)
{
    Filter filter;
    filter.m_text = text;
    const Field* field = builtInField(name);
    const QString column = columnOf(field);
    switch (field ? field->kind : Kind::UserProperty) {
    case Kind::Date:
        // A row whose date is NULL meets no operator here, not even <>, unlike in the date-time
        // form of compare().
        filter.m_sql = column + QLatin1Char(' ') + op + QStringLiteral(" ?");
        filter.m_values << parseDateTime(text, value).toSecsSinceEpoch();
        break;
    case Kind::Text:
        // A text never set is the empty text on both sides: a null value would bind as SQL NULL,
        // which no row equals.
        filter.m_sql = QStringLiteral("COALESCE(%1, '') %2 ?").arg(column, op);
        filter.m_values << (value.isNull() ? QString(QLatin1String("")) : value);
        break;
    case Kind::Boolean:
        if (op != QLatin1String("=") && op != QLatin1String("<>"))
            refuse(text, QStringLiteral("a yes/no property takes only = or <>"));
        // A flag never set counts as False, so = 'False' finds it too.
        filter.m_sql = QStringLiteral("COALESCE(%1, 0) %2 ?").arg(column, op);
        filter.m_values << (parseBoolean(text, value) ? 1 : 0);
        break;
    case Kind::UserProperty: {
        // The value is bound both ways, as a number for properties of type 3 and as text for the
        // rest: '12' gives 12.0 and "12". A value that is no number binds as NULL on the number
        // side, so number properties then match nothing, under <> as well.
        bool numeric = false;
        const double number = value.trimmed().toDouble(&numeric);
        const QVariant asNumber = numeric ? QVariant(number) : QVariant(QMetaType::fromType<double>());
        if (op == QLatin1String("=")) {
            // Equality looks the value up in the properties' (name, value) index, so that finding
            // an item by a stamp costs the same however many items the folder holds.
            filter.m_sql = QStringLiteral("items.id IN (SELECT up.item_id FROM user_properties up"
                                          " WHERE up.name = ? AND up.value IN (?, ?)"
                                          " AND ((up.type = 3 AND up.value = ?) OR (up.type <> 3 AND up.value = ?)))");
            filter.m_values << name << asNumber << value << asNumber << value;
            break;
        }
        // The property's row must exist for the operator to be tried, so an item without the
        // property is not found by <> either. The single arg() call fills both places of %1.
        filter.m_sql = QStringLiteral("EXISTS (SELECT 1 FROM user_properties up WHERE up.item_id = items.id"
                                      " AND up.name = ? AND ((up.type = 3 AND up.value %1 ?)"
                                      " OR (up.type <> 3 AND up.value %1 ?)))")
                           .arg(op);
        filter.m_values << name << asNumber << value;
        break;
    }
    }
    return filter;
}

} // namespace qv::outlook
