/*
 * Names the classes clients can create, before main starts the server.
 */
#include "errorlog/ErrorLogClasses.h"

#include "errorlog/ErrorConnector.h"
#include "errorlog/LogEntry.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void ErrorLogClasses::registerClasses(AutomationServer& server)
{
    // Error is absent: clients get the shared one from a connector.
    server.registerClass<ErrorConnector>(QStringLiteral("ErrorConnector"));
    server.registerClass<LogEntry>(QStringLiteral("LogEntry"));
}

} // namespace qv
