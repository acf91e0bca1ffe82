/*
 * Registers the two store classes with the automation server it is handed, each under a text name.
 */
#include "engine/stores/StoreClasses.h"

#include "engine/stores/AgentStore.h"
#include "engine/stores/Store.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void StoreClasses::registerClasses(AutomationServer& server)
{
    server.registerClass<AgentStore>(QStringLiteral("AgentStore"));
    // The same text as in Store's ClassRegistration member.
    server.registerClass<Store>(QStringLiteral("Store"));
}

} // namespace qv
