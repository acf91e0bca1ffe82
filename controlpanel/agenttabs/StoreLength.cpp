/*
 * Turns a count with its unit into days for comparison, and reads a typed count as a 16-bit whole
 * number.
 */
#include "controlpanel/agenttabs/StoreLength.h"

#include "platform/runtime/VariantConversion.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace qv {

double StoreLength::days(double count, const QString& units)
{
    // Quarter and month are formed as quotients of the year, so that equal spans compare equal.
    constexpr double year = 365.0;
    // Units match by exact spelling, so "year" falls through to 0.
    if (units == QLatin1String("Year"))
        return count * year;
    if (units == QLatin1String("Quarter"))
        return count * (year / 4);
    if (units == QLatin1String("Month"))
        return count * (year / 12);
    if (units == QLatin1String("Week"))
        return count * 7;
    if (units == QLatin1String("Day"))
        return count;
    return 0;
}

std::optional<qint16> CountText::read(const QString& text)
{
    // The pattern spans the whole text, so "12 days" is refused and not read as 12.
    static const QRegularExpression wholeNumber(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!wholeNumber.match(trimmed).hasMatch())
        return std::nullopt;
    // Cut before the range test: "32767.9" gives 32767 and passes, while "32768" is refused.
    const double value = std::trunc(VariantConversion::leadingNumber(trimmed));
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(value);
}

} // namespace qv
