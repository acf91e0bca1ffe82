#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>

namespace qv {

// The archive's period settings as one value, and the span of the period that holds a date: runs
// of `count` calendar units ("Month", "Quarter" or "Year", matched exactly) laid end to end in both
// directions from the reference date, which is first aligned to the start of its unit at midnight.
// Any other units give the zero date for both ends.
//
// start() and end() do not trap: a count of 0 throws division by zero (11) and an overflow or a
// date out of range throws overflow (6), for the calling routine's own trap.
class PeriodSpan
{
public:
    PeriodSpan(AutomationDate reference, QString units, qint32 count);

    AutomationDate start(AutomationDate date) const;
    // The last second of the period that begins at start.
    AutomationDate endFrom(AutomationDate start) const;
    AutomationDate end(AutomationDate date) const { return endFrom(start(date)); }

private:
    AutomationDate m_reference;
    QString m_units;
    qint32 m_count;
};

} // namespace qv
