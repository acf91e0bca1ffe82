/*
 * Turns free-form date text into an automation date in two passes: the text is first cut into
 * numbers, words and time separators, then the tokens are sorted into date numbers, a month name,
 * a time and a half-day marker. Only after that do the date numbers get their meaning, since it
 * depends on how many there are and on whether a month name was seen. A failure at any stage ends
 * the parse with a type mismatch, so no partly read date comes out.
 */
#include "platform/runtime/DateText.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/RegionalSettings.h"

#include <QDate>
#include <QList>

namespace qv {

namespace {

    struct Token
    {
        // Date separators leave no token and only end a number or word; the text stays empty for a
        // time separator.
        enum class Kind { Number, Word, TimeSeparator } kind;
        QString text;
    };

    // The tokenizer ends a word at a dot, so the locale's abbreviations must lose theirs before
    // the two can match.
    QString stripDot(QString name)
    {
        while (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        return name.toCaseFolded();
    }

    // The 1-based index of the name that the word is, in long or short form, with a trailing dot or
    // not, in any case; 0 when it is none of them.
    int nameIndex(const QString& word, int count, QString (QLocale::*name)(int, QLocale::FormatType) const,
        QString (QLocale::*standaloneName)(int, QLocale::FormatType) const)
    {
        const QLocale locale = RegionalSettings::locale();
        const QString folded = word.toCaseFolded();
        for (int index = 1; index <= count; ++index) {
            // Some languages spell a month differently inside a date and on its own, so both
            // spellings are tried in both lengths.
            for (QLocale::FormatType type : { QLocale::LongFormat, QLocale::ShortFormat }) {
                if (folded == stripDot((locale.*name)(index, type))
                    || folded == stripDot((locale.*standaloneName)(index, type)))
                    return index;
            }
        }
        return 0;
    }

    int monthFromName(const QString& word)
    {
        return nameIndex(word, 12, &QLocale::monthName, &QLocale::standaloneMonthName);
    }

    bool isDayName(const QString& word)
    {
        return nameIndex(word, 7, &QLocale::dayName, &QLocale::standaloneDayName) != 0;
    }

    int fullYear(const QString& digits)
    {
        const int value = digits.toInt();
        // The count of digits decides, not the value: 0029 stays year 29, while 29 becomes 2029
        // and 30 becomes 1930.
        if (digits.size() > 2)
            return value;
        return value < 30 ? 2000 + value : 1900 + value;
    }

} // namespace

Converted<AutomationDate> DateText::parse(const QString& text)
{
    using Result = Converted<AutomationDate>;
    const QString timeSeparator = RegionalSettings::timeSeparator();
    QList<Token> tokens;
    const QString s = text.trimmed();
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s.at(i);
        if (c.isDigit() && c.unicode() < 128) {
            qsizetype j = i;
            while (j < s.size() && s.at(j).isDigit() && s.at(j).unicode() < 128)
                ++j;
            tokens.append({ Token::Kind::Number, s.mid(i, j - i) });
            i = j;
        } else if (c.isLetter()) {
            qsizetype j = i;
            while (j < s.size() && s.at(j).isLetter())
                ++j;
            tokens.append({ Token::Kind::Word, s.mid(i, j - i) });
            i = j;
        } else if (c == QLatin1Char(':') || (!timeSeparator.isEmpty() && s.mid(i).startsWith(timeSeparator))) {
            // Tested ahead of the date separators, so a character that serves as both counts as a
            // time separator.
            tokens.append({ Token::Kind::TimeSeparator, {} });
            i += c == QLatin1Char(':') ? 1 : timeSeparator.size();
        } else if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.')
            || c == QLatin1Char(',') || RegionalSettings::dateSeparator().contains(c)) {
            ++i;
        } else {
            return Result::fail(ConversionFailure::TypeMismatch);
        }
    }

    QStringList dateNumbers;
    int monthByName = 0;
    int hour = -1, minute = 0, second = 0;
    int meridiem = 0; // 1 AM, 2 PM
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens.at(i);
        if (token.kind == Token::Kind::Number) {
            const bool startsTime = i + 1 < tokens.size() && tokens.at(i + 1).kind == Token::Kind::TimeSeparator;
            if (!startsTime) {
                dateNumbers.append(token.text);
                continue;
            }
            // Fails on a second time in the text and on an hour with no number after its
            // separator.
            if (hour >= 0 || i + 2 >= tokens.size() || tokens.at(i + 2).kind != Token::Kind::Number)
                return Result::fail(ConversionFailure::TypeMismatch);
            hour = token.text.toInt();
            minute = tokens.at(i + 2).text.toInt();
            i += 2;
            // Seconds are optional, but a separator left over, as in 10:30:, is met by the last
            // branch and fails.
            if (i + 2 < tokens.size() && tokens.at(i + 1).kind == Token::Kind::TimeSeparator
                && tokens.at(i + 2).kind == Token::Kind::Number) {
                second = tokens.at(i + 2).text.toInt();
                i += 2;
            }
        } else if (token.kind == Token::Kind::Word) {
            const QString folded = token.text.toCaseFolded();
            const QLocale locale = RegionalSettings::locale();
            // A marker counts only after the time has been read; before it, the word is tried as a
            // month or day name.
            if (hour >= 0 && meridiem == 0
                && (folded == locale.amText().toCaseFolded() || folded == QLatin1String("am")))
                meridiem = 1;
            else if (hour >= 0 && meridiem == 0
                && (folded == locale.pmText().toCaseFolded() || folded == QLatin1String("pm")))
                meridiem = 2;
            else if (const int month = monthFromName(token.text); month != 0 && monthByName == 0)
                monthByName = month;
            else if (!isDayName(token.text))
                return Result::fail(ConversionFailure::TypeMismatch);
        } else {
            return Result::fail(ConversionFailure::TypeMismatch);
        }
    }

    if (meridiem != 0) {
        if (hour < 1 || hour > 12)
            return Result::fail(ConversionFailure::TypeMismatch);
        // The remainder turns 12 into 0 before the afternoon's 12 is added, so 12 AM is 0, 12 PM
        // is 12 and 3 PM is 15.
        hour = hour % 12 + (meridiem == 2 ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59)
        return Result::fail(ConversionFailure::TypeMismatch);

    int year = 1899, month = 12, day = 30;
    const int currentYear = QDate::currentDate().year();
    const auto order = RegionalSettings::dateOrder();
    if (monthByName != 0) {
        month = monthByName;
        if (dateNumbers.size() == 1) {
            day = dateNumbers.at(0).toInt();
            year = currentYear;
        } else if (dateNumbers.size() == 2) {
            // More than two digits mark the year: 2020 Mar 5 takes the year first, while 5 Mar 20
            // and Mar 5 20 both give day 5 of 2020.
            const bool yearFirst = dateNumbers.at(0).size() > 2;
            year = fullYear(dateNumbers.at(yearFirst ? 0 : 1));
            day = dateNumbers.at(yearFirst ? 1 : 0).toInt();
        } else {
            return Result::fail(ConversionFailure::TypeMismatch);
        }
    } else if (dateNumbers.size() == 3) {
        // A long first number overrides the regional order, so 2020-03-05 is 5 March in each of
        // them.
        if (dateNumbers.at(0).size() > 2 || order == RegionalSettings::DateOrder::YearMonthDay) {
            year = fullYear(dateNumbers.at(0));
            month = dateNumbers.at(1).toInt();
            day = dateNumbers.at(2).toInt();
        } else if (order == RegionalSettings::DateOrder::MonthDayYear) {
            month = dateNumbers.at(0).toInt();
            day = dateNumbers.at(1).toInt();
            year = fullYear(dateNumbers.at(2));
        } else {
            day = dateNumbers.at(0).toInt();
            month = dateNumbers.at(1).toInt();
            year = fullYear(dateNumbers.at(2));
        }
    } else if (dateNumbers.size() == 2) {
        // Without a year, the year-first order still puts the month ahead of the day: 3/5 is 5
        // March there and 3 May in day-first regions.
        const bool monthFirst = order != RegionalSettings::DateOrder::DayMonthYear;
        month = dateNumbers.at(monthFirst ? 0 : 1).toInt();
        day = dateNumbers.at(monthFirst ? 1 : 0).toInt();
        year = currentYear;
    } else if (!dateNumbers.isEmpty() || hour < 0) {
        // Reached by a lone number, by four or more, and by text with neither date nor time, the
        // empty text included.
        return Result::fail(ConversionFailure::TypeMismatch);
    }

    // Without a time the hour is still -1 and becomes midnight.
    const auto result = AutomationDateTime::make(year, month, day, std::max(hour, 0), minute, second);
    if (!result)
        return Result::fail(ConversionFailure::TypeMismatch);
    return Result::success(*result);
}

} // namespace qv
