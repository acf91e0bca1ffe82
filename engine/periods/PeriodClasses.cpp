#include "engine/periods/PeriodClasses.h"

#include "engine/history/HistoryPeriod.h"
#include "engine/periods/Period.h"
#include "platform/automation/AutomationServer.h"

namespace qv {

void PeriodClasses::registerClasses(AutomationServer& server)
{
    HistoryPeriod::setFactory([] { return std::make_shared<Period>(); });
    server.registerClass<Period>(QStringLiteral("Period"));
}

} // namespace qv
