#include "engine/core/EngineStateMachine.h"

#include "engine/core/EngineHistory.h"
#include "interfaces/StowletSettings.h"
#include "engine/core/FileTimer.h"
#include "engine/core/Monitor.h"
#include "engine/core/Stowlet.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/KeptConfigChanges.h"
#include "platform/automation/AutomationError.h"

namespace qv {

namespace {

    const ConfigSection s_section(
        ErrorTrap(QStringLiteral("Stowlet"), QStringLiteral("Stowlet")), Stowlet::configSection);
    const auto& s_configured = StowletSettings::configured;
    const auto& s_run = StowletSettings::run;
    const auto& s_timerInterval = StowletSettings::timerInterval;

    QString stateName(osStates state)
    {
        switch (state) {
        case osStates::osUnInitialized:
            return QStringLiteral("Uninitialized");
        case osStates::osUnloaded:
            return QStringLiteral("Unloaded");
        case osStates::osWasRunning:
            return QStringLiteral("WasRunning");
        case osStates::osUnConfigured:
            return QStringLiteral("UnConfigured");
        case osStates::osStopped:
            return QStringLiteral("Stopped");
        case osStates::osRunning:
            return QStringLiteral("Running");
        case osStates::osProcessing:
            return QStringLiteral("Processing");
        }
        return {};
    }

    // The trace names only events 0 to 8.
    QString eventName(osEvents event)
    {
        switch (event) {
        case osEvents::osRun:
            return QStringLiteral("Run");
        case osEvents::osStop:
            return QStringLiteral("Stop");
        case osEvents::osExternalShutdownRequested:
            return QStringLiteral("ExternalShutdownRequested");
        case osEvents::osShutdownConfirmed:
            return QStringLiteral("ShutdownConfirmed");
        case osEvents::osClearConfig:
            return QStringLiteral("ClearConfig");
        case osEvents::osConfigSet:
            return QStringLiteral("ConfigSet");
        case osEvents::osActivity:
            return QStringLiteral("Activity");
        case osEvents::osComplete:
            return QStringLiteral("Complete");
        case osEvents::osLoad:
            return QStringLiteral("Load");
        default:
            return {};
        }
    }

    // Run(false) asks for a cancel while the monitor says it is processing. The monitor and the
    // state machine may disagree at that moment (a run that a cleared configuration left winding
    // down goes on after the engine runs again): out of the processing state, the request is a stop.
    bool isStop(osEvents event)
    {
        return event == osEvents::osStop || event == osEvents::osCancelRequested;
    }

} // namespace

EngineStateMachine::EngineStateMachine(Stowlet& root, FileTimer& timer)
    : m_root(root)
    , m_timer(timer)
{
}

bool EngineStateMachine::configuredFlag() const
{
    return s_section.read(s_configured);
}

bool EngineStateMachine::runFlag() const
{
    return s_section.read(s_run);
}

void EngineStateMachine::storeConfigured(bool value)
{
    s_section.write(s_configured, value);
}

void EngineStateMachine::storeRun(bool value)
{
    if (value) {
        s_section.write(s_run, value);
        return;
    }
    // A stop takes effect at once, and is stored once the configuration server answers, should it
    // not answer now.
    const KeptConfigChanges::Hurried stopping;
    s_section.write(s_run, value);
}

void EngineStateMachine::begin()
{
    if (configuredFlag())
        m_state = runFlag() ? osStates::osWasRunning : osStates::osUnloaded;
    else
        m_state = osStates::osUnInitialized;
    apply(osEvents::osLoad);
}

void EngineStateMachine::trace(osEvents event) const
{
    s_section.trap().log("StateMonitor",
        QStringLiteral("Current State: ") + stateName(m_state) + QStringLiteral(" Event: ") + eventName(event));
}

void EngineStateMachine::apply(osEvents event)
{
    // Events raised to clients may end their hold on the root: keep it until the pair is done.
    const auto keepAlive = m_root.shared_from_this();
    trace(event);
    QString message;
    s_section.trap().run("StateTable", [&] { applyPair(event, message); });
    if (!message.isEmpty())
        s_section.trap().log("StateTable", message);
}

void EngineStateMachine::applyPair(osEvents event, QString& message)
{
    using S = osStates;
    using E = osEvents;
    const S state = m_state;
    if (state == S::osUnInitialized && event == E::osLoad) {
        m_timer.stop();
        m_state = S::osUnConfigured;
    } else if (state == S::osUnloaded && event == E::osLoad) {
        m_timer.stop();
        m_root.raiseConfigured(true);
        m_state = S::osStopped;
    } else if (state == S::osWasRunning && event == E::osLoad) {
        m_root.raiseConfigured(true);
        m_timer.start();
        m_state = S::osRunning;
        m_root.raiseRun(true);
    } else if (state == S::osUnConfigured && event == E::osExternalShutdownRequested) {
        m_root.freeHistory();
        m_state = S::osUnConfigured;
        m_root.raiseActivity(QStringLiteral("Shutdown"));
    } else if (state == S::osUnConfigured && event == E::osClearConfig) {
        clearHistory();
        storeConfigured(false);
        m_state = S::osUnConfigured;
    } else if ((state == S::osUnConfigured || state == S::osStopped)
        && (event == E::osCancelConfirmed || event == E::osComplete)) {
        // A run that a cleared configuration or a stop left winding down ends after the engine
        // stopped: its confirmation finds the stop made already.
    } else if (state == S::osUnConfigured && event == E::osConfigSet) {
        m_state = S::osStopped;
        storeConfigured(true);
        m_root.raiseConfigured(true);
    } else if (state == S::osStopped && event == E::osRun) {
        const qint32 interval = s_section.read(s_timerInterval);
        // A timer cannot tick at 0 or fewer milliseconds: such a setting means the default.
        m_timer.setInterval(interval < 1 ? FileTimer::defaultInterval : interval);
        m_timer.start();
        m_state = S::osRunning;
        // The flag is stored before the event, so a listener that reads Run sees the new state.
        storeRun(true);
        m_root.raiseRun(true);
        monitorRunning(true);
    } else if (state == S::osStopped && isStop(event)) {
        storeRun(false);
        monitorRunning(false);
    } else if (state == S::osStopped && event == E::osExternalShutdownRequested) {
        m_root.freeHistory();
        m_state = S::osUnloaded;
        m_root.raiseActivity(QStringLiteral("Shutdown"));
    } else if (state == S::osStopped && event == E::osClearConfig) {
        clearHistory();
        m_root.freeHistory();
        storeConfigured(false);
        m_root.raiseConfigured(false);
        m_state = S::osUnConfigured;
    } else if ((state == S::osRunning || state == S::osProcessing) && event == E::osRun) {
        // The client's last word holds: a run asked for after a stop that the current tick has
        // not yet applied withdraws that stop.
        m_stopWithdrawn = m_stopAsked;
        m_stopAsked = false;
        storeRun(true);
        monitorRunning(true);
    } else if (state == S::osRunning && isStop(event)) {
        stopRunning();
    } else if (state == S::osRunning && event == E::osExternalShutdownRequested) {
        m_root.freeHistory();
        m_timer.stop();
        m_state = S::osWasRunning;
        m_root.raiseActivity(QStringLiteral("Shutdown"));
    } else if ((state == S::osRunning || state == S::osProcessing) && event == E::osClearConfig) {
        m_root.applyRun(false);
        // Running, that stop has stopped the engine and told the clients. While processing, Run
        // false only asks for an abort: the stop is made here, so that a cleared configuration
        // never resumes running, the clients hear Run(false) once and the monitor no longer runs.
        if (m_state != S::osStopped)
            stopRunning();
        apply(E::osClearConfig);
    } else if (state == S::osRunning && event == E::osActivity) {
        m_state = S::osProcessing;
        m_stopAsked = false;
        m_stopWithdrawn = false;
    } else if (state == S::osProcessing && event == E::osExternalShutdownRequested) {
        if (const auto current = m_root.monitor())
            current->Shutdown();
    } else if (state == S::osProcessing && event == E::osShutdownConfirmed) {
        if (m_stopAsked) {
            // The run was stopped before the shutdown: it does not resume at the next start.
            stopRunning();
            m_state = S::osUnloaded;
        } else {
            m_timer.stop();
            m_state = S::osWasRunning;
        }
        m_root.raiseActivity(QStringLiteral("Shutdown"));
    } else if (state == S::osProcessing && event == E::osComplete) {
        m_state = S::osRunning;
        // The stores' watermarks are read through the session: while the mail client holds its
        // mailbox (logged once by the session) they are reset at the end of a later tick.
        if (const auto loaded = m_root.history(); loaded && m_root.nameSpace())
            loaded->resetWatermark();
        // A stop asked for once the tick had passed its last step: no abort confirms it, so it
        // is applied now, unless a client's call served while the watermark was reset already
        // stopped the engine (and perhaps ran it again).
        if (m_stopAsked && m_state == S::osRunning)
            apply(E::osStop);
    } else if (state == S::osProcessing && (event == E::osCancelRequested || event == E::osStop)) {
        // A stop while processing asks the tick to end; whichever way it ends (abort confirmed or
        // complete), the stop follows. A stop arriving as the tick winds up (the monitor no longer
        // processing, the state not yet back to running) is the same request.
        m_stopAsked = true;
        m_stopWithdrawn = false;
        if (const auto current = m_root.monitor())
            current->Abort();
    } else if (state == S::osProcessing && event == E::osCancelConfirmed) {
        m_state = S::osRunning;
        if (!m_stopWithdrawn)
            apply(E::osStop);
    } else {
        message = QStringLiteral("Unknown event %1 in State %2").arg(qint32(event)).arg(qint32(state));
    }
}

void EngineStateMachine::stopRunning()
{
    // The stop is done: none is left pending for a later tick.
    m_stopAsked = false;
    m_stopWithdrawn = false;
    m_timer.stop();
    m_state = osStates::osStopped;
    storeRun(false);
    m_root.raiseRun(false);
    monitorRunning(false);
}

void EngineStateMachine::monitorRunning(bool value)
{
    if (const auto current = m_root.monitor())
        current->setRunning(value);
}

void EngineStateMachine::clearHistory()
{
    const auto loaded = m_root.history();
    if (!loaded)
        throw AutomationError::objectNotSet();
    loaded->clearConfig();
}

} // namespace qv
