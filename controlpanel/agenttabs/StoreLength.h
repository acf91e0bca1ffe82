#pragma once

#include <QString>
#include <optional>

namespace qv {

// Lengths of time as the agents tab compares them, in days by one fixed table: a year is 365
// days, a quarter a fourth and a month a twelfth of it, a week 7 and a day 1; any other unit
// (another letter case or an empty text included) gives a length of 0. So 3 months, 1 quarter
// and 13 weeks are 91.25, 91.25 and 91 days.
class StoreLength
{
public:
    static double days(double count, const QString& units);
    // Whether a store of that length fits in the archive's period (equal lengths fit).
    static bool fits(double storeDays, double periodDays) { return storeDays <= periodDays; }
};

// How the agents tab reads the number in one of its count boxes: the whole text, blanks around it
// aside, must be a decimal number (an optional sign, digits with "." as the decimal point whatever
// the regional settings, an optional exponent); a fraction is cut off toward zero. The value read
// is both the one tested and the one stored. Nothing (no value) for any other text, the empty text
// included, and for a number beyond the 16-bit range.
class CountText
{
public:
    static std::optional<qint16> read(const QString& text);
};

} // namespace qv
