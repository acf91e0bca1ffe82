#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

class RecurrencePattern;

// A task. Its dates read 1 January 4501 while they hold no value.
class TaskItem : public Item
{
public:
    TaskItem();
    QDateTime startDate() const;
    void setStartDate(const QDateTime& value);
    QDateTime dueDate() const;
    void setDueDate(const QDateTime& value);
    QDateTime dateCompleted() const;
    void setDateCompleted(const QDateTime& value);
    bool complete() const;
    void setComplete(bool value);
    bool reminderSet() const;
    void setReminderSet(bool value);
    bool isRecurring() const;
    // Makes the task recurring (weekly, no end, from its start or due date) when it is not yet.
    std::shared_ptr<RecurrencePattern> getRecurrencePattern();
    void clearRecurrencePattern();
};

} // namespace qv::outlook
