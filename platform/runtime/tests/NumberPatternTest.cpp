/*
 * Checks number patterns in which # and 0 stand for digits, while the comma and point come out as
 * the pinned locale's own separators. The file sizes arrive already divided into their unit, so
 * the tests are about rounding, grouping and the text around the digits. A pattern without digit
 * places, or a value that cannot be shown, gives empty text.
 */
#include "platform/runtime/NumberPattern.h"

#include "tests/support/PinnedLocale.h"

#include <gtest/gtest.h>

using qv::NumberPattern;

// The file-size texts of the control panel: decimal units, halves away from zero.
TEST(NumberPatternTest, FileSizeTextsInTwoLocales)
{
    struct Case
    {
        double value;
        const char* pattern;
        const char* english;
        const char* german;
    };
    // Grouping applies to the rounded value: 999.999 becomes 1000 and so 1,000. A # shows no digit
    // where there is none to show, so 0.5 under #.## is .5, while 0 forces one, as in 3.10.
    const Case cases[] = {
        { 999, "###,##0 Bytes", "999 Bytes", "999 Bytes" },
        { 1000 / 1000.0, "###,##0 Kb", "1 Kb", "1 Kb" },
        { 1500 / 1000.0, "###,##0 Kb", "2 Kb", "2 Kb" },
        { 2500 / 1000.0, "###,##0 Kb", "3 Kb", "3 Kb" },
        { 999999 / 1000.0, "###,##0 Kb", "1,000 Kb", "1.000 Kb" },
        { 999999999 / 1e6, "###,##0 Mb", "1,000 Mb", "1.000 Mb" },
        { 1e9 / 1e9, "###,##0.000 Gb", "1.000 Gb", "1,000 Gb" },
        { 2147483647 / 1e9, "###,##0.000 Gb", "2.147 Gb", "2,147 Gb" },
        { -5, "###,##0 Bytes", "-5 Bytes", "-5 Bytes" },
        { -2.5, "###,##0 Bytes", "-3 Bytes", "-3 Bytes" },
        { 1234567, "###,##0", "1,234,567", "1.234.567" },
        { 0.4, "###,##0", "0", "0" },
        { 0.5, "#.##", ".5", ",5" },
        { 0.25, "#.##", ".25", ",25" },
        { 3.1, "0.00", "3.10", "3,10" },
        { 7, "#", "7", "7" },
    };
    for (const char* locale : { "en_GB", "de_DE" }) {
        qv::test::PinnedLocale pinned(locale);
        const bool english = QByteArray(locale) == "en_GB";
        for (const Case& c : cases)
            EXPECT_EQ(NumberPattern::format(c.value, QString::fromLatin1(c.pattern)),
                QString::fromUtf8(english ? c.english : c.german))
                << locale << " " << c.value << " " << c.pattern;
    }
}

TEST(NumberPatternTest, NothingToFormat)
{
    // With no digit placeholder, not even the literal text comes out.
    EXPECT_EQ(NumberPattern::format(5, QStringLiteral("Bytes")), QString());
    EXPECT_EQ(NumberPattern::format(std::nan(""), QStringLiteral("0")), QString());
    EXPECT_EQ(NumberPattern::format(1e300, QStringLiteral("0")), QString());
}
