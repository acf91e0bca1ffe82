#pragma once

namespace qv {

class AutomationServer;

// The agents' automation classes (Agent), and the agents the history makes.
class AgentClasses
{
public:
    static void registerClasses(AutomationServer& server);
};

} // namespace qv
