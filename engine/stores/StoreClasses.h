#pragma once

namespace qv {

class AutomationServer;

// The folder item stores' automation classes (AgentStore, Store), and the agent stores the periods
// make.
class StoreClasses
{
public:
    static void registerClasses(AutomationServer& server);
};

} // namespace qv
