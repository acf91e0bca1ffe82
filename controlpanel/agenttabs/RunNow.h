#pragma once

#include "interfaces/AgentRef.h"
#include "interfaces/MonitorRef.h"
#include "interfaces/StowletEvents.h"
#include "interfaces/StowletRef.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>

namespace qv {

// One run of an agent that a person asked for (File Now, Purge Now), carried out without holding
// the window: the engine's answer may take as long as the run, and other programs' holds on the
// files may make that the whole hold. The run first lets a run of the engine's own timer end (the
// engine takes one run at a time), then calls the agent's run, and says ended() at the first of:
// the call's answer, the engine's Activity event that the run it started has ended, the engine
// leaving the bus. A call that fails says failed() once its answer comes, after ended(), unless
// it failed because the engine has gone.
class RunNow : public QObject
{
    Q_OBJECT
public:
    enum class Kind { File, Purge };
    // How often the engine is asked whether its own run still goes, while the Activity event that
    // ends it has not come.
    static constexpr int idleAskInterval = 1000;

    // agentWhenFree gives the agent to run once the engine is free, or Nothing when the person's
    // press no longer applies by then (the engine stopped, the entry stale).
    RunNow(const StowletRef& engine, Kind kind, std::function<AgentRef()> agentWhenFree, QObject* parent = nullptr);

    // Begins the wait; throws when the engine cannot be reached (nothing is under way then).
    void start();
    bool hasEnded() const { return m_state == State::Ended; }
    // The call's name on the agent.
    QString member() const { return m_kind == Kind::File ? QStringLiteral("RunFile") : QStringLiteral("RunPurge"); }

Q_SIGNALS:
    void ended();
    void failed(const std::exception_ptr& failure);

private:
    enum class State { WaitingForEngine, Running, Ended };

    void askWhetherIdle();
    void begin();
    void end();
    // Says failed() unless the engine has left the bus.
    void fail(const std::exception_ptr& failure);
    // Goes once both the run's end and the call's answer (or the engine's end) have come.
    void goWhenDone();

    StowletRef m_engine;
    Kind m_kind;
    std::function<AgentRef()> m_agentWhenFree;
    QString m_engineClient;
    StowletEvents m_events;
    MonitorRef m_monitor;
    QTimer m_idleCheck;
    State m_state = State::WaitingForEngine;
    bool m_asking = false;
    bool m_callOpen = false;
    bool m_ownRunStarted = false;
    // The agent to run is being read, which serves events: a begin meanwhile is left to this one.
    bool m_reading = false;
};

} // namespace qv
