/*
 * Checks how a date becomes text under a pattern. Named forms such as Short Date, or an empty
 * pattern, take their layout from the pinned locale; other patterns are read letter by letter,
 * with unknown letters kept as text. Expectations for British and German settings sit side by
 * side, and each test pins its locale before it formats, since format takes no locale argument.
 */
#include "platform/runtime/DatePattern.h"

#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PinnedLocale.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

AutomationDate at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return *AutomationDateTime::make(y, mo, d, h, mi, s);
}

struct PatternCase
{
    const char* pattern;
    AutomationDate date;
    const char* english; // en_GB
    const char* german; // de_DE
};

} // namespace

TEST(DatePatternTest, PatternsInTwoLocales)
{
    const AutomationDate stamp = at(2004, 3, 5, 14, 3, 9);
    // A slash stands for the locale's date separator, so DD/MM/YY gives 05.03.04 in German. An
    // empty pattern gives the short date and long time, and drops the time at midnight. For w and
    // ww, both weekdays and weeks begin on Sunday: 1 January 2005 is a Saturday, day 7 of week 1,
    // and the next day is already day 1 of week 2.
    const PatternCase cases[] = {
        { "dd MMM yyyy hh:mm:ss", stamp, "05 Mar 2004 14:03:09", "05 Mär 2004 14:03:09" },
        { "yyyymmddhhMMss", stamp, "20040305140309", "20040305140309" },
        { "yyyyMMdd-hhmmss-", stamp, "20040305-140309-", "20040305-140309-" },
        { "DD/MM/YY HH:MM:SS", stamp, "05/03/04 14:03:09", "05.03.04 14:03:09" },
        { "SHORT DATE", stamp, "05/03/2004", "05.03.2004" },
        { "Short Date", at(1963, 9, 22), "22/09/1963", "22.09.1963" },
        { " hh:MM", stamp, " 14:03", " 14:03" },
        { "Long Time", stamp, "14:03:09", "14:03:09" },
        { "short time", stamp, "14:03", "14:03" },
        { "Long Date", stamp, "Friday, 5 March 2004", "Freitag, 5. März 2004" },
        { "", stamp, "05/03/2004 14:03:09", "05.03.2004 14:03:09" },
        { "", at(2004, 3, 5), "05/03/2004", "05.03.2004" },
        { "yyyy mmm", at(2004, 1, 1), "2004 Jan", "2004 Jan" },
        { "mmmm", at(2004, 3, 31), "March", "März" },
        { "m/d/yy", at(2005, 8, 7), "8/7/05", "8.7.05" },
        { "q", at(2005, 8, 1), "3", "3" },
        { "Q", at(2005, 12, 31), "4", "4" },
        { "YYYY", at(1963, 9, 22), "1963", "1963" },
        { "y", at(2005, 2, 1), "32", "32" },
        { "h:m:s", at(2005, 2, 1, 7, 5, 3), "7:5:3", "7:5:3" },
        { "ddd dddd", at(2005, 1, 1), "Sat Saturday", "Sa. Samstag" },
        { "w ww", at(2005, 1, 1), "7 1", "7 1" },
        { "w ww", at(2005, 1, 2), "1 2", "1 2" },
        { "File x", at(2005, 1, 2), "File x", "File x" },
    };
    for (const char* locale : { "en_GB", "de_DE" }) {
        // Declared inside the loop, so one locale's pin ends before the next is set.
        test::PinnedLocale pinned(locale);
        const bool english = QByteArray(locale) == "en_GB";
        for (const PatternCase& c : cases) {
            EXPECT_EQ(DatePattern::format(c.date, QString::fromUtf8(c.pattern)),
                QString::fromUtf8(english ? c.english : c.german))
                << locale << " pattern " << c.pattern;
        }
    }
}

TEST(DatePatternTest, MinutesOnlyRightAfterAnHour)
{
    test::PinnedLocale pinned("en_GB");
    const AutomationDate d = at(2004, 3, 5, 14, 27, 9);
    EXPECT_EQ(DatePattern::format(d, QStringLiteral("hh mm")), QStringLiteral("14 27"));
    // The dd in between ends the hour's hold on mm, which is the month again.
    EXPECT_EQ(DatePattern::format(d, QStringLiteral("hh dd mm")), QStringLiteral("14 05 03"));
    EXPECT_EQ(DatePattern::format(d, QStringLiteral("mm hh")), QStringLiteral("03 14"));
    // Three letters are a month name even right after an hour.
    EXPECT_EQ(DatePattern::format(d, QStringLiteral("hh mmm")), QStringLiteral("14 Mar"));
}

TEST(DatePatternTest, ConfigurationFormIsTheConfigPattern)
{
    test::PinnedLocale pinned("en_GB");
    EXPECT_EQ(DatePattern::format(at(2004, 3, 5, 14, 3, 9), DatePattern::configDateTime),
        QStringLiteral("05 Mar 2004 14:03:09"));
}

TEST(DatePatternTest, DateOutOfRangeGivesEmptyText)
{
    test::PinnedLocale pinned("en_GB");
    // A null QString compares equal to an empty one, so either would pass.
    EXPECT_EQ(DatePattern::format(AutomationDate { 1e9 }, QStringLiteral("yyyy")), QString());
    EXPECT_EQ(DatePattern::generalDate(AutomationDate { -1e9 }), QString());
}

TEST(DatePatternTest, UsSettingsTakeTheirOwnOrderAndClock)
{
    test::PinnedLocale pinned("en_US");
    EXPECT_EQ(DatePattern::format(at(2004, 3, 5, 14, 3, 9), QStringLiteral("Short Date")), QStringLiteral("3/5/2004"));
    EXPECT_EQ(DatePattern::format(at(2004, 3, 5, 14, 3, 9), QStringLiteral("Long Time")), QStringLiteral("2:03:09 PM"));
}
