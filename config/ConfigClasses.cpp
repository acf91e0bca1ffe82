/*
 * Gives the automation server the configuration store's classes together with the names they are
 * created by; ConfigConversion goes under the name Convert, the other four under their own class
 * names.
 */
#include "config/ConfigClasses.h"

#include "config/ConfigConnector.h"
#include "config/ConfigConversion.h"
#include "config/ConfigEntry.h"
#include "config/ConvertStep.h"
#include "config/Dummy.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void ConfigClasses::registerClasses(AutomationServer& server)
{
    server.registerClass<ConfigConnector>(QStringLiteral("ConfigConnector"));
    server.registerClass<Dummy>(QStringLiteral("Dummy"));
    server.registerClass<ConfigEntry>(QStringLiteral("ConfigEntry"));
    server.registerClass<ConfigConversion>(QStringLiteral("Convert"));
    server.registerClass<ConvertStep>(QStringLiteral("ConvertStep"));
}

} // namespace qv
