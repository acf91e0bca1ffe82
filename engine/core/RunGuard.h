#pragma once

#include "interfaces/ErrorTrap.h"
#include "platform/outlook/StoreLockWait.h"

#include <optional>

namespace qv {

// One run (filing, import or purge) at a time in the process: a run serves incoming calls and
// timers between items, and one of them may ask for another run (a client's call, or the file
// timer's tick, which waits for its next interval). A guard marks a run in progress for its life.
// A run that a client's call started keeps its own bounds and traps: the call's deadline and its
// passing on of a busy store (EngineUtils::serveMember) do not reach into the run, only into the
// calls the run serves meanwhile.
class RunGuard
{
public:
    RunGuard() { s_inProgress = true; }
    ~RunGuard() { s_inProgress = false; }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    static bool inProgress() { return s_inProgress; }

private:
    static inline bool s_inProgress = false;
    const outlook::StoreLockWait::CallDeadline m_ownBounds { std::nullopt };
    const ErrorTrap::PassOn m_ownTraps { nullptr };
};

} // namespace qv
