#pragma once

#include <QLocale>
#include <QString>

namespace qv {

// The user's regional formats, read from QLocale: the order and separators of dates, the decimal
// and thousands separators, month and day names and the four named date and time formats. Every
// conversion and pattern of the runtime reads them here, so pinning a locale pins them all.
class RegionalSettings
{
public:
    enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

    // The locale in force: the pinned one, else the system's.
    static QLocale locale();
    // Tests pin a locale so that results do not depend on the machine; unpin() returns to the system's.
    static void pin(const QLocale& locale);
    static void unpin();

    static DateOrder dateOrder();
    static QString dateSeparator();
    static QString timeSeparator();
    static QString decimalSeparator();
    static QString groupSeparator();

    // Month 1 to 12; abbreviated or full, as the name stands on its own ("Mar", "März").
    static QString monthName(int month, bool abbreviated);
    // Weekday 1 (Sunday) to 7 (Saturday).
    static QString dayName(int weekday, bool abbreviated);
    static QString amText();
    static QString pmText();

    // The named formats as QLocale format strings. The short date always has a four-digit year and
    // the long time no time-zone part, since automation dates carry none.
    static QString shortDateFormat();
    static QString longDateFormat();
    static QString shortTimeFormat();
    static QString longTimeFormat();
};

} // namespace qv
