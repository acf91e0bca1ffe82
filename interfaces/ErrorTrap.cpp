/*
 * Logs the failures that traps catch and lets code further up the call stack change that for its
 * own thread. PassOn, Quiet and Noting each put themselves in a thread-local slot and restore the
 * previous occupant when destroyed, so they must end in reverse order of creation, as stack
 * objects do. ErrorTrap's value and run ask PassOn before they call logFailure, which consults the
 * other two.
 */
#include "interfaces/ErrorTrap.h"

#include <utility>

namespace qv {

namespace {
    thread_local ErrorTrap::PassOn::Picks t_passedOn = nullptr;
    thread_local const ErrorTrap::Quiet* t_quiet = nullptr;
    thread_local const ErrorTrap::Noting* t_noting = nullptr;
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

ErrorTrap::Quiet::Quiet(Picks picks)
    : m_picks(std::move(picks))
    , m_outer(std::exchange(t_quiet, this))
{
}

ErrorTrap::Quiet::~Quiet()
{
    t_quiet = m_outer;
}

bool ErrorTrap::Quiet::quiets(const std::exception& failure)
{
    // An inner Quiet with an empty predicate quiets nothing, and the outer one is not asked.
    return t_quiet && t_quiet->m_picks && t_quiet->m_picks(failure);
}

ErrorTrap::Noting::Noting(Notes notes)
    : m_notes(std::move(notes))
    , m_outer(std::exchange(t_noting, this))
{
}

ErrorTrap::Noting::~Noting()
{
    t_noting = m_outer;
}

void ErrorTrap::Noting::note(const std::exception& failure)
{
    if (t_noting && t_noting->m_notes)
        t_noting->m_notes(failure);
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
    // Returning here skips Noting as well.
    if (Quiet::quiets(failure) || wasLogged(failure))
        return;
    ErrorLogClient::logFailure(m_component, m_module, routine.toString(), failure);
    Noting::note(failure);
}

} // namespace qv
