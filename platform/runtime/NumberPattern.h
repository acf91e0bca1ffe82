#pragma once

#include <QString>

namespace qv {

// Formats a number by a number pattern such as "###,##0 Kb" or "###,##0.000 Gb": a literal prefix,
// a number part of digit places ("#" optional, "0" always shown), "," for the regional thousands
// separator between groups of three and "." for the regional decimal separator, then a literal
// suffix. The value is rounded to the places after the point, halves away from zero; a negative
// value keeps its minus sign in front.
class NumberPattern
{
public:
    // Empty text when the pattern has no digit place or the value is not a finite number that
    // fits 38 digits.
    static QString format(double value, const QString& pattern);
};

} // namespace qv
