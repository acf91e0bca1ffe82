#include "engine/stores/StoreClasses.h"

#include "engine/periods/PeriodAgentStore.h"
#include "engine/stores/AgentStore.h"
#include "engine/stores/Store.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void StoreClasses::registerClasses(AutomationServer& server)
{
    PeriodAgentStore::setFactory([] { return std::make_shared<AgentStore>(); });
    server.registerClass<AgentStore>(QStringLiteral("AgentStore"));
    server.registerClass<Store>(QStringLiteral("Store"));
}

} // namespace qv
