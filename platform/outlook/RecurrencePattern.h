#pragma once

#include <QDateTime>

#include <memory>

namespace qv::outlook {

class Item;

// The recurrence of an appointment or a task, a view on its item: setting a field changes the
// item (saved with it). The pattern's StartTime and EndTime carry the time of day of the series'
// occurrences; their date part is the pattern's start or end date.
class RecurrencePattern
{
public:
    enum class Type { Daily = 0, Weekly = 1, Monthly = 2, Yearly = 5 };

    static std::shared_ptr<RecurrencePattern> of(const std::shared_ptr<Item>& item);
    static void clear(const std::shared_ptr<Item>& item);

    Type recurrenceType() const;
    void setRecurrenceType(Type type);
    int interval() const;
    void setInterval(int interval);
    QDateTime patternStartDate() const;
    void setPatternStartDate(const QDateTime& date);
    // 1 January 4501 while the series has no end.
    QDateTime patternEndDate() const;
    // Setting an end date clears noEndDate.
    void setPatternEndDate(const QDateTime& date);
    QDateTime startTime() const;
    void setStartTime(const QDateTime& time);
    QDateTime endTime() const;
    void setEndTime(const QDateTime& time);
    bool noEndDate() const;
    void setNoEndDate(bool noEnd);

private:
    explicit RecurrencePattern(const std::shared_ptr<Item>& item);
    std::shared_ptr<Item> item() const;
    QVariant value(const char* key) const;
    void setValue(const char* key, const QVariant& value);

    std::weak_ptr<Item> m_item;
};

} // namespace qv::outlook
