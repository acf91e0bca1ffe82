#pragma once

namespace qv {

class AutomationServer;

// The error log's creatable automation classes: ErrorConnector and LogEntry.
class ErrorLogClasses
{
public:
    static void registerClasses(AutomationServer& server);
};

} // namespace qv
