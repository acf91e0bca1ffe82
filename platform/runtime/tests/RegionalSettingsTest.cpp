/*
 * Checks the date order, separators and names read from a pinned locale, and that the system
 * locale is back once the pin's scope ends. The settings are read through static calls, so a pin
 * must be in place before the first of them.
 */
#include "platform/runtime/RegionalSettings.h"

#include "tests/support/PinnedLocale.h"

#include <gtest/gtest.h>

using qv::RegionalSettings;

TEST(RegionalSettingsTest, PinnedLocalesGiveTheirSeparatorsAndOrder)
{
    struct Case
    {
        const char* locale;
        RegionalSettings::DateOrder order;
        const char* date;
        const char* decimal;
        const char* march;
    };
    const Case cases[] = {
        { "de_DE", RegionalSettings::DateOrder::DayMonthYear, ".", ",", "Mär" },
        { "en_GB", RegionalSettings::DateOrder::DayMonthYear, "/", ".", "Mar" },
        { "en_US", RegionalSettings::DateOrder::MonthDayYear, "/", ".", "Mar" },
        { "ja_JP", RegionalSettings::DateOrder::YearMonthDay, "/", ".", "3月" },
    };
    for (const Case& c : cases) {
        qv::test::PinnedLocale pinned(c.locale);
        EXPECT_EQ(RegionalSettings::dateOrder(), c.order) << c.locale;
        EXPECT_EQ(RegionalSettings::dateSeparator(), QString::fromUtf8(c.date)) << c.locale;
        EXPECT_EQ(RegionalSettings::timeSeparator(), QStringLiteral(":")) << c.locale;
        EXPECT_EQ(RegionalSettings::decimalSeparator(), QString::fromUtf8(c.decimal)) << c.locale;
        EXPECT_EQ(RegionalSettings::monthName(3, true), QString::fromUtf8(c.march)) << c.locale;
        // In Qt's time formats t is the time zone, which a QLocale long format can carry and this
        // one must leave out.
        EXPECT_FALSE(RegionalSettings::longTimeFormat().contains(QLatin1Char('t'))) << c.locale;
    }
}

TEST(RegionalSettingsTest, NamesAndUnpin)
{
    {
        qv::test::PinnedLocale pinned("de_DE");
        EXPECT_EQ(RegionalSettings::monthName(3, false), QStringLiteral("März"));
        // Day 1 is Sunday here, unlike in QDate, where 1 is Monday.
        EXPECT_EQ(RegionalSettings::dayName(1, false), QStringLiteral("Sonntag"));
        EXPECT_EQ(RegionalSettings::locale().name(), QStringLiteral("de_DE"));
    }
    EXPECT_EQ(RegionalSettings::locale(), QLocale::system());
}
