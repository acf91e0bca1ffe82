#pragma once

// An agent of the history that only names itself and its monitor type and carries its store
// settings, also as automation properties as the agents have them; its tasks do nothing.

#include "engine/agents/HistoryAgent.h"
#include "platform/automation/AutomationObject.h"

namespace qv::test {

class RuleAgent : public AutomationObject, public HistoryAgent
{
    Q_OBJECT
    Q_PROPERTY(QString StoreUnits MEMBER units)
    Q_PROPERTY(qint16 StoreCount MEMBER count)
    Q_PROPERTY(QString StoreFormat MEMBER format)
public:
    void setParent(const std::weak_ptr<AgentOwner>&) override { }
    void setMyRoot(const QString&) override { }
    qint16 index() override { return 1; }
    void setIndex(qint16) override { }
    QString name() override { return agentName; }
    QString monitorType() override { return agentMonitorType; }
    QString storeUnits() override { return units; }
    qint16 storeCount() override { return count; }
    QString storeFormat() override { return format; }
    void deleteAgent() override { }
    void releaseKey() override { }
    qint32 pollTasks(osPollEvents) override { return 0; }
    bool runFile() override { return true; }
    bool runPurge() override { return true; }
    bool runImport() override { return true; }
    qint32 countActiveManagedItems() override { return 0; }
    ObjectHandle automationHandle() override { return handle(); }

    QString agentName;
    QString agentMonitorType;
    QString units;
    qint16 count = 0;
    QString format;
};

} // namespace qv::test
