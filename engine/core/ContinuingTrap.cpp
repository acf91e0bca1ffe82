/*
 * Runs the steps of a routine, turning a step's exception into a false result, and logs on
 * destruction only the latest failure; a later successful step does not clear it.
 */
#include "engine/core/ContinuingTrap.h"

#include "interfaces/ErrorLogClient.h"

namespace qv {

ContinuingTrap::ContinuingTrap(QString module, QString routine)
    : m_module(std::move(module))
    , m_routine(std::move(routine))
{
}

ContinuingTrap::~ContinuingTrap()
{
    if (m_last)
        ErrorLogClient::logFailure(QStringLiteral("Stowlet"), m_module, m_routine, *m_last);
}

bool ContinuingTrap::step(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const AutomationError& failure) {
        m_last = failure;
    } catch (const std::exception& failure) {
        // Converted so that the destructor has one error type to log.
        m_last = AutomationError(AutomationError::AutomationFailure, QString::fromLocal8Bit(failure.what()));
    }
    return false;
}

} // namespace qv
