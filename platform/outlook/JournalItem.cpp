/*
 * Gives typed access to the start, end and type of a journal entry. Each getter converts the named
 * property kept by Item, so a value that does not convert reads as an invalid QDateTime or an
 * empty string.
 */
#include "platform/outlook/JournalItem.h"

namespace qv::outlook {

JournalItem::JournalItem()
    : Item(QStringLiteral("JournalItem"))
{
}

QDateTime JournalItem::start() const
{
    return property(QStringLiteral("Start")).toDateTime();
}

void JournalItem::setStart(const QDateTime& value)
{
    setProperty(QStringLiteral("Start"), value);
}

QDateTime JournalItem::end() const
{
    return property(QStringLiteral("End")).toDateTime();
}

void JournalItem::setEnd(const QDateTime& value)
{
    setProperty(QStringLiteral("End"), value);
}

QString JournalItem::type() const
{
    return property(QStringLiteral("Type")).toString();
}

void JournalItem::setType(const QString& value)
{
    setProperty(QStringLiteral("Type"), value);
}

} // namespace qv::outlook
