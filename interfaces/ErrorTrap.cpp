#include "interfaces/ErrorTrap.h"

namespace qv {

ErrorTrap::ErrorTrap(QString component, QString module)
    : m_component(std::move(component))
    , m_module(std::move(module))
{
}

void ErrorTrap::log(QAnyStringView routine, const QString& message) const
{
    ErrorLogClient::log(m_component, m_module, routine.toString(), message);
}

void ErrorTrap::logFailure(QAnyStringView routine, const std::exception& failure) const
{
    ErrorLogClient::logFailure(m_component, m_module, routine.toString(), failure);
}

} // namespace qv
