/*
 * Keeps one process-wide function that makes histories: setFactory replaces it, and make calls it
 * or throws cannotCreate while none is set.
 */
#include "engine/core/EngineHistory.h"

#include "platform/automation/AutomationError.h"

namespace qv {

namespace {
    EngineHistory::Factory& factory()
    {
        static EngineHistory::Factory s_factory;
        return s_factory;
    }
} // namespace

void EngineHistory::setFactory(Factory make)
{
    factory() = std::move(make);
}

std::shared_ptr<EngineHistory> EngineHistory::make()
{
    if (!factory())
        throw AutomationError::cannotCreate();
    return factory()();
}

} // namespace qv
