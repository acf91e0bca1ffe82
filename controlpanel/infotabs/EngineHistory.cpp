/*
 * Fetches the engine's history and turns an empty reference into a thrown error, so callers need
 * not test it.
 */
#include "controlpanel/infotabs/EngineHistory.h"

#include "controlpanel/shell/PanelContext.h"
#include "platform/automation/AutomationError.h"

namespace qv {

HistoryRef EngineHistory::of(const PanelContext& context)
{
    const HistoryRef history = context.engine().History();
    if (!history)
        throw AutomationError::objectNotSet();
    return history;
}

} // namespace qv
