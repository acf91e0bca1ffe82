#pragma once

namespace qv {

class AutomationServer;

// The archive history's part of the engine server: how the root makes its history. Its creatable
// classes join here as they land.
class HistoryClasses
{
public:
    static void registerClasses(AutomationServer& server);
};

} // namespace qv
