/*
 * Checks date arithmetic on a double that counts days from 30 December 1899, with the time of day
 * in the fraction. Helpers build values from calendar parts and turn results back into text, so
 * many expectations read as dates instead of day counts. The last test combines stepping by a unit
 * with counting between dates to form repeating periods, so a change in how either treats month
 * ends or unit boundaries shows up there as well.
 */
#include "platform/runtime/AutomationDateTime.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// If make refuses the parts, the failure is recorded but the test runs on with a default
// AutomationDate, because EXPECT_TRUE does not return.
AutomationDate at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    const auto value = AutomationDateTime::make(y, mo, d, h, mi, s);
    EXPECT_TRUE(value.has_value());
    return value.value_or(AutomationDate {});
}

QString text(AutomationDate value)
{
    return AutomationDateTime::toDateTime(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

TEST(AutomationDateTimeTest, ZeroDateAndEncoding)
{
    EXPECT_EQ(text(AutomationDate { 0.0 }), QStringLiteral("1899-12-30 00:00:00"));
    EXPECT_EQ(at(1900, 1, 1).days, 2.0);
    EXPECT_EQ(at(2004, 3, 5, 12).days, 38051.5);
    // Before the zero date the whole part counts back and the fraction stays the time of day.
    EXPECT_EQ(text(AutomationDate { -1.25 }), QStringLiteral("1899-12-29 06:00:00"));
    // The day is -1 and 18:00 is 0.75 of a day, joined on away from zero: -(1 + 0.75). Plain
    // addition would give -0.25, which is 06:00 on the zero date itself.
    EXPECT_EQ(at(1899, 12, 29, 18).days, -1.75);
}

TEST(AutomationDateTimeTest, QDateTimeRoundTripInLocalTime)
{
    const QDateTime local(QDate(2023, 6, 15), QTime(10, 30, 15, 250), Qt::LocalTime);
    const auto value = AutomationDateTime::fromDateTime(local);
    ASSERT_TRUE(value);
    EXPECT_EQ(AutomationDateTime::toDateTime(*value), local);
    const QDateTime utc = local.toUTC();
    // Same instant, other time spec: the value holds local wall-clock time, so UTC input has to be
    // converted before it is encoded.
    EXPECT_EQ(AutomationDateTime::fromDateTime(utc), value);
}

TEST(AutomationDateTimeTest, OutOfRangeGivesNothing)
{
    EXPECT_FALSE(AutomationDateTime::make(2020, 2, 30));
    EXPECT_FALSE(AutomationDateTime::make(2020, 1, 1, 24));
    EXPECT_FALSE(AutomationDateTime::make(10000, 1, 1));
    EXPECT_FALSE(AutomationDateTime::isValid(AutomationDate { 3.0e6 }));
    EXPECT_FALSE(AutomationDateTime::isValid(AutomationDate { std::numeric_limits<double>::quiet_NaN() }));
    EXPECT_FALSE(AutomationDateTime::toDateTime(AutomationDate { 1e9 }).isValid());
    EXPECT_FALSE(AutomationDateTime::add(DateUnit::Year, 1, at(9999, 6, 1)));
    EXPECT_FALSE(AutomationDateTime::add(DateUnit::Second, std::numeric_limits<qint64>::max(), at(2000, 1, 1)));
}

TEST(AutomationDateTimeTest, Fields)
{
    const AutomationDate d = at(2020, 8, 20, 13, 45, 7);
    EXPECT_EQ(AutomationDateTime::year(d), 2020);
    EXPECT_EQ(AutomationDateTime::quarter(d), 3);
    EXPECT_EQ(AutomationDateTime::month(d), 8);
    EXPECT_EQ(AutomationDateTime::day(d), 20);
    EXPECT_EQ(AutomationDateTime::hour(d), 13);
    EXPECT_EQ(AutomationDateTime::minute(d), 45);
    EXPECT_EQ(AutomationDateTime::second(d), 7);
    // Sunday counts as 1, which puts Thursday at 5.
    EXPECT_EQ(AutomationDateTime::weekday(d), 5); // a Thursday
    EXPECT_EQ(AutomationDateTime::datePart(d), at(2020, 8, 20));
    EXPECT_TRUE(AutomationDateTime::hasTimeOfDay(d));
    EXPECT_FALSE(AutomationDateTime::hasTimeOfDay(at(2020, 8, 20)));
}

TEST(AutomationDateTimeTest, AddClampsMonthEndsAndKeepsTime)
{
    struct Case
    {
        DateUnit unit;
        qint64 count;
        AutomationDate from;
        AutomationDate expected;
    };
    // Month, quarter and year steps cut the day to the length of the target month: 31 May 2020
    // less one quarter lands in February, so the day becomes 29 while 08:00 stays. The last row
    // starts before the zero date, where a later time of day is a smaller double: one second after
    // -1.75 is about -1.7500116, so adding 1/86400 to the raw value would go back in time.
    const Case cases[] = {
        { DateUnit::Month, 1, at(2020, 1, 31), at(2020, 2, 29) },
        { DateUnit::Month, 1, at(2021, 1, 31), at(2021, 2, 28) },
        { DateUnit::Year, 1, at(2020, 2, 29), at(2021, 2, 28) },
        { DateUnit::Quarter, -1, at(2020, 5, 31, 8), at(2020, 2, 29, 8) },
        { DateUnit::Month, -13, at(2020, 1, 15), at(2018, 12, 15) },
        { DateUnit::Week, 2, at(2020, 12, 25), at(2021, 1, 8) },
        { DateUnit::Day, -1, at(1900, 1, 1, 6), at(1899, 12, 31, 6) },
        { DateUnit::Hour, 30, at(2020, 1, 1), at(2020, 1, 2, 6) },
        { DateUnit::Second, -1, at(2020, 3, 1), at(2020, 2, 29, 23, 59, 59) },
        { DateUnit::Second, 1, AutomationDate { -1.75 }, at(1899, 12, 29, 18, 0, 1) },
    };
    for (const Case& c : cases) {
        const auto result = AutomationDateTime::add(c.unit, c.count, c.from);
        ASSERT_TRUE(result) << text(c.from).toStdString();
        EXPECT_EQ(text(*result), text(c.expected)) << text(c.from).toStdString();
    }
}

TEST(AutomationDateTimeTest, DiffCountsBoundaries)
{
    // One second apart, but the step from a to b crosses a year, quarter, month, day, hour and
    // second boundary at once, so each of these units gives 1, whatever time has really passed.
    const AutomationDate a = at(2019, 12, 31, 23, 59, 59);
    const AutomationDate b = at(2020, 1, 1);
    EXPECT_EQ(AutomationDateTime::diff(DateUnit::Year, a, b), 1);
    EXPECT_EQ(AutomationDateTime::diff(DateUnit::Quarter, a, b), 1);
    EXPECT_EQ(AutomationDateTime::diff(DateUnit::Month, a, b), 1);
    EXPECT_EQ(AutomationDateTime::diff(DateUnit::Day, a, b), 1);
    EXPECT_EQ(AutomationDateTime::diff(DateUnit::Hour, a, b), 1);
    EXPECT_EQ(AutomationDateTime::diff(DateUnit::Second, a, b), 1);
    EXPECT_EQ(AutomationDateTime::diff(DateUnit::Second, b, a), -1);
    EXPECT_EQ(AutomationDateTime::diff(DateUnit::Month, at(2021, 3, 1), at(2020, 11, 30)), -4);
    EXPECT_EQ(AutomationDateTime::diff(DateUnit::Quarter, at(2019, 10, 1), at(2019, 3, 15)), -3);
    // Weeks count differently: 13 days give 13 / 7 = 1 whole week, although two Sundays (5 and 12
    // January) lie between the dates.
    EXPECT_EQ(AutomationDateTime::diff(DateUnit::Week, at(2020, 1, 1), at(2020, 1, 14)), 1);
    // A time that carries floating-point noise still counts in whole seconds.
    const AutomationDate noisy { at(2020, 1, 1, 10).days + 1.0 / 86400.0 - 1e-11 };
    // noisy lies 1e-11 days, about 0.9 microseconds, short of 10:00:01. Cutting the raw difference
    // to whole seconds would give 0.
    EXPECT_EQ(AutomationDateTime::diff(DateUnit::Second, at(2020, 1, 1, 10), noisy), 1);
}

// The period arithmetic that the archive builds from add and diff, against its worked examples.
TEST(AutomationDateTimeTest, PeriodArithmeticExamples)
{
    struct Case
    {
        DateUnit unit;
        int count;
        AutomationDate reference;
        AutomationDate date;
        AutomationDate start;
        AutomationDate end;
    };
    // In the last row the reference carries 08:00. diff goes by the year numbers, 2020 to 2023 =
    // 3, so the period starts at 08:00 on 1 January 2023 although the date is 07:00 that day.
    const Case cases[] = {
        { DateUnit::Year, 1, at(2020, 1, 1), at(2023, 6, 15, 10), at(2023, 1, 1), at(2023, 12, 31, 23, 59, 59) },
        { DateUnit::Year, 1, at(2020, 1, 1), at(2017, 6, 15), at(2017, 1, 1), at(2017, 12, 31, 23, 59, 59) },
        { DateUnit::Quarter, 2, at(2020, 1, 1), at(2020, 8, 20), at(2020, 7, 1), at(2020, 12, 31, 23, 59, 59) },
        { DateUnit::Quarter, 2, at(2020, 1, 1), at(2019, 11, 10), at(2019, 7, 1), at(2019, 12, 31, 23, 59, 59) },
        { DateUnit::Quarter, 2, at(2020, 1, 1), at(2019, 3, 15), at(2019, 1, 1), at(2019, 6, 30, 23, 59, 59) },
        { DateUnit::Month, 3, at(2021, 2, 1), at(2021, 6, 10), at(2021, 5, 1), at(2021, 7, 31, 23, 59, 59) },
        { DateUnit::Month, 3, at(2021, 2, 1), at(2021, 1, 20), at(2020, 11, 1), at(2021, 1, 31, 23, 59, 59) },
        { DateUnit::Month, 1, at(2020, 1, 1), at(2020, 1, 1), at(2020, 1, 1), at(2020, 1, 31, 23, 59, 59) },
        { DateUnit::Year, 1, at(2020, 1, 1), at(2019, 12, 31, 23, 59, 59), at(2019, 1, 1),
            at(2019, 12, 31, 23, 59, 59) },
        { DateUnit::Year, 1, at(2020, 1, 1, 8), at(2023, 1, 1, 7), at(2023, 1, 1, 8), at(2024, 1, 1, 7, 59, 59) },
    };
    for (const Case& c : cases) {
        AutomationDate start;
        if (c.date >= c.reference) {
            // k counts units from the reference and q the full periods of count units in them. For
            // 20 August 2020 with two quarters: k = 2, q = 1, start 1 July.
            const qint64 k = AutomationDateTime::diff(c.unit, c.reference, c.date);
            const auto q = qint64(std::floor(double(k) / c.count));
            start = *AutomationDateTime::add(c.unit, c.count * q, c.reference);
        } else {
            // Before the reference, counting starts from the unit just ahead of it. For 10
            // November 2019 with two quarters: r = 1 October 2019, k = 0, q = 0, and 1 - (0 + 1) *
            // 2 = -1 quarter from r gives 1 July 2019.
            const AutomationDate r = *AutomationDateTime::add(c.unit, -1, c.reference);
            const qint64 k = AutomationDateTime::diff(c.unit, c.date, r);
            const auto q = qint64(std::floor(double(k) / c.count));
            start = *AutomationDateTime::add(c.unit, 1 - (q + 1) * c.count, r);
        }
        const AutomationDate end
            = *AutomationDateTime::add(DateUnit::Second, -1, *AutomationDateTime::add(c.unit, c.count, start));
        EXPECT_EQ(text(start), text(c.start)) << text(c.date).toStdString();
        EXPECT_EQ(text(end), text(c.end)) << text(c.date).toStdString();
    }
    // The month step is cut to 29 February first and the second then comes off that midnight, so
    // the 29th is not part of the period.
    const auto clamped
        = AutomationDateTime::add(DateUnit::Second, -1, *AutomationDateTime::add(DateUnit::Month, 1, at(2020, 1, 31)));
    EXPECT_EQ(text(*clamped), QStringLiteral("2020-02-28 23:59:59"));
}
