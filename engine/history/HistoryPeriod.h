#pragma once

#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv {

class History;

// What the archive history asks of one of its periods: its owner and key, its number and root
// folder name for lookups, its store file's size, its agent stores' figures, and letting go of
// its links. The period library implements it; the history makes its periods through the factory
// the program installs, so that the dependencies run from the periods to the history and not back.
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
    // What an agent asks of the periods through the history: whether the period holds the agent
    // store named after the agent, that agent store's item count (0 without one), and the newest
    // file watermark of that agent store, or of all the period's agent stores for an empty name
    // (the zero date without one).
    virtual bool hasAgentStore(const QString& agentName) = 0;
    virtual qint32 agentItemsCount(const QString& agentName) = 0;
    virtual AutomationDate fileWatermark(const QString& agentName) = 0;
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
