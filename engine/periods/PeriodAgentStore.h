#pragma once

#include "platform/automation/ObjectHandle.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

class AgentStoreOwner;

// What a period asks of one of its agent stores: its owner and key (set in that order), its agent's
// name, its number, and letting go of its links. The stores library implements it; the period makes
// its agent stores through the factory the program installs, so that the dependencies run from the
// stores to the periods and not back.
class PeriodAgentStore
{
public:
    virtual ~PeriodAgentStore() = default;

    virtual void setParent(const std::weak_ptr<AgentStoreOwner>& period) = 0;
    // MyRoot: keeps the key, makes the entry and its "Stores" list when missing, loads the stores.
    virtual void setMyRoot(const QString& key) = 0;
    virtual QString folderName() = 0;
    virtual void setFolderName(const QString& name) = 0;
    virtual qint16 index() = 0;
    // GetExtendedAppointmentRecurences (typeName "AppointmentItem") or GetExtendedTaskRecurences
    // ("TaskItem"): the recurring items of its stores that reach past their store and the period.
    virtual QList<std::shared_ptr<outlook::Item>> extendedRecurences(const QString& typeName) = 0;
    // Delete: lets go of the stores and the owner; the configuration stays as it is.
    virtual void deleteAgentStore() = 0;
    virtual ObjectHandle automationHandle() = 0;

    using Factory = std::function<std::shared_ptr<PeriodAgentStore>()>;
    static void setFactory(Factory factory);
    // A new agent store; throws AutomationError (429) while no factory is installed.
    static std::shared_ptr<PeriodAgentStore> make();
};

} // namespace qv
