#pragma once

#include <exception>

namespace qv {

// Thrown by code serving a call from another process that cannot be answered while this process
// waits in a call of its own (work of the same kind is under way further down the stack, waiting
// for its answer). The bus then serves the call again, from the start (AutomationBus::isServedAgain
// tells the code so); its caller simply waits longer for the answer. Without a queue, the call is
// served again once no call of this process waits any more. With one, it waits in that queue, in
// the order deferred, until its owner says the work in its way is done
// (AutomationBus::serveDeferred), whatever waits are still open further out (a question put to a
// person, say).
class CallDeferred : public std::exception
{
public:
    explicit CallDeferred(const void* queue = nullptr)
        : m_queue(queue)
    {
    }
    const void* queue() const { return m_queue; }
    const char* what() const noexcept override { return "the call is served once the calls under way have returned"; }

private:
    const void* m_queue;
};

} // namespace qv
