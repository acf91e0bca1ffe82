/*
 * Checks reading dates and times from text under a pinned locale, whose settings decide whether
 * 1/2 falls in January or February. A helper turns the result back into fixed text, or into the
 * word fail, so a refused input shows up as a plain mismatch. The last test closes the circle with
 * the formatting side: what that writes must come back as the same value.
 */
#include "platform/runtime/DateText.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"
#include "tests/support/PinnedLocale.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

QString read(const char* text)
{
    const auto result = DateText::parse(QString::fromUtf8(text));
    if (!result)
        return QStringLiteral("fail");
    return AutomationDateTime::toDateTime(result.value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

TEST(DateTextTest, DayFirstGerman)
{
    test::PinnedLocale pinned("de_DE");
    EXPECT_EQ(read("22.09.1963"), QStringLiteral("1963-09-22 00:00:00"));
    EXPECT_EQ(read("22.09.63 10:15"), QStringLiteral("1963-09-22 10:15:00"));
    EXPECT_EQ(read("05 Mär 2004 14:03:09"), QStringLiteral("2004-03-05 14:03:09"));
    EXPECT_EQ(read("5. März 2004"), QStringLiteral("2004-03-05 00:00:00"));
    EXPECT_EQ(read("Freitag, 5. März 2004"), QStringLiteral("2004-03-05 00:00:00"));
    // Year first is taken as such even where the locale puts the day first.
    EXPECT_EQ(read("2004-03-05"), QStringLiteral("2004-03-05 00:00:00"));
}

TEST(DateTextTest, EnglishOrders)
{
    {
        test::PinnedLocale pinned("en_GB");
        EXPECT_EQ(read("22/09/1963"), QStringLiteral("1963-09-22 00:00:00"));
        EXPECT_EQ(read("05 Mar 2004 14:03:09"), QStringLiteral("2004-03-05 14:03:09"));
        EXPECT_EQ(read("05 MAR 2004 14:03:09"), QStringLiteral("2004-03-05 14:03:09"));
        EXPECT_EQ(read("March 5, 2004"), QStringLiteral("2004-03-05 00:00:00"));
        // Two-digit years turn at 30: 29 becomes 2029 and 30 becomes 1930.
        EXPECT_EQ(read("1/2/29"), QStringLiteral("2029-02-01 00:00:00"));
        EXPECT_EQ(read("1/2/30"), QStringLiteral("1930-02-01 00:00:00"));
    }
    test::PinnedLocale pinned("en_US");
    EXPECT_EQ(read("09/22/1963"), QStringLiteral("1963-09-22 00:00:00"));
    EXPECT_EQ(read("9/22/1963 2:03:04 PM"), QStringLiteral("1963-09-22 14:03:04"));
    // Twelve am is hour 0, and with no date given the time falls on day zero.
    EXPECT_EQ(read("12:30 am"), QStringLiteral("1899-12-30 00:30:00"));
}

TEST(DateTextTest, TimeAloneIsOnTheZeroDate)
{
    test::PinnedLocale pinned("en_GB");
    EXPECT_EQ(read("14:03"), QStringLiteral("1899-12-30 14:03:00"));
    EXPECT_EQ(read("14:03:09"), QStringLiteral("1899-12-30 14:03:09"));
}

TEST(DateTextTest, BadTextFailsAndNeverRollsOver)
{
    test::PinnedLocale pinned("en_GB");
    // Each is refused outright: 31/02 does not roll on into March, 13/13 has no possible month in
    // either order, 13:00 does not go with PM, and a lone 5 is neither a date nor a time.
    for (const char* bad : { "", "   ", "abc", "31/02/2020", "13/13/2020", "25:00", "12:60", "1/2/3/4", "5",
             "05 Xyz 2004", "13:00 PM", "2004 Mar 5 6", "14:03:09:01" }) {
        const auto result = DateText::parse(QString::fromUtf8(bad));
        EXPECT_FALSE(result.ok()) << bad;
        EXPECT_EQ(result.failure, ConversionFailure::TypeMismatch) << bad;
    }
}

TEST(DateTextTest, ConfigurationFormRoundTripsInBothLocales)
{
    for (const char* locale : { "en_GB", "de_DE" }) {
        test::PinnedLocale pinned(locale);
        // Day 28 exists in each month, so the loop can run through all twelve month names, in
        // German too, where a name such as Mär holds a non-ASCII letter.
        for (int month = 1; month <= 12; ++month) {
            const AutomationDate date = *AutomationDateTime::make(2004, month, 28, 23, 59, 58);
            const QString text = DatePattern::format(date, DatePattern::configDateTime);
            const auto back = DateText::parse(text);
            ASSERT_TRUE(back.ok()) << locale << " " << text.toStdString();
            EXPECT_EQ(back.value, date) << locale << " " << text.toStdString();
        }
        // The general form keeps the century: a short date with a two-digit year read 1925 as 2025.
        for (const int year : { 1925, 2004 }) {
            const AutomationDate date = *AutomationDateTime::make(year, 3, 5, 14, 3, 9);
            EXPECT_EQ(DateText::parse(DatePattern::generalDate(date)).value, date) << locale << " " << year;
        }
    }
}
