#pragma once

#include "interfaces/AutomationRef.h"

namespace qv {

class AgentStoreRef;

// A typed reference to one dated store folder of an agent store (Store), a member of
// AgentStore.Stores. Members keep the engine's own names; a failed call throws AutomationError.
class StoreRef : public AutomationRef
{
public:
    using AutomationRef::AutomationRef;

    AgentStoreRef Parent() const;
    qint16 Index() const;
    QString MyRoot() const;
    QString FolderName() const;
    QString FolderFormat() const;
    AutomationDate FirstEntry() const;
    AutomationDate LastEntry() const;
    AutomationDate FileWatermark() const;
    qint32 ItemsCount() const;
    // True once something was written to the store since it was loaded.
    bool Touched() const;
};

} // namespace qv
