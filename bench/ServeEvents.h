#pragma once

#include <functional>

namespace qv::bench {

// Serves this process's events until the condition holds, waking as soon as an event comes (a
// call from a server to one of this process's sinks is answered at once, as in the program's own
// loop, not after a polling sleep); false when it does not hold within the time.
bool serveUntil(const std::function<bool()>& condition, int timeoutMs = 600000);

} // namespace qv::bench
