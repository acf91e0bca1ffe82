#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>

namespace qv {

// Formats an automation date by a date pattern whose letters are case-insensitive:
//   yyyy / yy the year in 4 / 2 digits, y the day of the year,
//   m / mm the month (minutes when the previous field was an hour), mmm / mmmm the month name,
//   q the quarter, d / dd the day, ddd / dddd the day name,
//   w the weekday (Sunday 1), ww the week of the year (the week holding 1 January is week 1),
//   h / hh the hour of a 24-hour clock, s / ss the seconds,
//   "/" and ":" the regional date and time separators; every other character stands for itself.
// The whole pattern "Short Date", "Long Date", "Short Time" or "Long Time" (any case) gives that
// regional format, and the empty pattern the general date form.
class DatePattern
{
public:
    // The form in which configuration dates are written.
    static inline const QString configDateTime = QStringLiteral("dd MMM yyyy hh:mm:ss");
    // The time stamp of an error-log line, "DD/MM/YY HH:MM:SS" with the regional separators.
    static inline const QString logLineStamp = QStringLiteral("dd/mm/yy hh:mm:ss");

    // Empty text when the date is outside the valid range.
    static QString format(AutomationDate value, const QString& pattern);
    // The regional short date, followed by a blank and the regional long time when the value has
    // a time of day.
    static QString generalDate(AutomationDate value);
};

} // namespace qv
