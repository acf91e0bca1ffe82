#include "engine/history/HistoryClasses.h"

#include "engine/history/History.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void HistoryClasses::registerClasses(AutomationServer& server)
{
    // The archive model the root loads its history from.
    EngineHistory::setFactory([] { return std::make_shared<History>(); });
    server.registerClass<History>(QStringLiteral("History"));
}

} // namespace qv
