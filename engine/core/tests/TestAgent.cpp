/*
 * A scripted agent that journals its polls and runs, carries out the test's action inside the
 * chosen one, and answers with the results the test has set.
 */
#include "engine/core/tests/TestAgent.h"

#include "platform/automation/AutomationError.h"
#include "engine/core/EngineRoot.h"
#include "engine/core/Monitor.h"
#include "engine/core/tests/TestHistory.h"

namespace qv::test {

TestAgent::TestAgent(QString name, std::shared_ptr<QStringList> journal, const std::shared_ptr<Monitor>& monitor)
    : m_name(std::move(name))
    , m_journal(std::move(journal))
    , m_monitor(monitor)
{
    // Without a monitor there is no subscription, and an abort is never seen.
    if (monitor) {
        m_status = EventConnection(monitor->handle(), [this](const QString& event, QVariantList& args) {
            if (event == QLatin1String("Status") && args.value(0).toInt() == qint32(osStatusEvents::osAbortRequested))
                m_abort = true;
        });
    }
}

std::shared_ptr<EngineRoot> TestAgent::root() const
{
    // Null if either the history or its root is gone.
    const auto history = parent();
    return history ? history->parent() : nullptr;
}

qint32 TestAgent::pollTasks(osPollEvents event)
{
    m_journal->append(m_name + QStringLiteral(".PollTasks"));
    polledWith.append(event);
    if (actionIn == QLatin1String("PollTasks") && action)
        action();
    return tasks;
}

qint32 TestAgent::countActiveManagedItems()
{
    if (failCount)
        throw AutomationError::overflow();
    return managedItems;
}

bool TestAgent::runOne(const QString& run, bool result)
{
    // An abort requested before this run does not count. One raised by the action sets the flag
    // through the Status event and is confirmed below; the preset result is returned either way.
    m_abort = false;
    m_journal->append(m_name + QLatin1Char('.') + run);
    if (run == actionIn && action)
        action();
    if (m_abort) {
        if (const auto monitor = m_monitor.lock())
            monitor->ConfirmAbort();
    }
    return result;
}

} // namespace qv::test
