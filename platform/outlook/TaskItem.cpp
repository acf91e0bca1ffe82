/*
 * Typed access to a task's values, which this class doesn't hold itself: each getter converts the
 * QVariant that Item keeps under a property name, and each setter hands its value to setProperty
 * under the same name. Recurrence is passed on to RecurrencePattern, which works on a shared
 * pointer to the task.
 */
#include "platform/outlook/TaskItem.h"

#include "platform/outlook/RecurrencePattern.h"

namespace qv::outlook {

TaskItem::TaskItem()
    : Item(QStringLiteral("TaskItem"))
{
}

QDateTime TaskItem::startDate() const
{
    return property(QStringLiteral("StartDate")).toDateTime();
}

void TaskItem::setStartDate(const QDateTime& value)
{
    setProperty(QStringLiteral("StartDate"), value);
}

QDateTime TaskItem::dueDate() const
{
    return property(QStringLiteral("DueDate")).toDateTime();
}

void TaskItem::setDueDate(const QDateTime& value)
{
    setProperty(QStringLiteral("DueDate"), value);
}

QDateTime TaskItem::dateCompleted() const
{
    return property(QStringLiteral("DateCompleted")).toDateTime();
}

void TaskItem::setDateCompleted(const QDateTime& value)
{
    setProperty(QStringLiteral("DateCompleted"), value);
}

bool TaskItem::complete() const
{
    return property(QStringLiteral("Complete")).toBool();
}

void TaskItem::setComplete(bool value)
{
    setProperty(QStringLiteral("Complete"), value);
}

bool TaskItem::reminderSet() const
{
    return property(QStringLiteral("ReminderSet")).toBool();
}

void TaskItem::setReminderSet(bool value)
{
    setProperty(QStringLiteral("ReminderSet"), value);
}

bool TaskItem::isRecurring() const
{
    return property(QStringLiteral("IsRecurring")).toBool();
}

// The task must already be owned by a shared_ptr, since shared_from_this() throws
// std::bad_weak_ptr otherwise; the same holds for clearRecurrencePattern().
std::shared_ptr<RecurrencePattern> TaskItem::getRecurrencePattern()
{
    return RecurrencePattern::of(shared_from_this());
}

void TaskItem::clearRecurrencePattern()
{
    RecurrencePattern::clear(shared_from_this());
}

} // namespace qv::outlook
