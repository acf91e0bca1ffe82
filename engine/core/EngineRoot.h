#pragma once

#include "platform/automation/ObjectHandle.h"

#include <QString>
#include <QVariant>
#include <memory>

namespace qv::outlook {
class NameSpace;
} // namespace qv::outlook

namespace qv {

class EngineHistory;
class Monitor;

// What the archive model (history, periods, stores, agents) may ask of the engine's root. The
// root implements it; the model holds it through a non-owning link (std::weak_ptr), so that no
// ownership cycle runs from the model back to the root. On the automation surface, a model
// object's Parent hands out automationHandle(): a counted reference, as clients expect.
class EngineRoot
{
public:
    virtual ~EngineRoot() = default;

    // The mail client session's namespace, made on first use; nullptr (logged) when unavailable.
    virtual std::shared_ptr<outlook::NameSpace> nameSpace() = 0;
    // The same for what cannot go on without it: the failure that kept it from being made is
    // thrown (OutlookSession::requiredNameSpace).
    virtual std::shared_ptr<outlook::NameSpace> requiredNameSpace() = 0;
    // Lets go of the session; the next use makes a new one.
    virtual bool releaseOutlook() = 0;
    // The process-wide processing monitor.
    virtual std::shared_ptr<Monitor> monitor() const = 0;
    // Asks the clients a question (SLNotifyType and details) and returns their answer.
    virtual qint16 notify(QVariant& notifyType, QVariant& details) = 0;
    // Whether clients allow backups of the period stores: held in memory only, false at creation.
    virtual bool backupEnabled() const = 0;
    // Run: whether the engine runs; setting it false stops the engine (or aborts a run).
    virtual bool run() = 0;
    virtual void setRun(bool value) = 0;
    // The settings of the root that the model reads.
    virtual bool freeze() const = 0;
    virtual QString logging() = 0;
    // The engine-wide switches that override every agent's own switch of the same name while set.
    virtual bool fileDisabled() = 0;
    virtual bool importDisabled() = 0;
    virtual bool purgeDisabled() = 0;
    // The archive history, loaded on first use; nullptr (logged) when it cannot be made.
    virtual std::shared_ptr<EngineHistory> history() = 0;
    // The root as clients see it (a model object's Parent).
    virtual ObjectHandle automationHandle() = 0;
};

} // namespace qv
