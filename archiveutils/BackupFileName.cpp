/*
 * Reads the moment out of a dated backup file name and formats such a moment for display. dateOf
 * checks the name's length and shape first, then picks the number fields by fixed position and
 * adds them to the first of the month, so that a field beyond its usual range carries over.
 */
#include "archiveutils/BackupFileName.h"

#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"

namespace qv {

namespace {

    // Digits where the date pattern has letters, hyphens where it has hyphens.
    bool hasDatedPrefix(const QString& name)
    {
        const QString& pattern = BackupFileName::dateFormat;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            // Needs a name at least as long as the pattern; dateOf compares the sizes before it
            // calls this.
            const QChar c = name.at(i);
            if (pattern.at(i) == QLatin1Char('-') ? c != QLatin1Char('-')
                                                  : (c < QLatin1Char('0') || c > QLatin1Char('9')))
                return false;
        }
        return true;
    }

    int field(const QString& name, qsizetype position, qsizetype length)
    {
        return name.mid(position, length).toInt();
    }

    int floorDiv(int value, int divisor)
    {
        // Rounds down, where plain division rounds towards zero. Month 00 has index -1, and
        // floorDiv(-1, 12) is -1, so the date falls in month 12 of the year before.
        return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
    }

} // namespace

AutomationDate BackupFileName::dateOf(const QString& fileName, const QString& configName)
{
    const qsizetype prefixLength = dateFormat.size();
    if (configName.isEmpty() || fileName.size() != prefixLength + configName.size()
        || fileName.indexOf(configName, 0, Qt::CaseInsensitive) != prefixLength || !hasDatedPrefix(fileName))
        return {};

    // Month and day carry into the year and month, the time of day into the date.
    const int monthIndex = field(fileName, 4, 2) - 1;
    const int year = field(fileName, 0, 4) + floorDiv(monthIndex, 12);
    const int month = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    const std::optional<AutomationDate> firstOfMonth = AutomationDateTime::make(year, month, 1);
    const AutomationError overflow = AutomationError::overflow();
    if (!firstOfMonth)
        throw overflow;
    // Counted from the first of the month, so day 01 adds nothing and day 00 takes one day away:
    // "20240300-240000-" gives -86400 + 86400 = 0, which is 1 March 2024 at midnight.
    const qint64 offsetSeconds = qint64(field(fileName, 6, 2) - 1) * 86400 + qint64(field(fileName, 9, 2)) * 3600
        + qint64(field(fileName, 11, 2)) * 60 + field(fileName, 13, 2);
    const AutomationDate date
        = AutomationDateTime::fromLinearMsecs(AutomationDateTime::toLinearMsecs(*firstOfMonth) + offsetSeconds * 1000);
    if (!AutomationDateTime::isValid(date))
        throw overflow;
    return date;
}

QString BackupFileName::displayDate(AutomationDate date)
{
    return DatePattern::format(date, QStringLiteral("Long Date")) + QLatin1Char(' ')
        + DatePattern::format(date, QStringLiteral("Long Time"));
}

} // namespace qv
