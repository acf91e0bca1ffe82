#include "engine/agents/AgentClasses.h"

#include "engine/agents/Agent.h"
#include "engine/history/HistoryAgent.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void AgentClasses::registerClasses(AutomationServer& server)
{
    HistoryAgent::setFactory([] { return std::make_shared<Agent>(); });
    server.registerClass<Agent>(QStringLiteral("Agent"));
}

} // namespace qv
