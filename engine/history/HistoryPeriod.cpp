#include "engine/history/HistoryPeriod.h"

#include "platform/automation/AutomationError.h"

namespace qv {

namespace {
    HistoryPeriod::Factory& factory()
    {
        static HistoryPeriod::Factory s_factory;
        return s_factory;
    }
} // namespace

void HistoryPeriod::setFactory(Factory make)
{
    factory() = std::move(make);
}

std::shared_ptr<HistoryPeriod> HistoryPeriod::make()
{
    if (!factory())
        throw AutomationError::cannotCreate();
    return factory()();
}

} // namespace qv
