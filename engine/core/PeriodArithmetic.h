#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>

namespace qv {

// The spans of archive periods and dated stores: runs of a whole number of calendar units
// ("Month", "Quarter" or "Year", matched exactly) laid end to end in both directions from a
// reference date. A period is [start, end], both instants included.
//
// Arithmetic failures are not trapped here: they throw AutomationError (6 overflow for a count or
// result out of range, 11 division by zero for a count of 0) to the caller's own trap.
class PeriodArithmetic
{
public:
    // The start of the period that holds the date; 0 for units outside the three.
    //
    // The reference is first aligned to the start of its unit at midnight (the first of its month,
    // of its calendar quarter, or 1 January). The periods count unit boundaries, so an unaligned
    // reference (15 March, monthly) would give periods that start after dates they should hold.
    static AutomationDate CalculatePeriodStart(
        AutomationDate reference, AutomationDate date, const QString& units, qint32 count);
    // The last second of the period of `count` units that begins at start; 0 for other units.
    static AutomationDate CalculatePeriodEnd(AutomationDate start, const QString& units, qint32 count);
};

} // namespace qv
