#pragma once

namespace qv {

class AutomationServer;

// The configuration store's creatable automation classes: ConfigConnector, Dummy, ConfigEntry,
// Convert and ConvertStep.
class ConfigClasses
{
public:
    static void registerClasses(AutomationServer& server);
};

} // namespace qv
