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

} // namespace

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

QString LogEntry::text() const
{
    // "/" and ":" in the pattern are the regional date and time separators.
    const QString stamp = DatePattern::format(now(), QStringLiteral("dd/mm/yy hh:mm:ss"));
    // " : " + type + " : " + component + " : " + module + " : " + routine + " : " + number or "-" + " : " + description
    const QString kind = !m_errorType.isEmpty() ? m_errorType
        : m_number != 0                         ? QStringLiteral("System")
                                                : QStringLiteral("Application");
    const QString number = m_errorType.isEmpty() && m_number != 0 ? QString::number(m_number) : QStringLiteral("-");
    return stamp % separator % kind % separator % m_componant % separator % m_module % separator % m_routine % separator
        % number % separator % m_description;
}

} // namespace qv
