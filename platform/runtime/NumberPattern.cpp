/*
 * Splits the pattern into prefix, number part and suffix, then works on the value as one scaled
 * integer. Rounding happens once, at the start, and the rest is text: the digits are cut into
 * whole and fraction, trimmed or padded to the places the pattern asks for, grouped and joined.
 * With #,##0.00, 1234.5 becomes 123450, then 1234 and 50, and with a comma and a point as regional
 * separators 1,234.50.
 */
#include "platform/runtime/NumberPattern.h"

#include "platform/runtime/NumberText.h"
#include "platform/runtime/RegionalSettings.h"

#include <cmath>

namespace qv {

namespace {

    bool isNumberChar(QChar c)
    {
        return c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',') || c == QLatin1Char('.');
    }

    QString grouped(const QString& digits, const QString& separator)
    {
        QString out;
        for (qsizetype i = 0; i < digits.size(); ++i) {
            // Counts from the right: 1234567 gets its separators before the 2 and the 5.
            if (i > 0 && (digits.size() - i) % 3 == 0)
                out += separator;
            out += digits.at(i);
        }
        return out;
    }

} // namespace

QString NumberPattern::format(double value, const QString& pattern)
{
    qsizetype start = 0;
    while (start < pattern.size() && pattern.at(start) != QLatin1Char('#') && pattern.at(start) != QLatin1Char('0'))
        ++start;
    if (start == pattern.size() || !std::isfinite(value))
        return {};
    qsizetype end = start;
    while (end < pattern.size() && isNumberChar(pattern.at(end)))
        ++end;
    const QString number = pattern.mid(start, end - start);
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const QString wholePart = point < 0 ? number : number.left(point);
    const QString fractionPart = point < 0 ? QString() : number.mid(point + 1);
    const int places = int(fractionPart.count(QLatin1Char('#')) + fractionPart.count(QLatin1Char('0')));
    const int requiredPlaces = int(fractionPart.count(QLatin1Char('0')));
    const int requiredWholeDigits = int(wholePart.count(QLatin1Char('0')));

    const auto scaled = NumberText::fromDouble(value).roundedInteger(places, NumberText::Rounding::HalfAwayFromZero);
    if (!scaled)
        return {};
    // Taken after rounding, so -0.001 at two places shows no minus.
    const bool negative = *scaled < 0;
    QString digits = QString::fromLatin1(NumberText::fromScaled(negative ? -*scaled : *scaled, 0, false).digits);
    // Leaves at least one whole digit to cut off: 0.05 at two places is 5 and becomes 005.
    if (digits.size() < places + 1)
        digits.prepend(QString(places + 1 - digits.size(), QLatin1Char('0')));
    QString whole = digits.left(digits.size() - places);
    QString fraction = digits.right(places);
    while (fraction.size() > requiredPlaces && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // With #.00, 0.5 shows as .50.
    if (whole == QLatin1String("0") && requiredWholeDigits == 0)
        whole.clear();
    if (whole.size() < requiredWholeDigits)
        whole.prepend(QString(requiredWholeDigits - whole.size(), QLatin1Char('0')));
    // Grouping follows the padding so that filled-in zeros are grouped too: 0,000 shows 7 as
    // 0,007.
    if (wholePart.contains(QLatin1Char(',')))
        whole = grouped(whole, RegionalSettings::groupSeparator());

    QString text = whole;
    if (!fraction.isEmpty())
        text += RegionalSettings::decimalSeparator() + fraction;
    return (negative ? QStringLiteral("-") : QString()) + pattern.left(start) + text + pattern.mid(end);
}

} // namespace qv
