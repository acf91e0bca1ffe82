#pragma once

#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <memory>

namespace qv::outlook {
class Folder;
class NameSpace;
} // namespace qv::outlook

namespace qv {

// What an agent store, and the stores below it, ask of the period that holds them: the period
// store's top folder, its span, the folder kind of an agent (from the history) and the session's
// namespace (from the root). The period implements it; the agent store holds it through a
// non-owning link.
class AgentStoreOwner
{
public:
    virtual ~AgentStoreOwner() = default;

    // Folder(True): the top folder of the period store, attaching the store file (made when
    // missing); nullptr when it cannot be had.
    virtual std::shared_ptr<outlook::Folder> storeFolder() = 0;
    virtual AutomationDate firstEntry() = 0;
    virtual AutomationDate lastEntry() = 0;
    // The MonitorType of the agent of that name; empty text when there is none.
    virtual QString agentTypeName(const QString& agentName) = 0;
    // The mail client session's namespace; nullptr when unavailable.
    virtual std::shared_ptr<outlook::NameSpace> nameSpace() = 0;
    // The period as clients see it (an agent store's Parent).
    virtual ObjectHandle automationHandle() = 0;
};

} // namespace qv
