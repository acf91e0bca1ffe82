#pragma once

#include "platform/automation/AutomationObject.h"
#include "engine/core/EngineAgent.h"
#include "interfaces/ErrorLogClient.h"

#include <memory>

namespace qv {

// An agent as far as the history needs one until the agent rule itself is built: its key, number,
// name and folder type from the configuration, and its owner. It has no tasks, so a tick finds
// nothing to do for it.
class StandInAgent : public AutomationObject, public EngineAgent
{
    Q_OBJECT
    Q_PROPERTY(qint16 Index READ index WRITE setIndex)
    Q_PROPERTY(QString MyRoot READ myRoot)
    Q_PROPERTY(QString Name READ name)
    Q_PROPERTY(QString MonitorType READ monitorType)
    Q_PROPERTY(qv::ObjectHandle Parent READ parentHandle)
public:
    static inline const QString module = QStringLiteral("Agent");

    StandInAgent();

    void setParent(const std::weak_ptr<AutomationObject>& owner) { m_owner = owner; }
    // Keeps the key only when its entry exists.
    void setMyRoot(const QString& key);
    QString myRoot() const { return m_myRoot; }
    qint16 index();
    // Renames the agent's entry to the number; a number a sibling has changes nothing.
    void setIndex(qint16 number);
    QString name();
    QString monitorType();
    Q_INVOKABLE void Delete() { m_owner.reset(); }

    // EngineAgent
    qint32 pollTasks(osPollEvents) override { return 0; }
    bool runFile() override { return true; }
    bool runPurge() override { return true; }
    bool runImport() override { return true; }
    qint32 countActiveManagedItems() override { return 0; }
    ObjectHandle automationHandle() override { return handle(); }

private:
    ObjectHandle parentHandle();
    // The agent's settings: text at a key below MyRoot, created empty when missing.
    QString readText(const char* routine, const QString& key);

    ClassRegistration m_registration { QStringLiteral("Agent"), QStringLiteral("Stowlet") };
    std::weak_ptr<AutomationObject> m_owner;
    QString m_myRoot;
};

} // namespace qv
