#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace qv::outlook {
class NameSpace;
} // namespace qv::outlook

namespace qv {

class Monitor;

// What a purge run asks of its agent: the settings it reads, where it records its end, the mail
// client session, the process-wide monitor and the question to the clients. The agent hands
// itself over through this interface, so that the purge can also run under a test's own agent.
class PurgeAgent
{
public:
    virtual ~PurgeAgent() = default;

    virtual QString name() = 0;
    // The agent's key in History.Agents.
    virtual qint16 index() = 0;
    virtual qint16 removePeriod() = 0;
    virtual bool purgeDisabled() = 0;
    virtual QStringList folders() = 0;
    virtual bool subFolders() = 0;
    virtual QString monitorType() = 0;
    // slPurgeNotify as stored.
    virtual qint32 purgeNotify() = 0;
    virtual void setLastPurge(AutomationDate value) = 0;
    // nullptr when the session cannot be had.
    virtual std::shared_ptr<outlook::NameSpace> nameSpace() = 0;
    virtual std::shared_ptr<Monitor> monitor() = 0;
    // The purge warning (Notify with its type and details); throws when there is no one to ask.
    virtual qint16 notify(QVariant& notifyType, QVariant& details) = 0;
};

} // namespace qv
