#pragma once

#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace qv {

class AgentArchive;
class EngineRoot;
class HistoryAgent;
class PurgeArchive;

// What an agent asks of the history that holds it: the history as clients see it (the agent's
// Parent), the root (for the session, the monitor and the engine's switches), its sibling agents
// (for a name of its own), the figures of its agent stores over the periods, whether a folder is
// the archive's, and the archive its runs file, import and purge through. History implements it;
// the agent holds it through a non-owning link.
class AgentOwner
{
public:
    // A period that holds the agent's agent store: its folder name and the period as clients see it.
    struct HeldPeriod
    {
        QString folderName;
        ObjectHandle handle;
    };

    virtual ~AgentOwner() = default;

    virtual ObjectHandle automationHandle() = 0;
    virtual std::shared_ptr<EngineRoot> root() const = 0;
    // The agents held, in order, this one among them.
    virtual QList<std::shared_ptr<HistoryAgent>> agentList() const = 0;
    // The earliest, and the latest, non-zero store date of the named agent's stores over the
    // periods; the zero date when none.
    virtual AutomationDate EarliestStore(const QVariant& agentName) = 0;
    virtual AutomationDate MostRecentStore(const QVariant& agentName) = 0;
    // The periods that hold the named agent's agent store, in the history's order. Throws.
    virtual QList<HeldPeriod> periodsWithAgentStore(const QString& agentName) = 0;
    // Hands add the item count of the named agent's agent store in each period that holds one, in
    // the history's order; a failure (of add too) ends the walk and is thrown.
    virtual void countAgentItems(const QString& agentName, const std::function<void(qint64)>& add) = 0;
    // Whether the folder path lies inside one of the archive's period stores.
    virtual bool holdsFolderPath(const QString& folderPath) = 0;
    // The archive of the history, for filing and import runs and for purges; the archive does not
    // own the history.
    virtual std::shared_ptr<AgentArchive> agentArchive() = 0;
    virtual std::shared_ptr<PurgeArchive> purgeArchive() = 0;
};

} // namespace qv
