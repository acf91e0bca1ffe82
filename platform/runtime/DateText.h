#pragma once

#include "platform/runtime/AutomationTypes.h"
#include "platform/runtime/Converted.h"

#include <QString>

namespace qv {

// Reads a date, a time or both from text by the user's regional settings: the day, month and year
// in the regional date order (a first number of three or four digits is the year), or with a month
// name (full or abbreviated, in any case); weekday names are skipped; the time as hours, minutes and
// optional seconds joined by ":" or the regional time separator, with an optional AM or PM marker.
// Two-digit years 00 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999; a date without a year takes
// the current year, a time alone the zero date. Anything else, or a field out of its range, fails:
// "31/02/2020" is no date and is never rolled over.
class DateText
{
public:
    static Converted<AutomationDate> parse(const QString& text);
};

} // namespace qv
