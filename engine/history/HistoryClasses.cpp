#include "engine/history/HistoryClasses.h"

#include "engine/history/StandInHistory.h"

namespace qv {

void HistoryClasses::registerClasses(AutomationServer&)
{
    // The archive model the root loads its history from.
    EngineHistory::setFactory([] { return std::make_shared<StandInHistory>(); });
}

} // namespace qv
