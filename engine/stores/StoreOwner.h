#pragma once

#include "platform/automation/ObjectHandle.h"

#include <QString>
#include <memory>

namespace qv::outlook {
class Folder;
class NameSpace;
} // namespace qv::outlook

namespace qv {

class RunMemo;

// What a dated store, and the copies filed into it, ask of the agent store that holds it: the
// agent store's folder (where the store's folder lies), its agent's item type (the kind of folder
// made), the session's namespace (to look items up by their identifiers, for an operation that
// starts at the store: one handed down brings it in its FilingContext) and the agent store as
// clients see it (a store's Parent). AgentStore implements it; the store holds it through a
// non-owning link.
class StoreOwner
{
public:
    virtual ~StoreOwner() = default;

    // The agent store's folder below the period store's top folder, made when missing; nullptr
    // when it cannot be had. The memo of the operation under way, if any, gives the folder found
    // before and keeps the one found now.
    virtual std::shared_ptr<outlook::Folder> folder(RunMemo* memo) = 0;
    // The MonitorType of the agent the agent store is named after; empty text when there is none.
    virtual QString agentTypeName() = 0;
    // The mail client session's namespace; nullptr when unavailable.
    virtual std::shared_ptr<outlook::NameSpace> nameSpace() = 0;
    virtual ObjectHandle automationHandle() = 0;
};

} // namespace qv
