#include "controlpanel/shell/BusyAnswer.h"

#include "platform/automation/AutomationError.h"
#include "platform/outlook/Error.h"

namespace qv {

bool BusyAnswer::is(const std::exception& failure)
{
    if (const auto* store = dynamic_cast<const outlook::Error*>(&failure))
        return store->isBusy();
    if (const auto* answer = dynamic_cast<const AutomationError*>(&failure))
        return answer->number() == AutomationError::AutomationFailure
            && outlook::Error::describesBusy(answer->description());
    return false;
}

QString BusyAnswer::shownText()
{
    return QStringLiteral("Not known now: the mail client is busy (close it or try again)");
}

QString BusyAnswer::shortText()
{
    return QStringLiteral("Busy");
}

} // namespace qv
