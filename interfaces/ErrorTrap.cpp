#include "interfaces/ErrorTrap.h"

#include <utility>

namespace qv {

namespace {
    thread_local ErrorTrap::PassOn::Picks t_passedOn = nullptr;
} // namespace

ErrorTrap::PassOn::PassOn(Picks picks)
    : m_outer(std::exchange(t_passedOn, picks))
{
}

ErrorTrap::PassOn::~PassOn()
{
    t_passedOn = m_outer;
}

bool ErrorTrap::PassOn::passesOn(const std::exception& failure)
{
    return t_passedOn && t_passedOn(failure);
}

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
