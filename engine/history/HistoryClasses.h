#pragma once

namespace qv {

class AutomationServer;

// The archive history's automation classes (History), and the history the root loads.
class HistoryClasses
{
public:
    static void registerClasses(AutomationServer& server);
};

} // namespace qv
