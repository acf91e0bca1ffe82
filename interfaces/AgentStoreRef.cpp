/*
 * Reads an agent store's properties and calls its methods by name through the helpers of
 * AutomationRef, which convert each answer to a Qt type. Object answers are wrapped in typed
 * references, so a caller goes on from Parent, Stores or Store without touching a raw handle.
 */
#include "interfaces/AgentStoreRef.h"

#include "interfaces/PeriodRef.h"
#include "interfaces/StoreRef.h"

namespace qv {

PeriodRef AgentStoreRef::Parent() const
{
    return PeriodRef(object("Parent"));
}

qint16 AgentStoreRef::Index() const
{
    return int16("Index");
}

QString AgentStoreRef::MyRoot() const
{
    return text("MyRoot");
}

QString AgentStoreRef::FolderName() const
{
    return text("FolderName");
}

AutomationDate AgentStoreRef::EarliestStore() const
{
    return date("EarliestStore");
}

AutomationDate AgentStoreRef::MostRecentStore() const
{
    return date("MostRecentStore");
}

AutomationDate AgentStoreRef::FileWatermark() const
{
    return date("FileWatermark");
}

qint32 AgentStoreRef::ItemsCount() const
{
    return call("ItemsCount").toInt();
}

bool AgentStoreRef::ResetWatermark() const
{
    return call("ResetWatermark").toBool();
}

bool AgentStoreRef::ResetSearchItems() const
{
    return call("ResetSearchItems").toBool();
}

CollectionRef<StoreRef> AgentStoreRef::Stores() const
{
    return CollectionRef<StoreRef>(object("Stores"));
}

StoreRef AgentStoreRef::Store(const QString& key) const
{
    // An empty key gives a null reference without a call to the engine.
    if (key.isEmpty())
        return StoreRef();
    return StoreRef(toHandle(call("Store", { key })));
}

StoreRef AgentStoreRef::Store(qint16 index) const
{
    // The index travels as a qint16 variant, where the other overload passes a text.
    return StoreRef(toHandle(call("Store", { QVariant::fromValue(index) })));
}

} // namespace qv
