/*
 * Derives date, time and number formats from a single QLocale, the pinned one if set and otherwise
 * the system's. Only the pin is stored, so pinning or unpinning takes effect on the next call.
 * Date order and separators are worked out from the same format strings that the named formats
 * return, so the two agree.
 */
#include "platform/runtime/RegionalSettings.h"

#include <optional>

namespace qv {

namespace {

    std::optional<QLocale>& pinnedLocale()
    {
        // Shared by the whole process: a pin stays until unpin() or another pin replaces it.
        static std::optional<QLocale> pinned;
        return pinned;
    }

    // The first run of characters between two fields of a QLocale format, e.g. "." in "dd.MM.yy".
    QString firstSeparator(const QString& format, const QString& fieldLetters, const QString& fallback)
    {
        // For "d. M. yyyy" the first loop stops at once, the second passes the d, the third
        // collects ". " and trimming leaves ".".
        int i = 0;
        while (i < format.size() && !fieldLetters.contains(format.at(i)))
            ++i;
        while (i < format.size() && fieldLetters.contains(format.at(i)))
            ++i;
        QString separator;
        while (i < format.size() && !format.at(i).isLetter())
            separator += format.at(i++);
        // A blank between the fields (as in "d MMM yyyy") is no separator to write between numbers.
        separator = separator.trimmed();
        return separator.isEmpty() ? fallback : separator;
    }

    QString withoutTimeZone(QString format)
    {
        // In "HH:mm:ss t" the trim also drops the blank left in front of the zone.
        format.remove(QLatin1Char('t'));
        return format.trimmed();
    }

} // namespace

QLocale RegionalSettings::locale()
{
    return pinnedLocale().value_or(QLocale::system());
}

void RegionalSettings::pin(const QLocale& locale)
{
    pinnedLocale() = locale;
}

void RegionalSettings::unpin()
{
    pinnedLocale().reset();
}

RegionalSettings::DateOrder RegionalSettings::dateOrder()
{
    const QString format = shortDateFormat();
    const qsizetype d = format.indexOf(QLatin1Char('d'));
    const qsizetype m = format.indexOf(QLatin1Char('M'));
    const qsizetype y = format.indexOf(QLatin1Char('y'));
    // A letter missing from the format has index -1, so positions are tested before they are
    // compared. "M/d/yyyy" has M at 0 and d at 2, which gives MonthDayYear.
    if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m))
        return DateOrder::YearMonthDay;
    if (m >= 0 && d >= 0 && m < d)
        return DateOrder::MonthDayYear;
    return DateOrder::DayMonthYear;
}

QString RegionalSettings::dateSeparator()
{
    return firstSeparator(shortDateFormat(), QStringLiteral("dMy"), QStringLiteral("/"));
}

QString RegionalSettings::timeSeparator()
{
    return firstSeparator(longTimeFormat(), QStringLiteral("hHm"), QStringLiteral(":"));
}

QString RegionalSettings::decimalSeparator()
{
    return locale().decimalPoint();
}

QString RegionalSettings::groupSeparator()
{
    return locale().groupSeparator();
}

QString RegionalSettings::monthName(int month, bool abbreviated)
{
    return locale().standaloneMonthName(month, abbreviated ? QLocale::ShortFormat : QLocale::LongFormat);
}

QString RegionalSettings::dayName(int weekday, bool abbreviated)
{
    // Qt counts Monday as 1 and Sunday as 7, so Sunday 1 becomes 7 and Saturday 7 becomes 6.
    const int qtDay = weekday == 1 ? 7 : weekday - 1;
    return locale().dayName(qtDay, abbreviated ? QLocale::ShortFormat : QLocale::LongFormat);
}

QString RegionalSettings::amText()
{
    return locale().amText();
}

QString RegionalSettings::pmText()
{
    return locale().pmText();
}

QString RegionalSettings::shortDateFormat()
{
    // Some locales' short date has a two-digit year ("dd.MM.yy"); written dates must read back
    // to the same century, so the year is always written in full.
    QString format = locale().dateFormat(QLocale::ShortFormat);
    // Without this test, replacing "yy" would turn a "yyyy" into eight letters.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString RegionalSettings::longDateFormat()
{
    return locale().dateFormat(QLocale::LongFormat);
}

QString RegionalSettings::shortTimeFormat()
{
    return withoutTimeZone(locale().timeFormat(QLocale::ShortFormat));
}

QString RegionalSettings::longTimeFormat()
{
    return withoutTimeZone(locale().timeFormat(QLocale::LongFormat));
}

} // namespace qv
