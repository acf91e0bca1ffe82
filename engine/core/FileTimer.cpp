#include "engine/core/FileTimer.h"

#include "engine/core/BackupServer.h"
#include "engine/core/EngineAgent.h"
#include "engine/core/EngineHistory.h"
#include "engine/core/Monitor.h"
#include "engine/core/RunGuard.h"
#include "engine/core/Stowlet.h"
#include "engine/core/StowletServer.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"

#include <optional>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Stowlet"));

    // Whether this process serves a call from another one or waits for the answer to its own.
    bool callUnderWay()
    {
        const AutomationBus* bus = AutomationBus::existingInstance();
        return bus && (AutomationBus::waitingOnCall() || !bus->callerName().isEmpty());
    }
} // namespace

FileTimer::FileTimer(Stowlet& root)
    : m_root(root)
{
    m_timer.setInterval(defaultInterval);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
}

void FileTimer::start()
{
    if (!m_shutOff && !m_timer.isActive())
        m_timer.start();
}

void FileTimer::shutOff()
{
    m_timer.stop();
    m_shutOff = true;
    m_timer.disconnect(&m_timer);
}

void FileTimer::abortRequested()
{
    if (m_inTick)
        m_abortInTick = true;
}

void FileTimer::tick()
{
    // A run that a client asked for serves timers between its items, a backup copy between its
    // blocks, and a call this process serves or waits on serves them while it waits: the tick does
    // not start inside any of them, and comes again at its next interval.
    if (RunGuard::inProgress() || BackupServer::copyServingCalls() || callUnderWay())
        return;
    // A shutdown confirmed during the tick may take the root apart: the tick keeps the root, the
    // history, its agents and the monitor it uses alive until it returns.
    const auto keepAlive = m_root.shared_from_this();
    std::optional<AutomationError> failure;
    try {
        if (m_root.freeze()) {
            m_root.ReleaseOutlook();
        } else {
            stop();
            m_inTick = true;
            m_abortInTick = false;
            pollAgents();
            m_root.ReleaseOutlook();
        }
    } catch (const std::exception& error) {
        failure = AutomationError::fromFailure(error);
    }
    m_inTick = false;
    // The timer runs again only while the engine still runs: a stop, clear or shutdown applied
    // during the tick stays in force.
    if (stillRunning())
        start();
    if (failure)
        s_trap.logFailure("tmrFile_Timer", *failure);
    StowletServer::tickEnded();
}

bool FileTimer::stillRunning() const
{
    const osStates state = m_root.state();
    return state == osStates::osRunning || state == osStates::osProcessing;
}

void FileTimer::pollAgents()
{
    const osPollEvents poll = m_root.determineTimerEvent();
    const std::shared_ptr<EngineHistory> tickHistory = m_root.history();
    if (!tickHistory)
        throw AutomationError::objectNotSet();
    const QList<std::shared_ptr<EngineAgent>> agents = tickHistory->agents();
    if (agents.isEmpty())
        return;
    const std::shared_ptr<Monitor> tickMonitor = m_root.monitor();
    if (!tickMonitor)
        throw AutomationError::objectNotSet();
    for (const auto& agent : agents) {
        if (m_abortInTick)
            break;
        const bool runningBefore = stillRunning();
        const qint32 tasks = agent->pollTasks(poll);
        // A stop, clear or shutdown served while the poll waited (on the configuration store, on
        // another program's lock) ends the tick before a run begins.
        if (runningBefore && !stillRunning())
            break;
        if (tasks > 0) {
            tickMonitor->setLogging(m_root.logging());
            tickMonitor->setProcessing(true);
            tickMonitor->setCurrentAgent(agent->automationHandle());
        }
        // File, then purge, then import; a run that fails or an abort ends the tick.
        if ((tasks & osAgentTasks::osRunFile) && (m_abortInTick || !agent->runFile()))
            break;
        if ((tasks & osAgentTasks::osRunPurge) && (m_abortInTick || !agent->runPurge()))
            break;
        if ((tasks & osAgentTasks::osRunImport) && (m_abortInTick || !agent->runImport()))
            break;
        tickMonitor->setCurrentAgent(ObjectHandle());
    }
    tickHistory->resetSearchItems();
    // An abort that no walk confirmed (it came between runs) is confirmed here, so that the state
    // machine stops or shuts down as it was asked.
    if (m_abortInTick && tickMonitor->processing() && !tickMonitor->aborted())
        tickMonitor->ConfirmAbort();
    tickMonitor->setProcessing(false);
}

} // namespace qv
