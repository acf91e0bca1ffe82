#pragma once

#include "interfaces/EngineTypes.h"
#include "platform/automation/ObjectHandle.h"

namespace qv {

// What the engine core asks of an agent rule: the poll of its due tasks and its three runs, the
// count of the items it manages, and the automation object that clients see as the monitor's
// current agent. The agent listens to the monitor's Status itself and stops its walk on
// osAbortRequested. Runs return false only when they did not go through.
class EngineAgent
{
public:
    virtual ~EngineAgent() = default;

    // An osAgentTasks mask of the tasks now due; 0 when nothing is.
    virtual qint32 pollTasks(osPollEvents event) = 0;
    virtual bool runFile() = 0;
    virtual bool runPurge() = 0;
    virtual bool runImport() = 0;
    virtual qint32 countActiveManagedItems() = 0;
    virtual ObjectHandle automationHandle() = 0;
};

} // namespace qv
