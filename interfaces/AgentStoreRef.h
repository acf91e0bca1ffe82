#pragma once

#include "interfaces/AutomationRef.h"

namespace qv {

class PeriodRef;
class StoreRef;

// A typed reference to one agent's folder inside a period store (AgentStore), a member of
// Period.AgentStores. Members keep the engine's own names; a failed call throws AutomationError.
class AgentStoreRef : public AutomationRef
{
public:
    using AutomationRef::AutomationRef;

    PeriodRef Parent() const;
    qint16 Index() const;
    QString MyRoot() const;
    // The agent's name.
    QString FolderName() const;
    AutomationDate EarliestStore() const;
    AutomationDate MostRecentStore() const;
    AutomationDate FileWatermark() const;
    qint32 ItemsCount() const;
    bool ResetWatermark() const;
    bool ResetSearchItems() const;

    CollectionRef<StoreRef> Stores() const;
    // The store under that key; Nothing for an empty key (the collection is Stores).
    StoreRef Store(const QString& key) const;
    StoreRef Store(qint16 index) const;
};

} // namespace qv
