/*
 * Reads the environment variable once, on first use; a value of 500 also shortens the wait of
 * askWaitMs to 500.
 */
#include "platform/automation/CallBound.h"

#include <QtGlobal>
#include <algorithm>

namespace qv {

int CallBound::callMs()
{
    static const int bound = [] {
        bool ok = false;
        const int configured = qEnvironmentVariableIntValue("QV_CALL_BOUND_MS", &ok);
        return ok && configured > 0 ? configured : standardMs;
    }();
    return bound;
}

int CallBound::askWaitMs()
{
    return std::min(askMs, callMs());
}

} // namespace qv
