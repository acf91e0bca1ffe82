/*
 * Makes agents through one process-wide factory, which must be set before the first make or that
 * call throws.
 */
#include "engine/history/HistoryAgent.h"

#include "platform/automation/AutomationError.h"

namespace qv {

namespace {
    HistoryAgent::Factory& factory()
    {
        // Constructed on first use, so even another file's static initialiser can set it.
        static HistoryAgent::Factory s_factory;
        return s_factory;
    }
} // namespace

void HistoryAgent::setFactory(Factory make)
{
    factory() = std::move(make);
}

std::shared_ptr<HistoryAgent> HistoryAgent::make()
{
    if (!factory())
        throw AutomationError::cannotCreate();
    return factory()();
}

} // namespace qv
