#pragma once

#include <exception>

namespace qv {

// Thrown by code serving a call from another process that cannot be answered while this process
// waits in a call of its own (work of the same kind is under way further down the stack, waiting
// for its answer). The bus then serves the call again, from the start, once no call of this
// process waits any more (AutomationBus::isServedAgain tells the code so); its caller simply waits
// longer for the answer.
class CallDeferred : public std::exception
{
public:
    const char* what() const noexcept override { return "the call is served once the calls under way have returned"; }
};

} // namespace qv
