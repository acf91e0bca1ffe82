#pragma once

namespace qv {

// A test hook that ends the process (SIGKILL) at a named step of its work, so that tests can stop
// it exactly between two writes, where a random kill lands only by luck. QV_KILL_AT names the step,
// optionally followed by "#" and which time the step is reached (the first when left out), read once
// from the environment. Unset, reach() compares nothing and returns.
class KillPoint
{
public:
    static void reach(const char* step);
};

} // namespace qv
