// Period spans from the archive's settings: the worked examples, the leap-year February, the
// units that give no span, and the failures a caller's trap must see.
#include "engine/history/PeriodSpan.h"

#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/TestDates.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

using test::at;

// Turns a date into text so that a failed check prints something readable. The zero date, which
// stands for "no span", becomes "0" instead of a calendar date. The text goes down to whole
// seconds.
std::string text(AutomationDate value)
{
    return value == AutomationDate {} ? std::string("0")
                                      : AutomationDateTime::toDateTime(value).toString(Qt::ISODate).toStdString();
}

TEST(PeriodSpanTest, StartAndEndOfThePeriodThatHoldsTheDate)
{
    const struct
    {
        const char* what;
        // Spans are counted from here in both directions. With one-year spans from 1 January 2024,
        // 10 March 2023 belongs to the span before, so the count must round down, not towards
        // zero.
        AutomationDate reference;
        const char* units;
        // Units per span. Two quarters from January 2024 start a span each January and July, so 15
        // August 2025 falls in the fourth, from 1 July 2025.
        qint32 count;
        AutomationDate date;
        AutomationDate start;
        // The last second inside the span, one second before the next start.
        AutomationDate end;
    } cases[] = {
        { "a year after the reference", at(2024, 1, 1), "Year", 1, at(2025, 6, 15), at(2025, 1, 1),
            at(2025, 12, 31, 23, 59, 59) },
        { "a year before the reference", at(2024, 1, 1), "Year", 1, at(2023, 3, 10), at(2023, 1, 1),
            at(2023, 12, 31, 23, 59, 59) },
        { "half years", at(2024, 1, 1), "Quarter", 2, at(2025, 8, 15), at(2025, 7, 1), at(2025, 12, 31, 23, 59, 59) },
        { "February of a leap year", at(2024, 1, 1), "Month", 1, at(2024, 2, 10), at(2024, 2, 1),
            at(2024, 2, 29, 23, 59, 59) },
        { "February of a common year", at(2024, 1, 1), "Month", 1, at(2023, 2, 28, 23, 59, 59), at(2023, 2, 1),
            at(2023, 2, 28, 23, 59, 59) },
        { "the first second of a period", at(2024, 1, 1), "Year", 1, at(2026, 1, 1), at(2026, 1, 1),
            at(2026, 12, 31, 23, 59, 59) },
        { "the last second of a period", at(2024, 1, 1), "Quarter", 1, at(2024, 9, 30, 23, 59, 59), at(2024, 7, 1),
            at(2024, 9, 30, 23, 59, 59) },
        // The reference's time of day does not carry into the starts: periods start at midnight.
        { "reference with a time of day", at(2024, 1, 1, 9, 30), "Year", 1, at(2024, 1, 1, 8), at(2024, 1, 1),
            at(2024, 12, 31, 23, 59, 59) },
        { "units of another case", at(2024, 1, 1), "year", 1, at(2025, 6, 15), {}, {} },
        { "units the periods do not use", at(2024, 1, 1), "Week", 1, at(2025, 6, 15), {}, {} },
        { "no units", at(2024, 1, 1), "", 1, at(2025, 6, 15), {}, {} },
    };
    for (const auto& c : cases) {
        const PeriodSpan span(c.reference, QString::fromLatin1(c.units), c.count);
        EXPECT_EQ(text(span.start(c.date)), text(c.start)) << c.what;
        EXPECT_EQ(text(span.end(c.date)), text(c.end)) << c.what;
        // The end worked out from a known start must agree with the end found from a date inside.
        // For units that give no span, a zero start gives a zero end.
        EXPECT_EQ(text(span.endFrom(c.start)), text(c.end)) << c.what;
    }
}

TEST(PeriodSpanTest, ACountOfZeroOrADateOutOfRangeReachesTheCaller)
{
    // Gives the number of the automation error a call raises, or 0 if it raises none. Any other
    // exception passes through and fails the test.
    const auto failure = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const AutomationError& error) {
            return error.number();
        }
        return 0;
    };
    // Built outside the helper: a count of zero is accepted here and fails only once a start is
    // asked for.
    const PeriodSpan none(at(2024, 1, 1), QStringLiteral("Year"), 0);
    EXPECT_EQ(failure([&] { none.start(at(2025, 1, 1)); }), 11);
    // 2024 plus 10000 years is past 9999, the last year an automation date can hold.
    const PeriodSpan many(at(2024, 1, 1), QStringLiteral("Year"), 10000);
    EXPECT_EQ(failure([&] { many.endFrom(at(2024, 1, 1)); }), AutomationError::Overflow);
}

} // namespace
