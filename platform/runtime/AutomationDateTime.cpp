/*
 * Converts between the signed day-and-fraction encoding and Qt dates and times, and does calendar
 * arithmetic on it. Values pass through toLinearMsecs to a plain millisecond count, are split into
 * day and time with floorDiv, and go back through fromLinearMsecs. Month-based units work on
 * calendar fields instead, because months differ in length. Failures show as an empty optional or
 * an invalid Qt value.
 */
#include "platform/runtime/AutomationDateTime.h"

#include "platform/runtime/LocalTime.h"

#include <cmath>

namespace qv {

namespace {

    constexpr qint64 msecsPerDay = 86'400'000;
    const QDate zeroDate(1899, 12, 30);
    const QDate firstDate(100, 1, 1);
    const QDate lastDate(9999, 12, 31);

    // C++ division truncates toward zero, which would put times before the zero date on the wrong
    // day. Lowering the quotient when a remainder is left and the signs differ rounds down:
    // -64'800'000 / 86'400'000 gives -1, not 0.
    qint64 floorDiv(qint64 a, qint64 b)
    {
        qint64 q = a / b;
        if ((a % b != 0) && ((a < 0) != (b < 0)))
            --q;
        return q;
    }

    bool inRange(QDate date)
    {
        return date.isValid() && date >= firstDate && date <= lastDate;
    }

} // namespace

// The fraction counts forward from midnight even when the day is negative, so its absolute value
// is added: -1.25 gives -86'400'000 + 21'600'000 = -64'800'000. Does no range check, so NaN or
// huge values must be stopped before the cast.
qint64 AutomationDateTime::toLinearMsecs(AutomationDate value)
{
    const double whole = std::trunc(value.days);
    const double fraction = std::fabs(value.days - whole);
    return static_cast<qint64>(whole) * msecsPerDay + std::llround(fraction * msecsPerDay);
}

AutomationDate AutomationDateTime::fromLinearMsecs(qint64 msecs)
{
    const qint64 days = floorDiv(msecs, msecsPerDay);
    const double fraction = double(msecs - days * msecsPerDay) / msecsPerDay;
    // For negative days the fraction is subtracted: -64'800'000 splits into day -1 and 21'600'000
    // ms, giving -1 - 0.25 = -1.25.
    return AutomationDate { days >= 0 ? double(days) + fraction : double(days) - fraction };
}

bool AutomationDateTime::isValid(AutomationDate value)
{
    // A rough bound that keeps the integer cast within range. The last valid date is day
    // 2'958'465, so no valid value is lost; inRange then tests the exact limits.
    if (!std::isfinite(value.days) || std::fabs(value.days) > 3.0e6)
        return false;
    return inRange(toDate(value));
}

QDate AutomationDateTime::toDate(AutomationDate value)
{
    if (!std::isfinite(value.days) || std::fabs(value.days) > 3.0e6)
        return {};
    // A fraction that rounds up to a full day carries into the next date here, and toTime then
    // gives midnight, so the two agree.
    return zeroDate.addDays(floorDiv(toLinearMsecs(value), msecsPerDay));
}

QTime AutomationDateTime::toTime(AutomationDate value)
{
    if (!std::isfinite(value.days) || std::fabs(value.days) > 3.0e6)
        return {};
    const qint64 msecs = toLinearMsecs(value);
    return QTime::fromMSecsSinceStartOfDay(int(msecs - floorDiv(msecs, msecsPerDay) * msecsPerDay));
}

QDateTime AutomationDateTime::toDateTime(AutomationDate value)
{
    if (!isValid(value))
        return {};
    return QDateTime(toDate(value), toTime(value), Qt::LocalTime);
}

std::optional<AutomationDate> AutomationDateTime::fromDate(QDate date, QTime time)
{
    // Also rejects impossible dates such as 30 February, which QDate marks invalid; make() relies
    // on this for its date fields.
    if (!inRange(date) || !time.isValid())
        return std::nullopt;
    return fromLinearMsecs(zeroDate.daysTo(date) * msecsPerDay + time.msecsSinceStartOfDay());
}

std::optional<AutomationDate> AutomationDateTime::fromDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return std::nullopt;
    const QDateTime local = LocalTime::toLocal(dateTime);
    return fromDate(local.date(), local.time());
}

std::optional<AutomationDate> AutomationDateTime::make(int year, int month, int day, int hour, int minute, int second)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return fromDate(QDate(year, month, day), QTime(hour, minute, second));
}

AutomationDate AutomationDateTime::now()
{
    return *fromDateTime(LocalTime::currentDateTime());
}

AutomationDate AutomationDateTime::today()
{
    return datePart(now());
}

// An out-of-range value arrives here as a null QDate, whose year, month and day are all 0.
int AutomationDateTime::year(AutomationDate value)
{
    return toDate(value).year();
}

int AutomationDateTime::quarter(AutomationDate value)
{
    return (month(value) - 1) / 3 + 1;
}

int AutomationDateTime::month(AutomationDate value)
{
    return toDate(value).month();
}

int AutomationDateTime::day(AutomationDate value)
{
    return toDate(value).day();
}

int AutomationDateTime::hour(AutomationDate value)
{
    return toTime(value).hour();
}

int AutomationDateTime::minute(AutomationDate value)
{
    return toTime(value).minute();
}

int AutomationDateTime::second(AutomationDate value)
{
    return toTime(value).second();
}

int AutomationDateTime::weekday(AutomationDate value)
{
    // Qt numbers Monday 1 to Sunday 7. The remainder turns Sunday into 0, so Sunday gives 1 and
    // Saturday 6 + 1 = 7.
    return toDate(value).dayOfWeek() % 7 + 1;
}

AutomationDate AutomationDateTime::datePart(AutomationDate value)
{
    return fromLinearMsecs(floorDiv(toLinearMsecs(value), msecsPerDay) * msecsPerDay);
}

bool AutomationDateTime::hasTimeOfDay(AutomationDate value)
{
    // Tested after rounding to the millisecond, so floating-point noise below half a millisecond
    // does not count as a time.
    return toLinearMsecs(value) % msecsPerDay != 0;
}

std::optional<AutomationDate> AutomationDateTime::add(DateUnit unit, qint64 count, AutomationDate value)
{
    if (!isValid(value))
        return std::nullopt;
    // Beyond this many units every result is out of range; the bound also keeps the sums below exact.
    constexpr qint64 bound = 400'000'000'000LL;
    if (count > bound || count < -bound)
        return std::nullopt;
    qint64 months = 0;
    qint64 msecs = 0;
    switch (unit) {
    case DateUnit::Year:
        months = count * 12;
        break;
    case DateUnit::Quarter:
        months = count * 3;
        break;
    case DateUnit::Month:
        months = count;
        break;
    case DateUnit::Week:
        msecs = count * 7 * msecsPerDay;
        break;
    case DateUnit::Day:
        msecs = count * msecsPerDay;
        break;
    case DateUnit::Hour:
        msecs = count * 3'600'000;
        break;
    case DateUnit::Minute:
        msecs = count * 60'000;
        break;
    case DateUnit::Second:
        msecs = count * 1000;
        break;
    }
    if (unit == DateUnit::Year || unit == DateUnit::Quarter || unit == DateUnit::Month) {
        const QDate date = toDate(value);
        // Counting months from year 0 makes the year carry a plain division: 31 January 2023 plus
        // 1 month gives 2023 * 12 + 0 + 1 = 24'277, which splits into year 2023 and month 2, and
        // the day becomes min(31, 28) = 28.
        const qint64 index = qint64(date.year()) * 12 + (date.month() - 1) + months;
        // The limits are January 100 and December 9999. Past this test the index is positive, so /
        // and % need no flooring.
        if (index < 100 * 12 || index > 9999 * 12 + 11)
            return std::nullopt;
        const int year = int(index / 12);
        const int month = int(index % 12) + 1;
        const int day = std::min(date.day(), QDate(year, month, 1).daysInMonth());
        return fromDate(QDate(year, month, day), toTime(value));
    }
    const AutomationDate result = fromLinearMsecs(toLinearMsecs(value) + msecs);
    if (!isValid(result))
        return std::nullopt;
    return result;
}

qint64 AutomationDateTime::diff(DateUnit unit, AutomationDate from, AutomationDate to)
{
    const QDate a = toDate(from);
    const QDate b = toDate(to);
    const qint64 ma = toLinearMsecs(from);
    const qint64 mb = toLinearMsecs(to);
    switch (unit) {
    case DateUnit::Year:
        return b.year() - a.year();
    case DateUnit::Quarter:
        return 4 * qint64(b.year() - a.year()) + ((b.month() - 1) / 3) - ((a.month() - 1) / 3);
    case DateUnit::Month:
        return 12 * qint64(b.year() - a.year()) + b.month() - a.month();
    case DateUnit::Week:
        // Truncates toward zero, so 13 days count as 1 week and -13 as -1.
        return a.daysTo(b) / 7;
    case DateUnit::Day:
        return a.daysTo(b);
    case DateUnit::Hour:
        // Flooring both ends before subtracting counts boundaries, not elapsed time: 10:59 to
        // 11:01 is 1 hour, 10:01 to 10:59 is 0.
        return floorDiv(mb, 3'600'000) - floorDiv(ma, 3'600'000);
    case DateUnit::Minute:
        return floorDiv(mb, 60'000) - floorDiv(ma, 60'000);
    case DateUnit::Second:
        return floorDiv(mb, 1000) - floorDiv(ma, 1000);
    }
    return 0;
}

} // namespace qv
