/*
 * Registers the Period type with the automation server under the name "Period".
 */
#include "engine/periods/PeriodClasses.h"

#include "engine/periods/Period.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void PeriodClasses::registerClasses(AutomationServer& server)
{
    server.registerClass<Period>(QStringLiteral("Period"));
}

} // namespace qv
