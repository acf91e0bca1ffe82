/*
 * Turns an automation date into text, either through a named regional format or by scanning a
 * pattern from left to right. Each pass finds a run of one letter, ignoring case, uses as much of
 * it as a field of that letter can take, and leaves the rest for the next pass. The order of
 * fields matters for m, which is minutes or month depending on the field before it. An invalid
 * date gives an empty string.
 */
#include "platform/runtime/DatePattern.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/RegionalSettings.h"
#include "platform/runtime/RuntimeLog.h"

namespace qv {

namespace {

    QString twoDigits(int value)
    {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }

    // Week of the year with Sunday as the first day and the week of 1 January as week 1.
    int weekOfYear(QDate date)
    {
        const QDate first(date.year(), 1, 1);
        const int firstWeekday = first.dayOfWeek() % 7; // 0 for Sunday
        // firstWeekday extends the first week back to its Sunday: when 1 January is a Saturday
        // (6), 2 January gives (1 + 6) / 7 + 1 = 2.
        return (first.daysTo(date) + firstWeekday) / 7 + 1;
    }

} // namespace

QString DatePattern::generalDate(AutomationDate value)
{
    if (!AutomationDateTime::isValid(value))
        return {};
    const QLocale locale = RegionalSettings::locale();
    QString text = locale.toString(AutomationDateTime::toDate(value), RegionalSettings::shortDateFormat());
    // At midnight the time is left out and only the date is shown.
    if (AutomationDateTime::hasTimeOfDay(value))
        text += QLatin1Char(' ')
            + locale.toString(AutomationDateTime::toTime(value), RegionalSettings::longTimeFormat());
    return text;
}

QString DatePattern::format(AutomationDate value, const QString& pattern)
{
    if (!AutomationDateTime::isValid(value)) {
        qCDebug(lcRuntime) << "no date to format:" << value.days;
        return {};
    }
    const QDate date = AutomationDateTime::toDate(value);
    const QTime time = AutomationDateTime::toTime(value);
    const QLocale locale = RegionalSettings::locale();

    // A named format must match the whole pattern, in any case; other text goes on to the scan
    // below.
    const QString named = pattern.toLower();
    if (pattern.isEmpty())
        return generalDate(value);
    if (named == QLatin1String("short date"))
        return locale.toString(date, RegionalSettings::shortDateFormat());
    if (named == QLatin1String("long date"))
        return locale.toString(date, RegionalSettings::longDateFormat());
    if (named == QLatin1String("short time"))
        return locale.toString(time, RegionalSettings::shortTimeFormat());
    if (named == QLatin1String("long time"))
        return locale.toString(time, RegionalSettings::longTimeFormat());

    QString out;
    // True while the last field written was an hour. Separators and literals leave it alone, so in
    // "hh:mm dd/mm" the first mm is minutes and the second the month.
    bool afterHour = false;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i).toLower();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == c)
            ++run;
        qsizetype used = 1;
        bool isField = true;
        switch (c.unicode()) {
        case 'y':
            // A run of three uses only two letters: "yyy" prints the two-digit year, then the
            // left-over y as the day of the year.
            used = run >= 4 ? 4 : run >= 2 ? 2 : 1;
            out += used == 4 ? QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'))
                : used == 2  ? twoDigits(date.year() % 100)
                             : QString::number(date.dayOfYear());
            break;
        case 'm':
            used = std::min<qsizetype>(run, 4);
            if (used <= 2 && afterHour)
                out += used == 2 ? twoDigits(time.minute()) : QString::number(time.minute());
            else if (used <= 2)
                out += used == 2 ? twoDigits(date.month()) : QString::number(date.month());
            else
                out += RegionalSettings::monthName(date.month(), used == 3);
            break;
        case 'q':
            // used stays 1, so "qq" prints the quarter twice.
            out += QString::number((date.month() - 1) / 3 + 1);
            break;
        case 'd':
            used = std::min<qsizetype>(run, 4);
            out += used == 1 ? QString::number(date.day())
                : used == 2  ? twoDigits(date.day())
                             : RegionalSettings::dayName(date.dayOfWeek() % 7 + 1, used == 3);
            break;
        case 'w':
            used = std::min<qsizetype>(run, 2);
            out += QString::number(used == 2 ? weekOfYear(date) : date.dayOfWeek() % 7 + 1);
            break;
        case 'h':
            used = std::min<qsizetype>(run, 2);
            out += used == 2 ? twoDigits(time.hour()) : QString::number(time.hour());
            break;
        case 's':
            used = std::min<qsizetype>(run, 2);
            out += used == 2 ? twoDigits(time.second()) : QString::number(time.second());
            break;
        case '/':
            out += RegionalSettings::dateSeparator();
            isField = false;
            break;
        case ':':
            out += RegionalSettings::timeSeparator();
            isField = false;
            break;
        default:
            // Taken from the pattern and not from the lower-cased c, so literal text keeps its
            // case.
            out += pattern.at(i);
            isField = false;
            break;
        }
        if (isField)
            afterHour = c == QLatin1Char('h');
        // Advances by used, not run, so left-over letters start a field of their own. used is at
        // least 1, which guarantees that the loop ends.
        i += used;
    }
    return out;
}

} // namespace qv
