#pragma once

#include "engine/core/Monitor.h"
#include "interfaces/ErrorTrap.h"
#include "platform/outlook/StoreLockWait.h"

#include <functional>
#include <optional>

namespace qv {

class RunBatch;

// The waits of one run on other programs' locks, from its start to its end: the walk's (its
// batch's waits nest inside while the batch lives) and the work after it (the stores' watermarks,
// the agent's stores). Each wait serves calls between its tries, so that a stop, a clear or a
// shutdown reaches the run; once one was asked, every wait ends at its next try (failing as busy),
// and so does every wait on a file that a run of the same tick waited for to its bound and gave up.
// Once the stop was asked, no trap logs the busy failures that the ended waits throw.
class RunWaits
{
public:
    RunWaits(std::function<bool()> stopAsked, Monitor::GivenUpFiles givenUp);
    RunWaits(const RunWaits&) = delete;
    RunWaits& operator=(const RunWaits&) = delete;

    // The batch's waits follow the same stop and give up the same files.
    void shareWith(RunBatch& batch) const;
    bool stopAsked() const { return m_stopAsked(); }

private:
    // Serves the calls that wait, reporting each call's failures as they come (whatever the run
    // holds back meanwhile).
    static void serveCalls();
    // The longest a wait of a call served meanwhile lasts.
    static std::optional<int> servedCallLimitMs();

    std::function<bool()> m_stopAsked;
    Monitor::GivenUpFiles m_givenUp;
    outlook::StoreLockWait::Owner m_owner;
    // What the waits fail with once a stop ended them is not logged.
    ErrorTrap::Quiet m_quiet;
};

} // namespace qv
