#pragma once

#include "platform/automation/AutomationError.h"

#include <QString>
#include <functional>
#include <optional>

namespace qv {

// The error trap of the engine routines that go on after a failed step: each step runs through
// step(), a failure skips only the rest of that step, and when the routine ends (the trap goes out
// of scope) the last run-time failure is logged under the component "Stowlet", the module and the
// routine, with its description and number when the number is above 0.
//
//   ContinuingTrap trap(module, QStringLiteral("ManageConfigFiles"));
//   trap.step([&] { folder = host.heldBackupPath(); });
//   trap.step([&] { ... });
class ContinuingTrap
{
public:
    ContinuingTrap(QString module, QString routine);
    ~ContinuingTrap();
    ContinuingTrap(const ContinuingTrap&) = delete;
    ContinuingTrap& operator=(const ContinuingTrap&) = delete;

    // Runs one step; false when it failed.
    bool step(const std::function<void()>& work);
    bool hasFailed() const { return m_last.has_value(); }

private:
    QString m_module;
    QString m_routine;
    std::optional<AutomationError> m_last;
};

} // namespace qv
