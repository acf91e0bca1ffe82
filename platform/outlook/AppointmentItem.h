#pragma once

#include "platform/outlook/Item.h"

namespace qv::outlook {

class RecurrencePattern;

// A calendar entry, possibly the master of a recurring series (RecurrenceState 1).
class AppointmentItem : public Item
{
public:
    AppointmentItem();
    QDateTime start() const;
    void setStart(const QDateTime& value);
    QDateTime end() const;
    void setEnd(const QDateTime& value);
    bool reminderSet() const;
    void setReminderSet(bool value);
    QString location() const;
    void setLocation(const QString& value);
    bool isRecurring() const;
    int recurrenceState() const;
    // Makes the item recurring (weekly, no end, from Start) when it is not yet.
    std::shared_ptr<RecurrencePattern> getRecurrencePattern();
    void clearRecurrencePattern();
};

} // namespace qv::outlook
