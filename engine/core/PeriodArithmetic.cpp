/*
 * Finds the period around a date by counting whole calendar units from an aligned reference,
 * dividing by the period's length and moving the reference by that many units. The end is one
 * second before the next period's start. Counts are widened to 64 bits and checked on the way back
 * to 32, so a result out of range throws instead of wrapping.
 */
#include "engine/core/PeriodArithmetic.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/automation/AutomationError.h"

#include <cmath>
#include <limits>
#include <optional>

namespace qv {

namespace {
    constexpr qint32 divisionByZero = 11;

    std::optional<DateUnit> unitOf(const QString& units)
    {
        if (units == QLatin1String("Month"))
            return DateUnit::Month;
        if (units == QLatin1String("Quarter"))
            return DateUnit::Quarter;
        if (units == QLatin1String("Year"))
            return DateUnit::Year;
        return std::nullopt;
    }

    [[noreturn]] void overflow()
    {
        throw AutomationError::overflow();
    }

    // Sums and products are held to the 32-bit range, as the stored counts are.
    qint32 checked(qint64 value)
    {
        if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            overflow();
        return qint32(value);
    }

    qint32 floorDivide(qint64 k, qint32 count)
    {
        if (count == 0)
            throw AutomationError(divisionByZero, QStringLiteral("Division by zero"));
        return checked(qint64(std::floor(double(k) / double(count))));
    }

    AutomationDate add(DateUnit unit, qint64 count, AutomationDate value)
    {
        const std::optional<AutomationDate> moved = AutomationDateTime::add(unit, count, value);
        if (!moved)
            overflow();
        return *moved;
    }

    void requireValid(AutomationDate value)
    {
        if (!AutomationDateTime::isValid(value))
            overflow();
    }

    AutomationDate unitStart(DateUnit unit, AutomationDate date)
    {
        requireValid(date);
        const int year = AutomationDateTime::year(date);
        int month = 1;
        // A quarter starts in month 1, 4, 7 or 10: August is in quarter 3, giving (3 - 1) * 3 + 1
        // = 7. A year keeps month 1.
        if (unit == DateUnit::Month)
            month = AutomationDateTime::month(date);
        else if (unit == DateUnit::Quarter)
            month = (AutomationDateTime::quarter(date) - 1) * 3 + 1;
        return *AutomationDateTime::make(year, month, 1);
    }
} // namespace

AutomationDate PeriodArithmetic::CalculatePeriodStart(
    AutomationDate reference, AutomationDate date, const QString& units, qint32 count)
{
    const std::optional<DateUnit> unit = unitOf(units);
    if (!unit)
        return {};
    requireValid(date);
    const AutomationDate aligned = unitStart(*unit, reference);
    if (date >= aligned) {
        // With three-month periods from 1 January, 20 August is k = 7 units on, so q = 2 and the
        // start moves 6 months to 1 July.
        const qint64 k = AutomationDateTime::diff(*unit, aligned, date);
        const qint32 q = floorDivide(k, count);
        return add(*unit, checked(qint64(count) * q), aligned);
    }
    // Before the reference the periods are counted back from the unit before it.
    const AutomationDate previous = add(*unit, -1, aligned);
    const qint64 k = AutomationDateTime::diff(*unit, date, previous);
    const qint32 q = floorDivide(k, count);
    // The period just before the reference ends with the unit `previous`, so its start lies count
    // - 1 units earlier. With three-month periods from 1 January 2020, 15 November 2019 gives
    // previous = 1 December, k = 1, q = 0 and n = -2: the start is 1 October.
    const qint32 n = checked(1 - qint64(checked(qint64(q) + 1)) * count);
    return add(*unit, n, previous);
}

AutomationDate PeriodArithmetic::CalculatePeriodEnd(AutomationDate start, const QString& units, qint32 count)
{
    const std::optional<DateUnit> unit = unitOf(units);
    if (!unit)
        return {};
    const AutomationDate next = add(*unit, count, start);
    // Three months from 1 January end on 31 March at 23:59:59.
    const AutomationDate end = AutomationDateTime::fromLinearMsecs(AutomationDateTime::toLinearMsecs(next) - 1000);
    requireValid(end);
    return end;
}

} // namespace qv
