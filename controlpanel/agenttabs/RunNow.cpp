#include "controlpanel/agenttabs/RunNow.h"

#include "platform/automation/AutomationBus.h"
#include "platform/automation/RemoteObject.h"

#include <QScopedValueRollback>

namespace qv {

RunNow::RunNow(const StowletRef& engine, Kind kind, std::function<AgentRef()> agentWhenFree, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_kind(kind)
    , m_agentWhenFree(std::move(agentWhenFree))
{
    m_idleCheck.setInterval(idleAskInterval);
    connect(&m_idleCheck, &QTimer::timeout, this, &RunNow::askWhetherIdle);
}

void RunNow::start()
{
    if (const std::shared_ptr<RemoteObject>& remote = m_engine.handle().remote()) {
        m_engineClient = remote->owner();
        AutomationBus& bus = AutomationBus::instance();
        connect(&bus, &AutomationBus::clientGone, this, [this](const QString& client) {
            if (client != m_engineClient)
                return;
            m_callOpen = false;
            end();
        });
        bus.watchClient(m_engineClient);
    }
    m_events.onActivity = [this](EngineActivity activity) {
        if (activity == EngineActivity::Other)
            return;
        // Once this run has been asked for, a start is its own: the engine takes one run at a time,
        // and tells its events in order.
        if (activity == EngineActivity::Start) {
            if (m_state == State::Running)
                m_ownRunStarted = true;
            return;
        }
        // The engine's own run ended: this one may begin. The end of a run this one has not seen
        // start is that earlier run's, heard late (the window's thread stood still meanwhile). Either
        // is taken up once the event has been answered.
        if (m_state == State::WaitingForEngine)
            QMetaObject::invokeMethod(this, &RunNow::begin, Qt::QueuedConnection);
        else if (m_ownRunStarted)
            QMetaObject::invokeMethod(this, &RunNow::end, Qt::QueuedConnection);
    };
    m_events.connect(m_engine);
    m_monitor = m_engine.Monitor();
    askWhetherIdle();
    m_idleCheck.start();
}

void RunNow::askWhetherIdle()
{
    // One ask at a time, and none once the run has begun: an engine slow to answer holds no one.
    if (m_asking || m_state != State::WaitingForEngine)
        return;
    m_asking = true;
    m_monitor.handle().callThen(
        QStringLiteral("Processing"), {}, this,
        [this](const QVariant& processing, const std::exception_ptr& failure) {
            m_asking = false;
            // Not answered: asked again at the next tick; an engine that has gone ends the wait.
            if (!failure && !processing.toBool())
                begin();
        },
        InvokeKind::Get);
}

void RunNow::begin()
{
    if (m_state != State::WaitingForEngine || m_reading)
        return;
    // Read while still waiting: the read serves events meanwhile, and an end heard then is not this
    // run's. Should the wait have ended meanwhile (the engine gone), the run is not asked for.
    AgentRef agent;
    try {
        const QScopedValueRollback reading(m_reading, true);
        agent = m_agentWhenFree();
    } catch (const std::exception&) {
        end();
        fail(std::current_exception());
        return;
    }
    if (m_state != State::WaitingForEngine)
        return;
    m_state = State::Running;
    m_idleCheck.stop();
    if (agent.isNull()) {
        end();
        return;
    }
    m_callOpen = true;
    agent.handle().callThen(member(), {}, this, [this](const QVariant&, const std::exception_ptr& failure) {
        m_callOpen = false;
        end();
        if (failure)
            fail(failure);
        goWhenDone();
    });
}

void RunNow::end()
{
    if (m_state == State::Ended) {
        goWhenDone();
        return;
    }
    m_state = State::Ended;
    m_idleCheck.stop();
    m_events.disconnect();
    Q_EMIT ended();
    goWhenDone();
}

void RunNow::fail(const std::exception_ptr& failure)
{
    // A failure because the engine has gone is no failure of the run's own: the window tells the
    // engine's end.
    if (!m_engineClient.isEmpty() && AutomationBus::instance().hasLeft(m_engineClient))
        return;
    Q_EMIT failed(failure);
}

void RunNow::goWhenDone()
{
    if (m_state == State::Ended && !m_callOpen)
        deleteLater();
}

} // namespace qv
