/*
 * Registers the Agent class with the automation server it is handed, under its name.
 */
#include "engine/agents/AgentClasses.h"

#include "engine/agents/Agent.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void AgentClasses::registerClasses(AutomationServer& server)
{
    server.registerClass<Agent>(QStringLiteral("Agent"));
}

} // namespace qv
