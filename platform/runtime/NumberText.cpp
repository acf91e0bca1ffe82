#include "platform/runtime/NumberText.h"

#include <charconv>
#include <cmath>

namespace qv {

namespace {

    // Keeps a long run of exponent digits from overflowing while parse adds them up; the limit
    // lies far beyond the range of a double.
    constexpr int exponentCap = 100000;

    // Trailing zeros stay, so the exponent needs no change.
    void normalize(NumberText& number)
    {
        qsizetype zeros = 0;
        while (zeros < number.digits.size() && number.digits.at(zeros) == '0')
            ++zeros;
        number.digits.remove(0, zeros);
    }

    // Gives no digits for 0, the same form normalize leaves.
    QByteArray toDigits(unsigned __int128 value)
    {
        QByteArray out;
        while (value != 0) {
            out.prepend(char('0' + int(value % 10)));
            value /= 10;
        }
        return out;
    }

    // Reads the C form of a number ("-1.25e+3") as written by std::to_chars.
    NumberText fromCText(std::string_view text)
    {
        NumberText number;
        size_t i = 0;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            number.negative = text[i++] == '-';
        int fractionDigits = 0;
        bool inFraction = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '.') {
                inFraction = true;
            } else if (c >= '0' && c <= '9') {
                number.digits += c;
                if (inFraction)
                    ++fractionDigits;
            } else {
                // The words written for infinity and NaN stop here at their first letter and leave
                // a zero, so callers that care must check beforehand.
                break;
            }
        }
        int exponent = 0;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            size_t start = i + 1;
            // from_chars takes a minus but no plus, so the plus is stepped over first.
            if (start < text.size() && text[start] == '+')
                ++start;
            std::from_chars(text.data() + start, text.data() + text.size(), exponent);
        }
        // Each digit after the point lowers the power by one: -1.25e+3 has digits 125 and exponent
        // 3 - 2 = 1.
        number.exponent = exponent - fractionDigits;
        normalize(number);
        return number;
    }

    // A thousands separator must be followed by exactly three digits, so that "1.5" in a locale with
    // "." as thousands separator is no number rather than fifteen.
    bool isDigitGroup(const QString& s, qsizetype at)
    {
        auto digit = [&](qsizetype k) { return k < s.size() && s.at(k).isDigit() && s.at(k).unicode() < 128; };
        return digit(at) && digit(at + 1) && digit(at + 2) && !digit(at + 3);
    }

} // namespace

// Accepts the whole text or nothing: with a point and a comma as separators, 1,234.5 gives digits
// 12345 and exponent -1.
std::optional<NumberText> NumberText::parse(
    const QString& text, const QString& decimalSeparator, const QString& groupSeparator)
{
    const QString s = text.trimmed();
    NumberText number;
    qsizetype i = 0;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+') || s.at(i) == QChar(0x2212))) {
        number.negative = s.at(i) != QLatin1Char('+');
        ++i;
    }
    bool anyDigit = false;
    bool inFraction = false;
    int fractionDigits = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c.isDigit() && c.unicode() < 128) {
            number.digits += char(c.unicode());
            anyDigit = true;
            if (inFraction)
                ++fractionDigits;
            ++i;
        } else if (!inFraction && !decimalSeparator.isEmpty() && s.mid(i).startsWith(decimalSeparator)) {
            // The decimal separator is tried first and wins where both separators are the same;
            // from here on neither is accepted again.
            inFraction = true;
            i += decimalSeparator.size();
        } else if (!inFraction && anyDigit && !groupSeparator.isEmpty() && s.mid(i).startsWith(groupSeparator)
            && isDigitGroup(s, i + groupSeparator.size())) {
            i += groupSeparator.size();
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    qint64 exponent = 0;
    if (i < s.size() && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
            negativeExponent = s.at(i) == QLatin1Char('-');
            ++i;
        }
        bool exponentDigit = false;
        while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) {
            exponent = std::min<qint64>(exponent * 10 + (s.at(i).unicode() - '0'), exponentCap);
            exponentDigit = true;
            ++i;
        }
        // An exponent mark without digits is refused here, whereas leadingNumber reads 5e as 5.
        if (!exponentDigit)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != s.size())
        return std::nullopt;
    number.exponent = int(exponent) - fractionDigits;
    normalize(number);
    return number;
}

// The value is widened before it is negated, since the lowest qint64 has no positive counterpart
// in 64 bits.
NumberText NumberText::fromInteger(qint64 value)
{
    const bool negative = value < 0;
    const unsigned __int128 magnitude = negative ? (unsigned __int128)(-(__int128)value) : (unsigned __int128)value;
    return fromScaled(magnitude, 0, negative);
}

NumberText NumberText::fromScaled(unsigned __int128 mantissa, int scale, bool negative)
{
    NumberText number;
    number.negative = negative;
    number.digits = toDigits(mantissa);
    number.exponent = -scale;
    return number;
}

// to_chars without a precision writes the shortest digits that read back as the same double. Later
// rounding therefore works on the decimal number a reader sees: 2.675 to two places has a true
// half at its end, though the stored binary value lies slightly below it.
NumberText NumberText::fromDouble(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return fromCText(std::string_view(buffer, size_t(result.ptr - buffer)));
}

// Converts the float itself, because widening 0.1f to double first would bring out
// 0.10000000149011612.
NumberText NumberText::fromSingle(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return fromCText(std::string_view(buffer, size_t(result.ptr - buffer)));
}

// Reads the number at the front of the text and ignores what follows, with a point as decimal sign
// whatever the region: 12.5 kg gives 12.5, and text with no number in front gives 0.
double NumberText::leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size()
        && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t') || text.at(i) == QLatin1Char('\n')))
        ++i;
    std::string c;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        c += char(text.at(i++).unicode());
    auto isDigit = [&](qsizetype at) {
        return at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9');
    };
    bool anyDigit = false;
    while (isDigit(i)) {
        c += char(text.at(i++).unicode());
        anyDigit = true;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        c += '.';
        ++i;
        while (isDigit(i)) {
            c += char(text.at(i++).unicode());
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return 0.0;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        // The exponent is gathered apart and joined only once it has a digit.
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text.at(j) == QLatin1Char('-') || text.at(j) == QLatin1Char('+')))
            exponent += char(text.at(j++).unicode());
        if (isDigit(j)) {
            while (isDigit(j))
                exponent += char(text.at(j++).unicode());
            c += exponent;
        }
    }
    NumberText number = fromCText(c);
    return number.toDouble();
}

// Gives the value times ten to the power of shift, as an integer: 2.675 with shift 2 has e = -1,
// so 267 is whole, 5 is the fraction, and the result is 268.
std::optional<__int128> NumberText::roundedInteger(int shift, Rounding rounding) const
{
    if (digits.isEmpty())
        return __int128(0);
    const qint64 e = qint64(exponent) + shift;
    const qint64 wholeDigits = digits.size() + e;
    // Every 38-digit number fits a signed 128-bit integer, even after rounding up; not every
    // 39-digit one does.
    if (wholeDigits > 38)
        return std::nullopt;
    unsigned __int128 whole = 0;
    if (e >= 0) {
        for (char c : digits)
            whole = whole * 10 + unsigned(c - '0');
        for (qint64 k = 0; k < e; ++k)
            whole *= 10;
    } else {
        QByteArray fraction;
        if (wholeDigits > 0) {
            for (qsizetype k = 0; k < wholeDigits; ++k)
                whole = whole * 10 + unsigned(digits.at(k) - '0');
            fraction = digits.mid(wholeDigits);
        } else {
            // Zeros between the point and the first digit count too: 0.05 with shift 0 has the
            // fraction 05 and does not round up.
            fraction = QByteArray(qsizetype(-wholeDigits), '0') + digits;
        }
        const char first = fraction.at(0);
        bool restNonZero = false;
        for (qsizetype k = 1; k < fraction.size() && !restNonZero; ++k)
            restNonZero = fraction.at(k) != '0';
        // In the other mode an exact half goes up only from an odd number, so 2.5 gives 2 and 3.5
        // gives 4, while 2.51 gives 3 either way.
        const bool upOnHalf = rounding == Rounding::HalfAwayFromZero || restNonZero || (whole % 2) == 1;
        if (first > '5' || (first == '5' && upOnHalf))
            ++whole;
    }
    const __int128 signedWhole = __int128(whole);
    return negative ? -signedWhole : signedWhole;
}

double NumberText::toDouble() const
{
    if (digits.isEmpty())
        return negative ? -0.0 : 0.0;
    const std::string text = digits.toStdString() + "e" + std::to_string(exponent);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves the value alone when out of range, so the digit count tells the cases
    // apart: a number of at least 1 was too large, a smaller one too small.
    if (result.ec == std::errc::result_out_of_range)
        value = (digits.size() + exponent > 0) ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

QString NumberText::toText(const QString& decimalSeparator, int maxWholeDigits) const
{
    QByteArray d = digits;
    int e = exponent;
    while (d.size() > 1 && d.endsWith('0')) {
        d.chop(1);
        ++e;
    }
    if (d.isEmpty())
        return QStringLiteral("0");
    const QString sign = negative ? QStringLiteral("-") : QString();
    const qint64 scientific = qint64(d.size()) - 1 + e; // exponent of the first digit
    // With a limit of 15, ten to the 15th is written 1E+15; 0.0001 stays plain and 0.00001 becomes
    // 1E-05.
    if (scientific >= maxWholeDigits || scientific < -4) {
        QString text = sign + QLatin1Char(d.at(0));
        if (d.size() > 1)
            text += decimalSeparator + QString::fromLatin1(d.mid(1));
        return text
            + QStringLiteral("E%1%2")
                  .arg(scientific < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                  .arg(std::abs(scientific), 2, 10, QLatin1Char('0'));
    }
    if (e >= 0)
        return sign + QString::fromLatin1(d) + QString(e, QLatin1Char('0'));
    // 12345 with exponent -2 has three whole digits and gives 123.45; 5 with exponent -3 has -2,
    // which puts two zeros after the separator: 0.005.
    const qsizetype wholeDigits = d.size() + e;
    if (wholeDigits > 0)
        return sign + QString::fromLatin1(d.left(wholeDigits)) + decimalSeparator
            + QString::fromLatin1(d.mid(wholeDigits));
    return sign + QLatin1Char('0') + decimalSeparator + QString(-wholeDigits, QLatin1Char('0'))
        + QString::fromLatin1(d);
}

} // namespace qv
