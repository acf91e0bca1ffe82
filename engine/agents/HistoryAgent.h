#pragma once

#include "engine/core/EngineAgent.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv {

class AgentOwner;

// What the archive history asks of one of its agents besides what the engine core asks
// (EngineAgent): its owner and key, its number (read and renumbered), its name and folder type for
// lookups, its store settings for the periods' agent stores, and letting go of its owner. Agent
// implements it; the history makes its agents itself and hands them its AgentOwner face.
class HistoryAgent : public EngineAgent
{
public:
    virtual void setParent(const std::weak_ptr<AgentOwner>& history) = 0;
    // MyRoot: keeps the key only when its entry exists.
    virtual void setMyRoot(const QString& key) = 0;
    virtual qint16 index() = 0;
    // Index let: renames the agent's entry to the number and moves MyRoot with it; a number a
    // sibling entry already bears changes nothing.
    virtual void setIndex(qint16 number) = 0;
    virtual QString name() = 0;
    virtual QString monitorType() = 0;
    // The settings by which the agent's stores are cut in each period: the units ("Month",
    // "Quarter" or "Year"), how many of them a store spans, and the stores' folder-name template.
    virtual QString storeUnits() = 0;
    virtual qint16 storeCount() = 0;
    virtual QString storeFormat() = 0;
    // Delete: lets go of the owner; the configuration stays as it is.
    virtual void deleteAgent() = 0;
    // Lets go of the configuration key once the agent's entry is removed: a client still holding
    // the agent then reads and writes nothing, instead of the entry renumbered into that key.
    virtual void releaseKey() = 0;
};

} // namespace qv
