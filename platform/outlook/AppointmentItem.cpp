/*
 * Gives typed access to a calendar entry whose values live in the named properties of Item, with
 * no copy kept here. A getter converts what the property holds, so a value that does not convert
 * comes back as Qt's default, such as an invalid QDateTime or false. Recurrence is left to
 * RecurrencePattern.
 */
#include "platform/outlook/AppointmentItem.h"

#include "platform/outlook/RecurrencePattern.h"

namespace qv::outlook {

AppointmentItem::AppointmentItem()
    : Item(QStringLiteral("AppointmentItem"))
{
}

QDateTime AppointmentItem::start() const
{
    return property(QStringLiteral("Start")).toDateTime();
}

void AppointmentItem::setStart(const QDateTime& value)
{
    setProperty(QStringLiteral("Start"), value);
}

QDateTime AppointmentItem::end() const
{
    return property(QStringLiteral("End")).toDateTime();
}

void AppointmentItem::setEnd(const QDateTime& value)
{
    setProperty(QStringLiteral("End"), value);
}

bool AppointmentItem::reminderSet() const
{
    return property(QStringLiteral("ReminderSet")).toBool();
}

void AppointmentItem::setReminderSet(bool value)
{
    setProperty(QStringLiteral("ReminderSet"), value);
}

QString AppointmentItem::location() const
{
    return property(QStringLiteral("Location")).toString();
}

void AppointmentItem::setLocation(const QString& value)
{
    setProperty(QStringLiteral("Location"), value);
}

bool AppointmentItem::isRecurring() const
{
    // This class has no setter for the recurrence properties; it only reads them.
    return property(QStringLiteral("IsRecurring")).toBool();
}

int AppointmentItem::recurrenceState() const
{
    return property(QStringLiteral("RecurrenceState")).toInt();
}

std::shared_ptr<RecurrencePattern> AppointmentItem::getRecurrencePattern()
{
    // shared_from_this() needs an item already held by a shared_ptr.
    return RecurrencePattern::of(shared_from_this());
}

void AppointmentItem::clearRecurrencePattern()
{
    RecurrencePattern::clear(shared_from_this());
}

} // namespace qv::outlook
