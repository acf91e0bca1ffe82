#pragma once

#include "platform/automation/AutomationError.h"

#include <QString>
#include <functional>
#include <optional>

namespace qv {

// The trap of a routine that goes on after a failed step (made by ErrorTrap::steps): each step
// runs through step(), a failure skips only the rest of that step, and when the routine ends (the
// trap goes out of scope) the last run-time failure is logged with the component, the module and
// the routine, with its description and number when the number is above 0.
//
//   ContinuingTrap trap = s_trap.steps(QStringLiteral("ManageConfigFiles"));
//   trap.step([&] { folder = host.heldBackupPath(); });
//   trap.step([&] { ... });
class ContinuingTrap
{
public:
    ContinuingTrap(QString component, QString module, QString routine);
    ~ContinuingTrap();
    ContinuingTrap(const ContinuingTrap&) = delete;
    ContinuingTrap& operator=(const ContinuingTrap&) = delete;

    // Runs one step; false when it failed.
    bool step(const std::function<void()>& work);
    bool hasFailed() const { return m_last.has_value(); }

private:
    QString m_component;
    QString m_module;
    QString m_routine;
    std::optional<AutomationError> m_last;
};

} // namespace qv
