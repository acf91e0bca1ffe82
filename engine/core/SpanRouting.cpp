/*
 * Tests whether a date lies in a span, both ends included, by comparing all three as linear
 * milliseconds.
 */
#include "engine/core/SpanRouting.h"

#include "platform/runtime/AutomationDateTime.h"

namespace qv {

bool SpanRouting::holds(AutomationDate first, AutomationDate last, AutomationDate date)
{
    const qint64 at = AutomationDateTime::toLinearMsecs(date);
    return AutomationDateTime::toLinearMsecs(first) <= at && at <= AutomationDateTime::toLinearMsecs(last);
}

} // namespace qv
