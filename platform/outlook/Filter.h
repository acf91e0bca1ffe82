#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>

namespace qv::outlook {

// A filter text given to Items::restrict and Items::find, parsed into one SQL condition over the
// items table with bound values. The accepted shape is
//     [Property] op 'value'
// with op one of = <> < > <= >=, the value in apostrophes (an apostrophe inside it doubled).
// Property is a built-in one (LastModificationTime, CreationTime, ReceivedTime, Start, End: dates
// in the user's regional short date with an optional " hh:mm" or " hh:mm:ss"; Subject,
// Categories, MessageClass: text, compared exactly; IsRecurring, Complete: 'True' or 'False') or
// else the name of a user property, compared as a number for number properties and as text
// otherwise. Anything else throws Error; no part of the text ever becomes SQL.
class Filter
{
public:
    static Filter parse(const QString& text);
    // The same condition as parse("[property] op 'value'") would give, made from its parts, so
    // that a value taken from an item (or a property name) never passes through a filter text:
    // apostrophes, brackets and filter words in either are compared as they are. Throws Error for
    // an empty property name or an unknown operator.
    static Filter compare(const QString& property, const QString& op, const QString& value);
    // The same for a date property (LastModificationTime, CreationTime, ReceivedTime, Start, End)
    // with the value as a date-time, compared to the second without a text on the way; the "none"
    // date matches the items without that date under = (and the others under <>). Throws Error for
    // any other property, or for another operator with the "none" date.
    static Filter compare(const QString& property, const QString& op, const QDateTime& value);

    // The items column of a built-in property (case aside), or an empty text for any other name.
    static QString builtInColumn(const QString& name);

    QString text() const { return m_text; }
    QString sql() const { return m_sql; }
    QVariantList values() const { return m_values; }

private:
    static Filter build(const QString& text, const QString& name, const QString& op, const QString& value);

    QString m_text;
    QString m_sql;
    QVariantList m_values;
};

} // namespace qv::outlook
