#pragma once

#include "platform/automation/AutomationObject.h"
#include "engine/core/EngineAgent.h"
#include "platform/automation/EventSink.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace qv {
class EngineRoot;
class Monitor;
} // namespace qv

namespace qv::test {

class TestHistory;

// An agent for the engine's tests: due tasks, run results and managed-item count are set by the
// test; every call is written to a shared journal as "<name>.<member>". It keeps an abort flag
// from the monitor's Status like a real agent, and a run that finds the flag set after its action
// stops its walk and confirms the abort.
class TestAgent : public AutomationObject, public EngineAgent
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ name)
public:
    TestAgent(QString name, std::shared_ptr<QStringList> journal, const std::shared_ptr<Monitor>& monitor);

    QString name() const { return m_name; }
    // Parent: the history that handed the agent out; the link does not own it.
    void setParent(const std::weak_ptr<TestHistory>& history) { m_parent = history; }
    std::shared_ptr<TestHistory> parent() const { return m_parent.lock(); }
    // Parent.Parent: the root, reached through the history.
    std::shared_ptr<EngineRoot> root() const;

    qint32 pollTasks(osPollEvents event) override;
    bool runFile() override { return runOne(QStringLiteral("RunFile"), fileResult); }
    bool runPurge() override { return runOne(QStringLiteral("RunPurge"), purgeResult); }
    bool runImport() override { return runOne(QStringLiteral("RunImport"), importResult); }
    qint32 countActiveManagedItems() override;
    ObjectHandle automationHandle() override { return handle(); }

    qint32 tasks = 0;
    bool fileResult = true;
    bool purgeResult = true;
    bool importResult = true;
    qint32 managedItems = 0;
    bool failCount = false;
    QList<osPollEvents> polledWith;
    // Runs inside the run of that name ("RunFile", "RunPurge", "RunImport") or the poll
    // ("PollTasks"), as calls from a client do while these wait on another program.
    QString actionIn;
    std::function<void()> action;

private:
    bool runOne(const QString& run, bool result);

    QString m_name;
    std::shared_ptr<QStringList> m_journal;
    std::weak_ptr<Monitor> m_monitor;
    std::weak_ptr<TestHistory> m_parent;
    EventConnection m_status;
    bool m_abort = false;
};

} // namespace qv::test
