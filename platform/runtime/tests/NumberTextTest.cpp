/*
 * Checks numbers held as decimal digits with a sign and an exponent, on their way between text and
 * numeric types. Strict parsing takes its separators as arguments and refuses the whole text on a
 * fault, while the lenient reader takes the number at the front and gives 0 if there is none.
 * Rounding is tested on parsed decimal text, where a half is exact.
 */
#include "platform/runtime/NumberText.h"

#include <gtest/gtest.h>

using qv::NumberText;

TEST(NumberTextTest, ParsesRegionalText)
{
    const auto german = NumberText::parse(QStringLiteral(" -1.234,50 "), QStringLiteral(","), QStringLiteral("."));
    ASSERT_TRUE(german);
    EXPECT_TRUE(german->negative);
    // 123450 with exponent -2 is 1234.50; the trailing zero is kept.
    EXPECT_EQ(german->digits, QByteArray("123450"));
    EXPECT_EQ(german->exponent, -2);
    const auto exponent = NumberText::parse(QStringLiteral("1.5E3"), QStringLiteral("."), QStringLiteral(","));
    ASSERT_TRUE(exponent);
    EXPECT_EQ(exponent->toDouble(), 1500.0);
    for (const char* bad : { "", "-", "abc", "1.2.3", "1e", "1x", "12 3", ",5e", "1,5", "1,0000", "1,000,00" })
        EXPECT_FALSE(NumberText::parse(QString::fromLatin1(bad), QStringLiteral("."), QStringLiteral(","))) << bad;
}

TEST(NumberTextTest, RoundsHalfToEven)
{
    struct Case
    {
        const char* text;
        int shift;
        qint64 expected;
    };
    // The shift moves the decimal point right before rounding: 0.00015 with 4 is 1.5, a tie that
    // goes to the even 2, and 0.00005 is 0.5, which goes to 0. In 2.5000001 the tail lifts the
    // value past the tie, so it rounds up to 3.
    const Case cases[] = { { "2.5", 0, 2 }, { "3.5", 0, 4 }, { "-2.5", 0, -2 }, { "-3.5", 0, -4 },
        { "2.5000001", 0, 3 }, { "0.5", 0, 0 }, { "1.5", 0, 2 }, { "0.00005", 4, 0 }, { "0.00015", 4, 2 },
        { "1E3", 0, 1000 }, { "0.4999", 0, 0 }, { "123.456", 2, 12346 } };
    for (const Case& c : cases) {
        const auto number = NumberText::parse(QString::fromLatin1(c.text), QStringLiteral("."), QStringLiteral(","));
        ASSERT_TRUE(number) << c.text;
        EXPECT_EQ(qint64(*number->roundedInteger(c.shift)), c.expected) << c.text;
    }
    // The text itself can be parsed, but 1E40 is too large for the integer result, so nothing
    // comes back from this later step.
    EXPECT_FALSE(NumberText::parse(QStringLiteral("1E40"), QStringLiteral("."), {})->roundedInteger());
}

TEST(NumberTextTest, LeadingNumberIgnoresRegionalSettings)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    const Case cases[] = { { "  12abc", 12 }, { "\t\n-3.5e2x", -350 }, { "abc", 0 }, { "", 0 }, { "1,5", 1 },
        { "1e", 1 }, { ".5", 0.5 }, { "+7", 7 }, { "50000", 50000 }, { "1 2", 1 }, { "- 1", 0 }, { "3.", 3 } };
    for (const Case& c : cases)
        EXPECT_EQ(NumberText::leadingNumber(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(NumberTextTest, TextFormSwitchesToExponentAtTheLimits)
{
    EXPECT_EQ(NumberText::fromDouble(0.1).toText(QStringLiteral(","), 15), QStringLiteral("0,1"));
    EXPECT_EQ(NumberText::fromDouble(1e20).toText(QStringLiteral("."), 15), QStringLiteral("1E+20"));
    EXPECT_EQ(NumberText::fromDouble(1.5e-5).toText(QStringLiteral("."), 15), QStringLiteral("1.5E-05"));
    EXPECT_EQ(
        NumberText::fromDouble(123456789012345.0).toText(QStringLiteral("."), 15), QStringLiteral("123456789012345"));
    // Sixteen digits would be needed, one over the limit of 15, so the exponent form takes over;
    // the 15-digit number above stays plain.
    EXPECT_EQ(NumberText::fromDouble(1e15).toText(QStringLiteral("."), 15), QStringLiteral("1E+15"));
    EXPECT_EQ(NumberText::fromDouble(-0.0001).toText(QStringLiteral("."), 15), QStringLiteral("-0.0001"));
    EXPECT_EQ(NumberText::fromSingle(0.1f).toText(QStringLiteral("."), 7), QStringLiteral("0.1"));
    EXPECT_EQ(NumberText::fromDouble(0.0).toText(QStringLiteral("."), 15), QStringLiteral("0"));
    EXPECT_EQ(NumberText::fromInteger(-1200).toText(QStringLiteral("."), 30), QStringLiteral("-1200"));
}
