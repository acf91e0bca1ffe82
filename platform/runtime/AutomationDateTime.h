#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QDateTime>
#include <optional>

namespace qv {

// Calendar units for adding to a date and for counting the unit boundaries between two dates.
enum class DateUnit { Year, Quarter, Month, Week, Day, Hour, Minute, Second };

// Conversions and arithmetic of the automation date (days since 30 December 1899, the fraction the
// time of day, in local wall-clock time). Dates before the zero date keep the automation encoding:
// the whole part counts days back, the fraction is still the time of day (-1.25 is 29 December 1899
// 06:00). Valid dates run from 1 January 100 to 31 December 9999; arithmetic that leaves this range
// gives no result. Times are held to the millisecond.
class AutomationDateTime
{
public:
    static bool isValid(AutomationDate value);

    // The date and time of day as a local QDateTime; invalid when the value is out of range.
    static QDateTime toDateTime(AutomationDate value);
    static QDate toDate(AutomationDate value);
    static QTime toTime(AutomationDate value);
    // The local date and time of a QDateTime (converted to local time first).
    static std::optional<AutomationDate> fromDateTime(const QDateTime& dateTime);
    static std::optional<AutomationDate> fromDate(QDate date, QTime time = QTime(0, 0));
    // A date from its fields; none when a field is out of its range (no rolling over).
    static std::optional<AutomationDate> make(
        int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    static AutomationDate now();
    static AutomationDate today();

    static int year(AutomationDate value);
    static int quarter(AutomationDate value);
    static int month(AutomationDate value);
    static int day(AutomationDate value);
    static int hour(AutomationDate value);
    static int minute(AutomationDate value);
    static int second(AutomationDate value);
    // 1 for Sunday to 7 for Saturday.
    static int weekday(AutomationDate value);
    static AutomationDate datePart(AutomationDate value);
    static bool hasTimeOfDay(AutomationDate value);

    // Moves the date by count units. Months, quarters and years keep the day of the month, or take
    // the last day of a shorter target month (31 January + 1 month = 28 or 29 February); the time
    // of day stays. None when the result is out of range.
    static std::optional<AutomationDate> add(DateUnit unit, qint64 count, AutomationDate value);
    // The number of unit boundaries crossed from `from` to `to`, negative when `to` is earlier:
    // years, quarters, months and days ignore the time of day; hours, minutes and seconds count
    // whole clock boundaries. Weeks are whole periods of seven days.
    static qint64 diff(DateUnit unit, AutomationDate from, AutomationDate to);

    // Milliseconds since the zero date on a linear scale (negative before it); the base of all
    // arithmetic, so that the encoding of early dates never leaks into a sum.
    static qint64 toLinearMsecs(AutomationDate value);
    static AutomationDate fromLinearMsecs(qint64 msecs);
};

} // namespace qv
