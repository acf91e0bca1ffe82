#pragma once

#include "platform/automation/ObjectHandle.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

class EngineAgent;
class EngineRoot;

// What the engine core asks of the archive history: the root and configuration key it is loaded
// from, its agents in load order, the cache and watermark resets after a run, clearing the
// archive's configuration, taking itself apart, and the backup folder.
class EngineHistory
{
public:
    virtual ~EngineHistory() = default;

    // Parent: the root through which the history's objects reach the session, Notify and Run. The
    // link does not own the root.
    virtual void setParent(const std::weak_ptr<EngineRoot>& root) = 0;
    // MyRoot: keeps the key and loads the periods and agents found under it.
    virtual void setMyRoot(const QString& key) = 0;
    virtual QList<std::shared_ptr<EngineAgent>> agents() = 0;
    virtual void resetSearchItems() = 0;
    virtual void resetWatermark() = 0;
    virtual void clearConfig() = 0;
    // Delete: drops the periods and agents and the parent; the configuration stays as it is.
    virtual void deleteHistory() = 0;
    virtual QString backupPath() = 0;
    // The history as clients see it (Stowlet.History).
    virtual ObjectHandle automationHandle() = 0;

    // How a root makes its history: the program hands the archive model's to the server, a test
    // its own to the root it makes.
    using Maker = std::function<std::shared_ptr<EngineHistory>()>;
};

} // namespace qv
