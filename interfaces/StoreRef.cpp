/*
 * Reads the properties of a store folder by name through the typed getters of AutomationRef,
 * keeping no copy here, so two reads may differ.
 */
#include "interfaces/StoreRef.h"

#include "interfaces/AgentStoreRef.h"

namespace qv {

AgentStoreRef StoreRef::Parent() const
{
    // Needs the full AgentStoreRef type, which the header only declares ahead; that is why it is
    // defined here.
    return AgentStoreRef(object("Parent"));
}

qint16 StoreRef::Index() const
{
    return int16("Index");
}

QString StoreRef::MyRoot() const
{
    return text("MyRoot");
}

QString StoreRef::FolderName() const
{
    return text("FolderName");
}

QString StoreRef::FolderFormat() const
{
    return text("FolderFormat");
}

AutomationDate StoreRef::FirstEntry() const
{
    return date("FirstEntry");
}

AutomationDate StoreRef::LastEntry() const
{
    return date("LastEntry");
}

AutomationDate StoreRef::FileWatermark() const
{
    return date("FileWatermark");
}

qint32 StoreRef::ItemsCount() const
{
    return int32("ItemsCount");
}

bool StoreRef::Touched() const
{
    return flag("Touched");
}

} // namespace qv
