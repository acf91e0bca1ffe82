#pragma once

namespace qv {

// How long a call between the programs waits for its answer. Every call has a bound unless it
// waits on work or on a person (a run served as one call, a question put to the user), which is
// made without one. A call past its bound fails as a call whose callee has gone.
class CallBound
{
public:
    // A call made without a bound.
    static constexpr int none = -1;
    // D-Bus's own convention.
    static constexpr int standardMs = 25000;
    // The longest a call to a process that let a call go past its bound waits for that process to
    // answer a Ping before the call goes out, and never longer than the bound itself.
    static constexpr int askMs = 2000;

    // The bound of a call that says none of its own: QV_CALL_BOUND_MS when it holds a positive
    // number of milliseconds (tests shorten it), else standardMs. Read once.
    static int callMs();
    // askMs, or the bound when that is shorter.
    static int askWaitMs();
};

} // namespace qv
