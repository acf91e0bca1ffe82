#include "engine/periods/PeriodAgentStore.h"

#include "platform/automation/AutomationError.h"

namespace qv {

namespace {
    PeriodAgentStore::Factory& factory()
    {
        static PeriodAgentStore::Factory s_factory;
        return s_factory;
    }
} // namespace

void PeriodAgentStore::setFactory(Factory make)
{
    factory() = std::move(make);
}

std::shared_ptr<PeriodAgentStore> PeriodAgentStore::make()
{
    if (!factory())
        throw AutomationError::cannotCreate();
    return factory()();
}

} // namespace qv
