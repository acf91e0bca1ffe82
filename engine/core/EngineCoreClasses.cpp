/*
 * Binds the engine core's class names to what the automation server hands a client that asks for
 * them. Six names are registered by their C++ type alone. "Stowlet" is registered with a function
 * instead: registering does not call it, so no root is made or fetched here.
 */
#include "engine/core/EngineCoreClasses.h"

#include "engine/core/BackupConfigFile.h"
#include "engine/core/BackupServer.h"
#include "engine/core/FileDate.h"
#include "engine/core/Lib.h"
#include "engine/core/Monitor.h"
#include "engine/core/Stowlet.h"
#include "engine/core/StowletConnector.h"
#include "engine/core/StowletServer.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void EngineCoreClasses::registerClasses(AutomationServer& server)
{
    server.registerClass<StowletConnector>(QStringLiteral("StowletConnector"));
    // Whoever asks for the class itself gets the one root.
    server.registerClass(QStringLiteral("Stowlet"), [] { return StowletServer::rootForClient(); });
    server.registerClass<Monitor>(QStringLiteral("Monitor"));
    server.registerClass<FileDate>(QStringLiteral("FileDate"));
    server.registerClass<Lib>(QStringLiteral("Lib"));
    server.registerClass<BackupServer>(QStringLiteral("BackupServer"));
    server.registerClass<BackupConfigFile>(QStringLiteral("BackupConfigFile"));
}

} // namespace qv
