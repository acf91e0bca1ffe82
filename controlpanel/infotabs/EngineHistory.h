#pragma once

#include "interfaces/HistoryRef.h"

namespace qv {

class PanelContext;

// The archive's history as the pages reach it, afresh on each use: Stowlet.History of the panel's
// engine root; AutomationError 91 when there is none.
class EngineHistory
{
public:
    static HistoryRef of(const PanelContext& context);
};

} // namespace qv
