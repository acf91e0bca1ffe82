#pragma once

// Dates for tests: an automation date or a local time from its parts, and a moment before now.

#include "platform/runtime/AutomationDateTime.h"

#include <QDateTime>

namespace qv::test {

inline AutomationDate at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return *AutomationDateTime::make(year, month, day, hour, minute, second);
}

inline QDateTime localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

inline AutomationDate secondsAgo(qint64 seconds)
{
    return *AutomationDateTime::add(DateUnit::Second, -seconds, AutomationDateTime::now());
}

} // namespace qv::test
