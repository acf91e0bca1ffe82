// Period spans: the worked cases, the boundaries between periods, month-end clamping, references
// that do not start their unit, and the failures that reach the caller.
#include "platform/runtime/AutomationDateTime.h"
#include "platform/automation/AutomationError.h"
#include "engine/core/PeriodArithmetic.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The result of make is dereferenced unchecked, so the arguments must form a date that make
// accepts.
AutomationDate at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return *AutomationDateTime::make(year, month, day, hour, minute, second);
}

// Dates are compared as ISO text so that a failed expectation prints a readable date. Qt::ISODate
// leaves out milliseconds, so these comparisons are exact only to the second. The default date
// becomes "0", which no formatted date can equal.
QString text(AutomationDate value)
{
    return value == AutomationDate {} ? QStringLiteral("0")
                                      : AutomationDateTime::toDateTime(value).toString(Qt::ISODate);
}

// Returns 0 when the call finishes without throwing, so an expected failure must have a nonzero
// number. An exception of another type is not caught here and fails the test by itself.
qint32 failureNumber(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AutomationError& failure) {
        return failure.number();
    }
    return 0;
}

// One worked case: reference, date, units and count go in, start and end are the expected answers.
// The end is inclusive, the last whole second of the period.
struct PeriodCase
{
    const char* what;
    const char* units;
    // How many units make one period: "Quarter" with 2 is a half year.
    qint32 count;
    AutomationDate reference;
    AutomationDate date;
    AutomationDate start;
    AutomationDate end;
};

TEST(PeriodArithmeticTest, StartAndEndOfThePeriodThatHoldsTheDate)
{
    // Periods are counted from the reference in both directions. With three months from 1 February
    // 2021 they start in February, May, August and November, so 20 January 2021 belongs to the one
    // that began on 1 November 2020. Dates before the reference must round down to the earlier
    // start; rounding towards zero would give 1 February, after the date itself.
    const PeriodCase cases[] = {
        { "years after", "Year", 1, at(2020, 1, 1), at(2023, 6, 15, 10), at(2023, 1, 1), at(2023, 12, 31, 23, 59, 59) },
        { "years before", "Year", 1, at(2020, 1, 1), at(2017, 6, 15), at(2017, 1, 1), at(2017, 12, 31, 23, 59, 59) },
        { "half years after", "Quarter", 2, at(2020, 1, 1), at(2020, 8, 20), at(2020, 7, 1),
            at(2020, 12, 31, 23, 59, 59) },
        { "half year just before", "Quarter", 2, at(2020, 1, 1), at(2019, 11, 10), at(2019, 7, 1),
            at(2019, 12, 31, 23, 59, 59) },
        { "half years before", "Quarter", 2, at(2020, 1, 1), at(2019, 3, 15), at(2019, 1, 1),
            at(2019, 6, 30, 23, 59, 59) },
        { "three months after", "Month", 3, at(2021, 2, 1), at(2021, 6, 10), at(2021, 5, 1),
            at(2021, 7, 31, 23, 59, 59) },
        { "three months before", "Month", 3, at(2021, 2, 1), at(2021, 1, 20), at(2020, 11, 1),
            at(2021, 1, 31, 23, 59, 59) },
        { "the reference itself", "Month", 1, at(2020, 1, 1), at(2020, 1, 1), at(2020, 1, 1),
            at(2020, 1, 31, 23, 59, 59) },
        { "one second before a start", "Year", 1, at(2020, 1, 1), at(2019, 12, 31, 23, 59, 59), at(2019, 1, 1),
            at(2019, 12, 31, 23, 59, 59) },
        { "the last second of a period", "Quarter", 1, at(2020, 1, 1), at(2020, 6, 30, 23, 59, 59), at(2020, 4, 1),
            at(2020, 6, 30, 23, 59, 59) },
        // A reference that does not start its unit is taken from the start of its unit at midnight,
        // so that every period holds the dates it is asked for.
        { "reference with a time of day", "Year", 1, at(2020, 1, 1, 8), at(2023, 1, 1, 7), at(2023, 1, 1),
            at(2023, 12, 31, 23, 59, 59) },
        { "mid-month reference, later month", "Month", 1, at(2020, 3, 15), at(2020, 4, 10), at(2020, 4, 1),
            at(2020, 4, 30, 23, 59, 59) },
        { "mid-month reference, same month before it", "Month", 1, at(2020, 3, 15), at(2020, 3, 10), at(2020, 3, 1),
            at(2020, 3, 31, 23, 59, 59) },
        { "mid-quarter reference", "Quarter", 1, at(2020, 2, 15, 12), at(2020, 1, 2), at(2020, 1, 1),
            at(2020, 3, 31, 23, 59, 59) },
        { "mid-year reference, earlier year", "Year", 2, at(2020, 7, 4), at(2018, 1, 1), at(2018, 1, 1),
            at(2019, 12, 31, 23, 59, 59) },
    };
    for (const PeriodCase& c : cases) {
        const QString units = QString::fromLatin1(c.units);
        const AutomationDate start = PeriodArithmetic::CalculatePeriodStart(c.reference, c.date, units, c.count);
        EXPECT_EQ(text(start), text(c.start)) << c.what;
        // The end is worked out from the computed start, not the expected one, so a wrong start
        // usually fails both checks.
        EXPECT_EQ(text(PeriodArithmetic::CalculatePeriodEnd(start, units, c.count)), text(c.end)) << c.what;
    }
}

TEST(PeriodArithmeticTest, PeriodsHoldTheirDatesAndMeetWithoutGapOrOverlap)
{
    const AutomationDate references[] = { at(2020, 1, 1), at(2020, 3, 15, 9, 30), at(2019, 11, 30, 23) };
    const struct
    {
        const char* units;
        qint32 count;
    } spans[] = { { "Month", 1 }, { "Month", 5 }, { "Quarter", 1 }, { "Quarter", 3 }, { "Year", 1 }, { "Year", 4 } };
    for (const AutomationDate reference : references) {
        for (const auto& span : spans) {
            const QString units = QString::fromLatin1(span.units);
            // Covers a little over two years on each side of the reference. A step of 37 days is
            // longer than any month, so successive dates fall in different months and on varying
            // days.
            for (int day = -800; day <= 800; day += 37) {
                // The offset is whole days plus 1 h 2 min 3 s, which keeps the dates off midnight.
                // The qint64 cast is needed: 800 days are 69,120,000,000 ms, too many for 32 bits.
                const AutomationDate date = AutomationDateTime::fromLinearMsecs(
                    AutomationDateTime::toLinearMsecs(reference) + qint64(day) * 86400000 + 3723000);
                const AutomationDate start = PeriodArithmetic::CalculatePeriodStart(reference, date, units, span.count);
                const AutomationDate end = PeriodArithmetic::CalculatePeriodEnd(start, units, span.count);
                // Asks for the period holding the second after this end. It must start exactly at
                // that second: an earlier start would mean an overlap.
                const AutomationDate next = PeriodArithmetic::CalculatePeriodStart(reference,
                    AutomationDateTime::fromLinearMsecs(AutomationDateTime::toLinearMsecs(end) + 1000), units,
                    span.count);
                const QString where = units + QString::number(span.count) + QLatin1Char(' ') + text(reference)
                    + QLatin1Char(' ') + text(date);
                EXPECT_LE(AutomationDateTime::toLinearMsecs(start), AutomationDateTime::toLinearMsecs(date))
                    << qPrintable(where);
                EXPECT_GE(AutomationDateTime::toLinearMsecs(end), AutomationDateTime::toLinearMsecs(date))
                    << qPrintable(where);
                EXPECT_EQ(AutomationDateTime::toLinearMsecs(next), AutomationDateTime::toLinearMsecs(end) + 1000)
                    << qPrintable(where);
            }
        }
    }
}

TEST(PeriodArithmeticTest, TheEndClampsToShorterMonths)
{
    // The end takes its start as given and does not move it to the first of the month. 31 January
    // 2020 plus one month clamps to 29 February, and one second less is 28 February 23:59:59.
    EXPECT_EQ(text(PeriodArithmetic::CalculatePeriodEnd(at(2020, 1, 31), QStringLiteral("Month"), 1)),
        text(at(2020, 2, 28, 23, 59, 59)));
    EXPECT_EQ(text(PeriodArithmetic::CalculatePeriodEnd(at(2021, 1, 31), QStringLiteral("Month"), 1)),
        text(at(2021, 2, 27, 23, 59, 59)));
    // 29 February 2020 plus a year clamps to 28 February 2021, before the second is taken off.
    EXPECT_EQ(text(PeriodArithmetic::CalculatePeriodEnd(at(2020, 2, 29), QStringLiteral("Year"), 1)),
        text(at(2021, 2, 27, 23, 59, 59)));
}

TEST(PeriodArithmeticTest, OnlyTheThreeUnitsSpelledExactly)
{
    // Matching is case-sensitive and takes no plural. Other units throw nothing: both functions
    // return the default date, which callers have to check for.
    for (const char* units : { "month", "MONTH", "Week", "Months", "" }) {
        const QString name = QString::fromLatin1(units);
        EXPECT_EQ(PeriodArithmetic::CalculatePeriodStart(at(2020, 1, 1), at(2021, 5, 5), name, 1), AutomationDate {})
            << units;
        EXPECT_EQ(PeriodArithmetic::CalculatePeriodEnd(at(2020, 1, 1), name, 1), AutomationDate {}) << units;
    }
}

TEST(PeriodArithmeticTest, ArithmeticFailuresReachTheCaller)
{
    const QString year = QStringLiteral("Year");
    // A count of 0 fails even when the date equals the reference, so that case gets no shortcut.
    EXPECT_EQ(
        failureNumber([&] { PeriodArithmetic::CalculatePeriodStart(at(2020, 1, 1), at(2020, 1, 1), year, 0); }), 11)
        << "count 0, date on the reference";
    EXPECT_EQ(
        failureNumber([&] { PeriodArithmetic::CalculatePeriodStart(at(2020, 1, 1), at(2017, 1, 1), year, 0); }), 11)
        << "count 0, date before the reference";
    // The date has to lie before the reference: the period then starts 2^30 years before 2020.
    // From the reference onwards the first period would start at the reference and stay in range.
    EXPECT_EQ(
        failureNumber([&] { PeriodArithmetic::CalculatePeriodStart(at(2020, 1, 1), at(2017, 1, 1), year, 1 << 30); }),
        AutomationError::Overflow)
        << "a start outside the range of dates";
    EXPECT_EQ(failureNumber([&] { PeriodArithmetic::CalculatePeriodEnd(at(9999, 6, 1), year, 1); }),
        AutomationError::Overflow);
    // Unlike the start, the end accepts a count of 0: it adds nothing and still takes off the
    // second, giving an end before its start.
    EXPECT_EQ(text(PeriodArithmetic::CalculatePeriodEnd(at(2020, 1, 1), year, 0)), text(at(2019, 12, 31, 23, 59, 59)))
        << "an end of count 0 is the start less one second";
}

} // namespace
