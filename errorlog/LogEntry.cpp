#include "errorlog/LogEntry.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"
#include "platform/runtime/VariantConversion.h"

namespace qv {

namespace {

    LogEntry::Clock& clock()
    {
        static LogEntry::Clock s_clock;
        return s_clock;
    }

    const QString separator = QStringLiteral(" : ");

    bool breaksOrControls(QChar c)
    {
        return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph;
    }

    QString escaped(QChar c)
    {
        switch (c.unicode()) {
        case u'\n':
            return QStringLiteral("\\n");
        case u'\r':
            return QStringLiteral("\\r");
        case u'\t':
            return QStringLiteral("\\t");
        default:
            return c.unicode() < 0x100 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                       : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }

} // namespace

QString LogEntry::lineField(const QString& field)
{
    qsizetype kept = field.size();
    if (kept > maxFieldLength) {
        kept = maxFieldLength;
        // A character made of two halves is kept whole or not at all.
        if (field.at(kept - 1).isHighSurrogate())
            --kept;
    }
    QString out;
    out.reserve(kept);
    for (const QChar c : QStringView(field).first(kept)) {
        if (breaksOrControls(c))
            out += escaped(c);
        else
            out += c;
    }
    if (kept < field.size())
        out += QStringLiteral(" [cut, %1 characters in all]").arg(field.size());
    return out;
}

void LogEntry::setClock(Clock clock)
{
    qv::clock() = std::move(clock);
}

AutomationDate LogEntry::now()
{
    return clock() ? clock()() : AutomationDateTime::now();
}

QVariant LogEntry::numberText() const
{
    return QString::number(m_number);
}

void LogEntry::setNumberText(const QVariant& value)
{
    // Through text, as the interface holds it: regional decimals round half to even; text that is
    // no number, or a number outside the 16-bit range, leaves the value as it was.
    const Converted<QString> text = VariantConversion::toText(value);
    if (!text.ok())
        return;
    const Converted<qint16> number = VariantConversion::toInteger(text.value);
    if (number.ok())
        m_number = number.value;
}

QString LogEntry::stamp(AutomationDate moment)
{
    return DatePattern::format(moment, DatePattern::logLineStamp);
}

QString LogEntry::text() const
{
    const QString stamp = LogEntry::stamp(now());
    // " : " + type + " : " + component + " : " + module + " : " + routine + " : " + number or "-" + " : " + description
    const QString kind = !m_errorType.isEmpty() ? m_errorType
        : m_number != 0                         ? QStringLiteral("System")
                                                : QStringLiteral("Application");
    const QString number = m_errorType.isEmpty() && m_number != 0 ? QString::number(m_number) : QStringLiteral("-");
    // Each field on the one line: line breaks and control characters escaped, an overlong one cut.
    return stamp % separator % lineField(kind) % separator % lineField(m_componant) % separator % lineField(m_module)
        % separator % lineField(m_routine) % separator % number % separator % lineField(m_description);
}

} // namespace qv
