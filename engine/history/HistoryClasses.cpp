/*
 * Registers the history's class with the automation server under the name "History".
 */
#include "engine/history/HistoryClasses.h"

#include "engine/history/History.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void HistoryClasses::registerClasses(AutomationServer& server)
{
    server.registerClass<History>(QStringLiteral("History"));
}

} // namespace qv
