#include "engine/core/EngineCoreClasses.h"

#include "engine/core/BackupConfigFile.h"
#include "engine/core/BackupServer.h"
#include "engine/core/FileDate.h"
#include "engine/core/Lib.h"
#include "engine/core/Monitor.h"
#include "engine/core/Stowlet.h"
#include "engine/core/StowletConnector.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void EngineCoreClasses::registerClasses(AutomationServer& server)
{
    server.registerClass<StowletConnector>(QStringLiteral("StowletConnector"));
    server.registerClass<Stowlet>(QStringLiteral("Stowlet"));
    server.registerClass<Monitor>(QStringLiteral("Monitor"));
    server.registerClass<FileDate>(QStringLiteral("FileDate"));
    server.registerClass<Lib>(QStringLiteral("Lib"));
    server.registerClass<BackupServer>(QStringLiteral("BackupServer"));
    server.registerClass<BackupConfigFile>(QStringLiteral("BackupConfigFile"));
}

} // namespace qv
