#include "platform/automation/AutomationError.h"

namespace qv {

AutomationError::AutomationError(qint32 number, QString description, QString source)
    : m_number(number)
    , m_description(std::move(description))
    , m_source(std::move(source))
    , m_what(QStringLiteral("%1 (%2)").arg(m_description).arg(m_number).toUtf8())
{
}

} // namespace qv
