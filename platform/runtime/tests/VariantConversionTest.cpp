/*
 * Checks how VariantConversion classifies a QVariant and converts between text, numbers, dates and
 * the other kinds. Conversions return a result that carries either a value or a failure, so the
 * tests look at ok() or failure as well as the value. Number texts depend on the regional decimal
 * separator: a test pins a locale first, and the case tables, written with ".", then pass through
 * regional() to get the separator of that locale. Whole-number, currency and decimal cases share
 * one rounding rule, half to even, and the cases sit on ties and range limits, where a mistake
 * would show.
 */
#include "platform/runtime/VariantConversion.h"

#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PinnedLocale.h"

#include <gtest/gtest.h>

#include <random>

using namespace qv;

namespace {

// One locale writes the decimal separator as "." and the other as ",", so a conversion that
// ignores the regional setting fails under at least one of them.
const char* const locales[] = { "en_GB", "de_DE" };

// Writes a number text in the pinned locale: "." in the case text stands for the decimal separator.
QString regional(const char* text)
{
    QString s = QString::fromLatin1(text);
    // The separator is read at the moment of the call, so the locale must be pinned before this
    // runs. Each "." is replaced, which means a case text cannot use "." for grouping; "1.50"
    // becomes "1,50" under de_DE and "1E3" stays as it is.
    s.replace(QLatin1Char('.'), RegionalSettings::decimalSeparator());
    return s;
}

// Builds the number (high * 2^64 + low) / 10^scale, with the sign held apart from the digits. For
// example decimal(150, 2) is 1.50 and decimal(1, 3, true) is -0.001.
Decimal decimal(quint64 low, quint8 scale, bool negative = false, quint32 high = 0)
{
    Decimal d;
    d.low = low;
    d.high = high;
    d.scale = scale;
    d.negative = negative;
    return d;
}

} // namespace

TEST(VariantConversionTest, KindsOfVariants)
{
    // An invalid QVariant is Empty, while Null is a separate marked value that makeNull() creates.
    // The two must stay distinct because Empty converts to 0 or "" and Null is refused.
    EXPECT_EQ(VariantConversion::kindOf(QVariant()), VariantKind::Empty);
    EXPECT_EQ(VariantConversion::kindOf(VariantConversion::makeNull()), VariantKind::Null);
    EXPECT_EQ(VariantConversion::kindOf(QVariant(true)), VariantKind::Boolean);
    EXPECT_EQ(VariantConversion::kindOf(QVariant::fromValue(quint8(1))), VariantKind::Byte);
    EXPECT_EQ(VariantConversion::kindOf(QVariant::fromValue(qint16(1))), VariantKind::Integer);
    EXPECT_EQ(VariantConversion::kindOf(QVariant::fromValue(qint32(1))), VariantKind::Long);
    EXPECT_EQ(VariantConversion::kindOf(QVariant(1.0f)), VariantKind::Single);
    EXPECT_EQ(VariantConversion::kindOf(QVariant(1.0)), VariantKind::Double);
    EXPECT_EQ(VariantConversion::kindOf(QVariant::fromValue(Currency {})), VariantKind::Currency);
    EXPECT_EQ(VariantConversion::kindOf(QVariant::fromValue(Decimal {})), VariantKind::Decimal);
    EXPECT_EQ(VariantConversion::kindOf(QVariant::fromValue(AutomationDate {})), VariantKind::Date);
    EXPECT_EQ(VariantConversion::kindOf(QVariant(QStringLiteral("x"))), VariantKind::String);
    // A 64-bit integer has no kind of its own here and falls to Other, although the narrower
    // integers each have one.
    EXPECT_EQ(VariantConversion::kindOf(QVariant::fromValue(qint64(1))), VariantKind::Other);
}

TEST(VariantConversionTest, TextIntoWholeNumbersRoundsHalfToEven)
{
    struct Case
    {
        const char* text;
        VariantKind kind;
        qint64 expected;
    };
    // Rounding comes before the range check, so a text slightly outside the range may still fit:
    // "-0.4" becomes 0 for a Byte, and the tie in "-2147483648.5" goes to the even -2147483648,
    // the lowest Long. Ties go to the even neighbour in both directions, 2.5 to 2 and 3.5 to 4.
    // Exponents and surrounding spaces are accepted.
    const Case cases[] = {
        { "2.5", VariantKind::Integer, 2 },
        { "3.5", VariantKind::Integer, 4 },
        { "-2.5", VariantKind::Integer, -2 },
        { "7", VariantKind::Integer, 7 },
        { "-32768", VariantKind::Integer, -32768 },
        { "32767.4", VariantKind::Integer, 32767 },
        { "254.5", VariantKind::Byte, 254 },
        { "-0.4", VariantKind::Byte, 0 },
        { "2147483647", VariantKind::Long, 2147483647 },
        { "-2147483648.5", VariantKind::Long, -2147483648LL },
        { "1E3", VariantKind::Long, 1000 },
        { " 12 ", VariantKind::Long, 12 },
    };
    for (const char* locale : locales) {
        test::PinnedLocale pinned(locale);
        for (const Case& c : cases) {
            const auto result = VariantConversion::fromText(regional(c.text), c.kind);
            ASSERT_TRUE(result.ok()) << locale << " " << c.text;
            // The number alone would also match if the value came back in a wider type, so the
            // kind is checked apart from it.
            EXPECT_EQ(VariantConversion::kindOf(result.value), c.kind) << c.text;
            EXPECT_EQ(result.value.toLongLong(), c.expected) << locale << " " << c.text;
        }
    }
}

TEST(VariantConversionTest, BadTextAndOverflowAreReportedFailures)
{
    struct Case
    {
        const char* text;
        VariantKind kind;
        ConversionFailure failure;
    };
    // A text that is no number is a TypeMismatch, and a number that does not fit is an Overflow.
    // The ties "32767.5" and "255.5" round to the even 32768 and 256, one past the limit. "1E15"
    // fails as Currency because the stored value is multiplied by 10000, and 1E19 exceeds a signed
    // 64-bit integer. The long Decimal text is 2^96, one more than its 96 bits can hold.
    const Case cases[] = {
        { "", VariantKind::Integer, ConversionFailure::TypeMismatch },
        { "abc", VariantKind::Double, ConversionFailure::TypeMismatch },
        { "12abc", VariantKind::Long, ConversionFailure::TypeMismatch },
        { "", VariantKind::Date, ConversionFailure::TypeMismatch },
        { "40000", VariantKind::Integer, ConversionFailure::Overflow },
        { "70000", VariantKind::Integer, ConversionFailure::Overflow },
        { "32767.5", VariantKind::Integer, ConversionFailure::Overflow },
        { "-1", VariantKind::Byte, ConversionFailure::Overflow },
        { "255.5", VariantKind::Byte, ConversionFailure::Overflow },
        { "2147483648", VariantKind::Long, ConversionFailure::Overflow },
        { "3.5E38", VariantKind::Single, ConversionFailure::Overflow },
        { "1E400", VariantKind::Double, ConversionFailure::Overflow },
        { "1E15", VariantKind::Currency, ConversionFailure::Overflow },
        { "79228162514264337593543950336", VariantKind::Decimal, ConversionFailure::Overflow },
        { "yes", VariantKind::Boolean, ConversionFailure::TypeMismatch },
        { "x", VariantKind::Null, ConversionFailure::TypeMismatch },
    };
    for (const char* locale : locales) {
        test::PinnedLocale pinned(locale);
        for (const Case& c : cases) {
            const auto result = VariantConversion::fromText(regional(c.text), c.kind);
            EXPECT_FALSE(result.ok()) << locale << " " << c.text;
            EXPECT_EQ(result.failure, c.failure) << locale << " " << c.text;
            // A failed conversion leaves an invalid QVariant, so no partly read or wrapped number
            // can reach a caller.
            EXPECT_FALSE(result.value.isValid()) << c.text;
        }
    }
    // The locale pins have ended by now, which does not matter because these texts contain no
    // separator.
    const auto overflow = VariantConversion::toInteger(QStringLiteral("70000"));
    EXPECT_EQ(overflow.errorText(), QStringLiteral("Overflow"));
    EXPECT_EQ(overflow.errorNumber(), 6);
    EXPECT_EQ(VariantConversion::toInteger(QStringLiteral("abc")).errorText(), QStringLiteral("Type mismatch"));
    EXPECT_EQ(VariantConversion::toInteger(QStringLiteral("abc")).errorNumber(), 13);
}

TEST(VariantConversionTest, DecimalSeparatorIsRegional)
{
    {
        // The inner block ends this pin before the next one is made, so the two locales never
        // overlap.
        test::PinnedLocale pinned("de_DE");
        EXPECT_EQ(VariantConversion::toDouble(QStringLiteral("1,5")).value, 1.5);
        // Under de_DE the "." groups thousands, so it is skipped when it stands in a grouping
        // position. In "1.5" below it does not, and the text is refused instead of being read as
        // 1.5 or 15.
        EXPECT_EQ(VariantConversion::toDouble(QStringLiteral("1.234,5")).value, 1234.5);
        EXPECT_FALSE(VariantConversion::toDouble(QStringLiteral("1.5")).ok());
        EXPECT_EQ(VariantConversion::toText(QVariant(1.5)).value, QStringLiteral("1,5"));
    }
    test::PinnedLocale pinned("en_GB");
    EXPECT_EQ(VariantConversion::toDouble(QStringLiteral("1.5")).value, 1.5);
    EXPECT_EQ(VariantConversion::toText(QVariant(1.5)).value, QStringLiteral("1.5"));
    // Text output carries no group separators, even for a number above a thousand.
    EXPECT_EQ(VariantConversion::toText(QVariant(1234567.5)).value, QStringLiteral("1234567.5"));
}

TEST(VariantConversionTest, BooleanText)
{
    test::PinnedLocale pinned("en_GB");
    EXPECT_TRUE(VariantConversion::toBoolean(QStringLiteral("TRUE")).value);
    EXPECT_TRUE(VariantConversion::toBoolean(QStringLiteral("true")).value);
    EXPECT_FALSE(VariantConversion::toBoolean(QStringLiteral("False")).value);
    // A value of false does not show that the text was understood, so success is checked as well.
    EXPECT_TRUE(VariantConversion::toBoolean(QStringLiteral("False")).ok());
    EXPECT_FALSE(VariantConversion::toBoolean(QStringLiteral("0")).value);
    // Number text is accepted too: 0 is False and -1 is True.
    EXPECT_TRUE(VariantConversion::toBoolean(QStringLiteral("-1")).value);
    EXPECT_EQ(VariantConversion::toText(QVariant(true)).value, QStringLiteral("True"));
    EXPECT_EQ(VariantConversion::toText(QVariant(false)).value, QStringLiteral("False"));
}

TEST(VariantConversionTest, CurrencyAndDecimalKeepEveryDigit)
{
    for (const char* locale : locales) {
        test::PinnedLocale pinned(locale);
        // Currency counts ten-thousandths: 1234.56789 * 10000 is 12345678.9, which rounds to
        // 12345679.
        EXPECT_EQ(VariantConversion::toCurrency(regional("1234.56789")).value.scaled, 12345679);
        EXPECT_EQ(VariantConversion::toCurrency(regional("0.00005")).value.scaled, 0);
        // 0.00005 and 0.00015 are 0.5 and 1.5 units, ties that go to 0 and 2. The tie has to be
        // seen in the decimal digits, since 0.00015 has no exact binary form.
        EXPECT_EQ(VariantConversion::toCurrency(regional("0.00015")).value.scaled, 2);
        // The lowest Currency has a magnitude one greater than the highest, so reading the digits
        // as a positive qint64 and negating afterwards would overflow.
        EXPECT_EQ(VariantConversion::toCurrency(regional("-922337203685477.5808")).value.scaled,
            std::numeric_limits<qint64>::min());
        EXPECT_EQ(VariantConversion::toText(QVariant::fromValue(Currency { 12345679 })).value, regional("1234.5679"));
        // Currency text drops trailing zeros of the fraction, whereas Decimal text keeps them, as
        // "1.50" shows below.
        EXPECT_EQ(VariantConversion::toText(QVariant::fromValue(Currency { -10000 })).value, QStringLiteral("-1"));
        EXPECT_EQ(VariantConversion::toText(QVariant::fromValue(Currency { 5 })).value, regional("0.0005"));

        EXPECT_EQ(VariantConversion::toDecimal(regional("1.50")).value, decimal(150, 2));
        EXPECT_EQ(VariantConversion::toDecimal(regional("-0.001")).value, decimal(1, 3, true));
        EXPECT_EQ(VariantConversion::toDecimal(QStringLiteral("79228162514264337593543950335")).value,
            decimal(~quint64(0), 0, false, ~quint32(0)));
        // More than 28 decimals round half to even at the 28th.
        EXPECT_EQ(VariantConversion::toDecimal(regional("0.00000000000000000000000000025")).value, decimal(2, 28));
        EXPECT_EQ(VariantConversion::toText(QVariant::fromValue(decimal(150, 2))).value, regional("1.50"));
        EXPECT_EQ(VariantConversion::toText(QVariant::fromValue(decimal(5, 3, true))).value, regional("-0.005"));
    }
}

TEST(VariantConversionTest, TextFormReadsBackToTheSameValue)
{
    // A fixed seed repeats the same sequence on each run. The generator is shared by both locales,
    // so the second one gets different numbers.
    std::mt19937_64 random(7);
    // Drawing the exponent and not the number spreads the magnitudes evenly from 1E-30 to 1E30.
    std::uniform_real_distribution<double> exponent(-30, 30);
    for (const char* locale : locales) {
        test::PinnedLocale pinned(locale);
        for (int i = 0; i < 200; ++i) {
            const double d = std::pow(10.0, exponent(random)) * (i % 2 ? -1 : 1);
            const QString text = VariantConversion::toText(QVariant(d)).value;
            // The comparison is exact, so the text must carry enough digits to identify the
            // double, up to 17 of them.
            EXPECT_EQ(VariantConversion::toDouble(text).value, d) << text.toStdString();
            const float f = float(d);
            // With exponents from -30 to 30 each float is finite and not zero; the guard matters
            // once that range is widened.
            if (std::isfinite(f) && f != 0.0f) {
                const QString single = VariantConversion::toText(QVariant(f)).value;
                EXPECT_EQ(VariantConversion::toSingle(single).value, f) << single.toStdString();
            }
        }
        const QVariant values[] = { QVariant::fromValue(quint8(255)), QVariant::fromValue(qint16(-32768)),
            QVariant::fromValue(qint32(-5)), QVariant::fromValue(Currency { 123456789 }),
            QVariant::fromValue(decimal(123456, 5, true)), QVariant(true), QVariant(QStringLiteral("text")),
            QVariant::fromValue(*AutomationDateTime::make(2004, 3, 5, 14, 3, 9)) };
        for (const QVariant& value : values) {
            const auto text = VariantConversion::toText(value);
            ASSERT_TRUE(text.ok());
            // Text does not say which kind it came from, since "-5" could be an Integer or a Long,
            // so the original's kind is passed back in.
            const auto back = VariantConversion::fromText(text.value, VariantConversion::kindOf(value));
            ASSERT_TRUE(back.ok()) << locale << " " << text.value.toStdString();
            EXPECT_EQ(back.value, value) << locale << " " << text.value.toStdString();
        }
    }
}

TEST(VariantConversionTest, DateTextUsesTheGeneralForm)
{
    test::PinnedLocale pinned("en_GB");
    const AutomationDate d = *AutomationDateTime::make(2004, 3, 5, 14, 3, 9);
    // Day 5 and month 3 are both valid as either part, so a swapped order would show as 03/05 and
    // fail here.
    EXPECT_EQ(VariantConversion::toText(QVariant::fromValue(d)).value, QStringLiteral("05/03/2004 14:03:09"));
    EXPECT_EQ(VariantConversion::toDate(QStringLiteral("05 Mar 2004 14:03:09")).value, d);
}

TEST(VariantConversionTest, ValueToValue)
{
    test::PinnedLocale pinned("de_DE");
    struct Case
    {
        QVariant from;
        VariantKind kind;
        QVariant expected;
    };
    // 2.5 is a tie and goes to 2, while 2.5000000001 lies just above it and goes to 3; Currency
    // 25000 and 35000 are 2.5 and 3.5. Empty becomes 0 or an empty string, and True becomes -1. A
    // Date and a Double exchange the same number, fraction included. Converting to Empty succeeds
    // and drops the value. The text cases use "," because de_DE is pinned.
    const Case cases[] = {
        { QVariant(2.5), VariantKind::Integer, QVariant::fromValue(qint16(2)) },
        { QVariant(2.5000000001), VariantKind::Integer, QVariant::fromValue(qint16(3)) },
        { QVariant::fromValue(Currency { 25000 }), VariantKind::Long, QVariant::fromValue(qint32(2)) },
        { QVariant::fromValue(Currency { 35000 }), VariantKind::Long, QVariant::fromValue(qint32(4)) },
        { QVariant(), VariantKind::Integer, QVariant::fromValue(qint16(0)) },
        { QVariant(), VariantKind::String, QVariant(QString()) },
        { QVariant(true), VariantKind::Integer, QVariant::fromValue(qint16(-1)) },
        { QVariant::fromValue(qint32(0)), VariantKind::Boolean, QVariant(false) },
        { QVariant(QStringLiteral("12,5")), VariantKind::Double, QVariant(12.5) },
        { QVariant(12.5), VariantKind::String, QVariant(QStringLiteral("12,5")) },
        { QVariant(0.1), VariantKind::Currency, QVariant::fromValue(Currency { 1000 }) },
        { QVariant(2.0), VariantKind::Date, QVariant::fromValue(AutomationDate { 2.0 }) },
        { QVariant::fromValue(AutomationDate { 38051.5 }), VariantKind::Double, QVariant(38051.5) },
        { QVariant::fromValue(qint32(7)), VariantKind::Decimal, QVariant::fromValue(decimal(7, 0)) },
        { QVariant::fromValue(qint16(5)), VariantKind::Empty, QVariant() },
    };
    for (const Case& c : cases) {
        const auto result = VariantConversion::convert(c.from, c.kind);
        ASSERT_TRUE(result.ok()) << c.from.toString().toStdString();
        EXPECT_EQ(result.value, c.expected) << c.from.toString().toStdString();
    }
    EXPECT_EQ(VariantConversion::convert(VariantConversion::makeNull(), VariantKind::Long).failure,
        ConversionFailure::TypeMismatch);
    EXPECT_EQ(VariantConversion::convert(QVariant(1e10), VariantKind::Long).failure, ConversionFailure::Overflow);
    EXPECT_EQ(VariantConversion::convert(QVariant(1e10), VariantKind::Date).failure, ConversionFailure::Overflow);
    // NaN compares false with both range limits, so a plain "below or above" check would let it
    // through; it must be reported as Overflow.
    EXPECT_EQ(
        VariantConversion::convert(QVariant(std::nan("")), VariantKind::Long).failure, ConversionFailure::Overflow);
    EXPECT_EQ(VariantConversion::convert(QVariant(QStringLiteral("abc")), VariantKind::Integer).failure,
        ConversionFailure::TypeMismatch);
    // Null has no text form, unlike Empty, which gives an empty string.
    EXPECT_EQ(VariantConversion::toText(VariantConversion::makeNull()).failure, ConversionFailure::TypeMismatch);
}

TEST(VariantConversionTest, LeadingNumberReadsWhateverTheLocale)
{
    test::PinnedLocale pinned("de_DE");
    EXPECT_EQ(VariantConversion::leadingNumber(QStringLiteral("100")), 100.0);
    // Only "." counts as the decimal separator here, even under de_DE, so reading stops at the
    // comma and gives 2. Trailing text such as " Kb" is ignored, and an empty string gives 0
    // instead of a failure.
    EXPECT_EQ(VariantConversion::leadingNumber(QStringLiteral("2,5")), 2.0);
    EXPECT_EQ(VariantConversion::leadingNumber(QStringLiteral("2.5 Kb")), 2.5);
    EXPECT_EQ(VariantConversion::leadingNumber(QString()), 0.0);
}
