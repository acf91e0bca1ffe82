#pragma once

#include "engine/history/ItemFamily.h"
#include "platform/automation/ObjectHandle.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv {

class History;

// What the archive history asks of one of its periods: its owner and key, its number and root
// folder name for lookups, its store file's size, and letting go of its links. The period library
// implements it; the history makes its periods through the factory the program installs, so that
// the dependencies run from the periods to the history and not back.
class HistoryPeriod
{
public:
    virtual ~HistoryPeriod() = default;

    virtual void setParent(const std::weak_ptr<History>& history) = 0;
    // MyRoot: keeps the key and makes the period's entry when missing.
    virtual void setMyRoot(const QString& key) = 0;
    virtual qint16 index() = 0;
    virtual QString folderName() = 0;
    virtual qint64 fileSize() = 0;
    // Item operations, each handed to the agent store named after the agent. A find gives an empty
    // list, and a delete False, when the period holds no agent store of that name; an add or import
    // makes the agent store first. A period that files no items fails every call (AutomationError).
    virtual FoundItems findItem(
        ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item);
    virtual bool addItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
        const QString& category);
    virtual bool importItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
        const QString& category);
    // Generic and mail items only.
    virtual bool deleteItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item);
    // The recurring appointments (Appointment) or tasks (Task) of all the period's agent stores that
    // reach past the edges of their stores.
    virtual FoundItems extendedRecurences(ItemFamily family);
    // Delete: lets go of the agent stores and the owner; the configuration stays as it is.
    virtual void deletePeriod() = 0;
    // The period as clients see it.
    virtual ObjectHandle automationHandle() = 0;

    using Factory = std::function<std::shared_ptr<HistoryPeriod>()>;
    static void setFactory(Factory factory);
    // A new period; throws AutomationError (429) while no factory is installed.
    static std::shared_ptr<HistoryPeriod> make();
};

} // namespace qv
