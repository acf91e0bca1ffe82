#pragma once

#include "interfaces/ContinuingTrap.h"
#include "interfaces/ErrorLogClient.h"

#include <QAnyStringView>
#include <QString>
#include <exception>
#include <functional>

namespace qv {

// The system's trap-and-log convention for the routines of one module of one component. A
// run-time failure never reaches the routine's caller: it is logged to the error log with the
// component, the module and the routine (ErrorLogClient::logFailure: description and number, and
// nothing but a developer note for negative numbers). Two ways of going on after a failure:
//
//   - value() / run(): log and return the default; the failure ends the routine;
//   - steps(): log and go on; each step that fails is skipped and the routine carries on, and
//     the last failure is logged when the routine ends (ContinuingTrap).
//
//   const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Monitor"));
//   qint32 Monitor::Count() { return s_trap.value("Count", qint32(0), [&] { return count(); }); }
class ErrorTrap
{
public:
    ErrorTrap(QString component, QString module);

    const QString& component() const { return m_component; }
    const QString& module() const { return m_module; }

    // While one lives, a failure that the predicate picks (one that says the answer cannot be had
    // now, as a store file another program holds locked) passes every trap of this thread on to
    // the caller, unlogged, instead of the trap's default: an answer that is a count or a date is
    // then true, or a failure its caller sees. The innermost one counts.
    class PassOn
    {
    public:
        using Picks = bool (*)(const std::exception&);
        explicit PassOn(Picks picks);
        ~PassOn();
        PassOn(const PassOn&) = delete;
        PassOn& operator=(const PassOn&) = delete;
        static bool passesOn(const std::exception& failure);

    private:
        Picks m_outer;
    };

    // While one lives, a failure that it picks is not logged by any trap of this thread (the trap
    // still returns its default): what the waits of a stopped run fail with once the stop ended
    // them is no failure. The innermost one counts.
    class Quiet
    {
    public:
        using Picks = std::function<bool(const std::exception&)>;
        explicit Quiet(Picks picks);
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
        static bool quiets(const std::exception& failure);

    private:
        Picks m_picks;
        const Quiet* m_outer;
    };

    // While one lives, every failure that a trap of this thread logs is also shown to it, as it is
    // logged: for work that tells its caller what it met (a run that met a busy file). The
    // innermost one counts.
    class Noting
    {
    public:
        using Notes = std::function<void(const std::exception&)>;
        explicit Noting(Notes notes);
        ~Noting();
        Noting(const Noting&) = delete;
        Noting& operator=(const Noting&) = delete;
        static void note(const std::exception& failure);

    private:
        Notes m_notes;
        const Noting* m_outer;
    };

    // A failure that was logged where it was met (a session with the mail client that could not be
    // made, say): no trap logs it again, and what failed because of it goes on as its trap says.
    class Logged
    {
    public:
        virtual ~Logged() = default;
    };
    static bool wasLogged(const std::exception& failure) { return dynamic_cast<const Logged*>(&failure); }

    // Runs the routine's body; a failure is logged and the routine returns the fallback.
    template <typename T, typename F> T value(QAnyStringView routine, T fallback, F&& body) const
    {
        try {
            return body();
        } catch (const std::exception& failure) {
            if (PassOn::passesOn(failure))
                throw;
            logFailure(routine, failure);
        }
        return fallback;
    }

    // Runs a routine without a result; false when it failed (the failure is logged).
    template <typename F> bool run(QAnyStringView routine, F&& body) const
    {
        try {
            body();
            return true;
        } catch (const std::exception& failure) {
            if (PassOn::passesOn(failure))
                throw;
            logFailure(routine, failure);
        }
        return false;
    }

    // A trap for a routine that goes on step by step.
    ContinuingTrap steps(QAnyStringView routine) const
    {
        return ContinuingTrap(m_component, m_module, routine.toString());
    }

    // The routine's own message (number 0).
    void log(QAnyStringView routine, const QString& message) const;
    void logFailure(QAnyStringView routine, const std::exception& failure) const;

private:
    QString m_component;
    QString m_module;
};

} // namespace qv
