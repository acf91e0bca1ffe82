#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

// An exact decimal number as written: sign, digits and a power of ten. It carries numbers between
// text and the numeric kinds without passing them through floating point, so that currency and
// decimal values keep every digit and rounding to whole numbers is exact (half to even).
class NumberText
{
public:
    bool negative = false;
    QByteArray digits; // ASCII digits without leading zeros; empty for zero
    int exponent = 0; // value = digits × 10^exponent

    // Regional text: optional blanks, an optional sign, digits with the locale's thousands
    // separators in the whole part, the locale's decimal separator, an optional exponent
    // ("1,5E3"), optional blanks. Nothing else may follow. None when the text is no number.
    static std::optional<NumberText> parse(
        const QString& text, const QString& decimalSeparator, const QString& groupSeparator);
    static NumberText fromInteger(qint64 value);
    // mantissa × 10^-scale
    static NumberText fromScaled(unsigned __int128 mantissa, int scale, bool negative);
    // The shortest digits that read back to the same double or float.
    static NumberText fromDouble(double value);
    static NumberText fromSingle(float value);

    // The number at the start of a text whatever the regional settings: blanks, tabs and line
    // feeds are skipped, then an optional sign, digits with "." as decimal point and an optional
    // exponent are read up to the first character that cannot continue the number. No number
    // reads 0.
    static double leadingNumber(const QString& text);

    bool isZero() const { return digits.isEmpty(); }
    enum class Rounding { HalfToEven, HalfAwayFromZero };
    // The value × 10^shift rounded to a whole number (by default a half to the even neighbour);
    // none when its magnitude reaches 10^38.
    std::optional<__int128> roundedInteger(int shift = 0, Rounding rounding = Rounding::HalfToEven) const;
    // The nearest double; ±infinity when the magnitude is beyond the double range.
    double toDouble() const;
    // Plain form with the given decimal separator; scientific ("1.5E-05", "1E+20") when the
    // decimal exponent reaches maxWholeDigits or lies below -4. Trailing zeros of the fraction
    // are dropped.
    QString toText(const QString& decimalSeparator, int maxWholeDigits) const;
};

} // namespace qv
