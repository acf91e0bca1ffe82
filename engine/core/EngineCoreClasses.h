#pragma once

namespace qv {

class AutomationServer;

// The engine core's creatable automation classes: StowletConnector, Stowlet, Monitor, FileDate,
// Lib, BackupServer and BackupConfigFile.
class EngineCoreClasses
{
public:
    static void registerClasses(AutomationServer& server);
};

} // namespace qv
