/*
 * Builds store file names from three moments and reads the span back out of them. Reading goes
 * through one chain: the extension is checked, the name is split at "-", and the first two pieces
 * must be full stamps. The third piece is never examined.
 */
#include "engine/periods/PeriodFileName.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"

#include <QStringList>

namespace qv {

namespace {
    const QString s_extension = QStringLiteral(".pst");
    constexpr qsizetype s_stampLength = 14;

    // True for empty text as well, so readStamp checks the length first.
    bool allDigits(QStringView text)
    {
        for (const QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        return true;
    }

    std::optional<AutomationDate> readStamp(QStringView text)
    {
        if (text.size() != s_stampLength || !allDigits(text))
            return std::nullopt;
        const auto field = [&](qsizetype from, qsizetype length) { return text.mid(from, length).toInt(); };
        // Fixed positions give the fields: "20240105093000" becomes year 2024, month 1, day 5,
        // hour 9, minute 30, second 0.
        return AutomationDateTime::make(field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2), field(12, 2));
    }

    // The "-"-separated parts of a store file name without its extension; empty when it has fewer
    // than three, the span and at least the part that keeps files apart.
    QStringList parts(const QString& name)
    {
        if (!PeriodFileName::isStoreFile(name))
            return {};
        // Chopping by length also fits ".PST", since isStoreFile ignores case.
        const QStringList pieces = name.chopped(s_extension.size()).split(QLatin1Char('-'));
        return pieces.size() >= 3 ? pieces : QStringList();
    }
} // namespace

QString PeriodFileName::make(AutomationDate first, AutomationDate last, AutomationDate madeAt)
{
    if (first == AutomationDate {} || last == AutomationDate {})
        return QString();
    return DatePattern::format(first, stamp) + QLatin1Char('-') + DatePattern::format(last, stamp) + QLatin1Char('-')
        + DatePattern::format(madeAt, stamp) + s_extension;
}

std::optional<PeriodFileName::Span> PeriodFileName::parse(const QString& name)
{
    const QStringList pieces = parts(name);
    if (pieces.isEmpty())
        return std::nullopt;
    const std::optional<AutomationDate> first = readStamp(pieces.at(0));
    const std::optional<AutomationDate> last = readStamp(pieces.at(1));
    if (!first || !last)
        return std::nullopt;
    return Span { *first, *last };
}

QString PeriodFileName::spanKey(const QString& name)
{
    // Parsing first keeps a name such as "a-b-c.pst", which has enough parts but no stamps, from
    // yielding a key.
    if (!parse(name))
        return QString();
    const QStringList pieces = parts(name);
    return pieces.at(0) + QLatin1Char('-') + pieces.at(1);
}

bool PeriodFileName::isStoreFile(const QString& name)
{
    return name.endsWith(s_extension, Qt::CaseInsensitive);
}

} // namespace qv
