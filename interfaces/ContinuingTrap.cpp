/*
 * A failure is kept, not logged at once: a later failed step overwrites m_last, and the destructor
 * reports what is left.
 */
#include "interfaces/ContinuingTrap.h"

#include "interfaces/ErrorLogClient.h"
#include "interfaces/ErrorTrap.h"

namespace qv {

ContinuingTrap::ContinuingTrap(QString component, QString module, QString routine)
    : m_component(std::move(component))
    , m_module(std::move(module))
    , m_routine(std::move(routine))
{
}

ContinuingTrap::~ContinuingTrap()
{
    if (m_last)
        ErrorLogClient::logFailure(m_component, m_module, m_routine, *m_last);
}

bool ContinuingTrap::step(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& failure) {
        if (ErrorTrap::PassOn::passesOn(failure))
            throw;
        // A failure already logged is not kept, so step() returns false while hasFailed() stays as
        // it was.
        if (ErrorTrap::wasLogged(failure))
            return false;
        m_last = AutomationError::fromFailure(failure);
    }
    return false;
}

} // namespace qv
