#include "platform/automation/AutomationServer.h"

#include "platform/automation/AutomationError.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QLoggingCategory>
#include <algorithm>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcAutomation)

namespace qv {

namespace {

    // The signal handler's only work: a byte into this pair, read on the event loop.
    int s_signalPair[2] = { -1, -1 };

    void noteSignal(int signal)
    {
        const char byte = char(signal);
        [[maybe_unused]] const ssize_t written = ::write(s_signalPair[0], &byte, 1);
    }

} // namespace

AutomationServer::AutomationServer(QString program, QObject* parent)
    : QObject(parent)
    , m_program(std::move(program))
{
    m_startGrace.setSingleShot(true);
    m_startGrace.setInterval(30000);
    connect(&m_startGrace, &QTimer::timeout, this, &AutomationServer::recheckIdle);
    // The bus gives no signal when it goes away; a slow poll notices it.
    m_busCheck.setInterval(1000);
    connect(&m_busCheck, &QTimer::timeout, this, &AutomationServer::checkBus);
    m_quietCheck.setSingleShot(true);
    connect(&m_quietCheck, &QTimer::timeout, this, &AutomationServer::endOnceQuiet);
    connect(this, &AutomationServer::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

AutomationServer::~AutomationServer()
{
    if (!m_finished)
        return;
    if (AutomationBus* bus = AutomationBus::existingInstance())
        bus->answerCallsLeft();
}

void AutomationServer::registerClass(const QString& className, AutomationBus::Factory factory)
{
    AutomationBus::instance().registerClass(m_program, className, [this, factory = std::move(factory)] {
        m_served = true;
        return factory();
    });
}

bool AutomationServer::start(QString* error)
{
    AutomationBus& bus = AutomationBus::instance();
    if (!bus.registerServer(m_program, error))
        return false;
    m_ending = Ending::No;
    m_finished = false;
    m_nameHeld = true;
    bus.setNameHold(m_program, [this] { return holdsNameForNewHolder(); });
    connect(&bus, &AutomationBus::lastReferenceReleased, this, &AutomationServer::recheckIdle, Qt::UniqueConnection);
    connect(&bus, &AutomationBus::callsServedAgain, this, &AutomationServer::recheckIdle, Qt::UniqueConnection);
    m_startGrace.start();
    m_busCheck.start();
    return true;
}

std::optional<int> AutomationServer::startOrExitStatus()
{
    QString error;
    // A server on its way out may hold the name a moment (it took it back for a call) and let it go
    // again: the name is tried once more when nobody has it by then.
    constexpr int tries = 3;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (start(&error))
            return std::nullopt;
        bool servedElsewhere = false;
        try {
            servedElsewhere = AutomationBus::instance()
                                  .connection()
                                  .interface()
                                  ->isServiceRegistered(AutomationBus::serviceName(m_program))
                                  .value();
        } catch (const AutomationError&) {
            break;
        }
        if (servedElsewhere) {
            qCInfo(lcAutomation) << m_program << "ends: another process of it serves its name";
            return 0;
        }
    }
    // Started for a bus that went away meanwhile (its session ended): there is nobody to serve.
    if (!AutomationBus::instance().connection().isConnected()) {
        qCInfo(lcAutomation).noquote() << m_program << "ends: its bus has gone:" << error;
        return 0;
    }
    qCCritical(lcAutomation).noquote() << m_program << "cannot take its bus name:" << error;
    return 1;
}

void AutomationServer::recheckIdle()
{
    // Not inside a wait of a call being served: the call may be about to hand out an object (a create
    // whose object waits on another server as it is made), which keeps the server under its name.
    AutomationBus::instance().afterCalls(this, [this] { checkIdle(); });
}

bool AutomationServer::isIdle() const
{
    AutomationBus& bus = AutomationBus::instance();
    // A call that reached the server and waits to be served again is served before it ends, under
    // its name, so that none that came for the name is refused.
    if (bus.exportedObjectCount() > 0 || bus.hasCallsToServeAgain())
        return false;
    // The name stays until the work has ended: it still makes calls, and a client that comes
    // meanwhile finds the server it had.
    return !(m_workUnderWay && m_workUnderWay());
}

void AutomationServer::checkIdle()
{
    if (m_ending != Ending::No || !isIdle())
        return;
    if (!m_served && m_startGrace.isActive())
        return;
    qCInfo(lcAutomation) << m_program << "ends: no client holds any of its objects";
    m_ending = Ending::Idle;
    letNameGo();
}

void AutomationServer::letNameGo()
{
    AutomationBus& bus = AutomationBus::instance();
    bus.releaseName(m_program);
    m_nameHeld = false;
    m_nameGone.start();
    bus.afterQueuedCalls(this, [this] { endAfterQueuedCalls(); });
}

void AutomationServer::endAfterQueuedCalls()
{
    // A signal ends the server whatever is under way: its work before the end begins at once.
    if (m_ending == Ending::Signal && !m_beforeEndStarted) {
        endAsSignalled();
        return;
    }
    endOnceQuiet();
}

void AutomationServer::endOnceQuiet()
{
    if (m_finished || m_ending == Ending::No)
        return;
    constexpr qint64 lookEveryMs = 50;
    const qint64 left = quietLeftMs();
    // A call served meanwhile that handed out an object or waits to be served again keeps the server
    // at once, under its name.
    const bool keptByACall = m_ending == Ending::Idle && !isIdle();
    if (left > 0 && !keptByACall) {
        m_quietCheck.start(int(std::min(left, lookEveryMs)));
        return;
    }
    // A call that reached the server is answered first, also one that waits in a call of its own.
    AutomationBus::instance().afterCalls(this, [this] { endNowOrServeOn(); });
}

qint64 AutomationServer::quietLeftMs() const
{
    return std::min<qint64>(
        quietBeforeEndMs - AutomationBus::instance().msSinceLastCall(), longestEndMs - m_nameGone.elapsed());
}

void AutomationServer::endNowOrServeOn()
{
    if (m_finished)
        return;
    switch (m_ending) {
    case Ending::No:
        return;
    case Ending::Signal:
        if (!m_beforeEndStarted)
            endAsSignalled();
        else if (m_beforeEndDone)
            endOrWaitForQuiet();
        return;
    case Ending::Idle:
        if (isIdle())
            endOrWaitForQuiet();
        else
            serveOn();
        return;
    }
}

void AutomationServer::endOrWaitForQuiet()
{
    // A call may have come while the calls under way were answered: the quiet while starts again.
    if (quietLeftMs() > 0) {
        endOnceQuiet();
        return;
    }
    qCInfo(lcAutomation) << m_program << "leaves the bus: no call for" << AutomationBus::instance().msSinceLastCall()
                         << "ms," << m_nameGone.elapsed() << "ms after it let its name go";
    finish();
}

void AutomationServer::serveOn()
{
    // One of the calls that came as the server was ending began work or waits to be served again: the
    // server serves on, under its name when it can have it back. Without it, it hands out no object
    // (holdsNameForNewHolder) and ends once that work is done.
    m_ending = Ending::No;
    m_quietCheck.stop();
    QString error;
    m_nameHeld = AutomationBus::instance().registerServer(m_program, &error);
    if (m_nameHeld)
        qCInfo(lcAutomation) << m_program << "serves on: a call that came as it was ending began work or waits";
    else
        qCInfo(lcAutomation) << m_program << "serves the work a call began as it was ending, without its name:"
                             << error;
}

bool AutomationServer::holdsNameForNewHolder()
{
    if (m_nameHeld)
        return true;
    if (m_finished || m_ending == Ending::Signal)
        return false;
    QString error;
    if (!AutomationBus::instance().registerServer(m_program, &error)) {
        qCInfo(lcAutomation) << m_program << "hands out no object as it ends: another server has its name";
        return false;
    }
    m_nameHeld = true;
    if (std::exchange(m_ending, Ending::No) == Ending::Idle) {
        m_quietCheck.stop();
        qCInfo(lcAutomation) << m_program << "serves on: a call that came as it was ending attaches a client";
    }
    // Should the call hand out nothing after all (it failed), the server ends again once it has been answered.
    recheckIdle();
    return true;
}

void AutomationServer::endAsSignalled()
{
    if (std::exchange(m_beforeEndStarted, true))
        return;
    // A client that comes for the name meanwhile starts a new server; the work (the configuration's
    // save) keeps that one waiting where it must. The server serves on while the work is done, and
    // ends once it is done and no call has come for a short while.
    const auto whenDone = [this] {
        m_beforeEndDone = true;
        endOnceQuiet();
    };
    if (m_beforeEnd)
        m_beforeEnd(whenDone);
    else
        whenDone();
}

void AutomationServer::finish()
{
    if (std::exchange(m_finished, true))
        return;
    m_busCheck.stop();
    m_quietCheck.stop();
    AutomationBus::instance().stopServing(m_program);
    Q_EMIT finished();
}

void AutomationServer::checkBus()
{
    if (!AutomationBus::instance().connection().isConnected()) {
        qCInfo(lcAutomation) << m_program << "ends: its bus has gone";
        finish();
    }
}

void AutomationServer::endOnTerminationSignals(WorkBeforeEnd beforeEnd, std::function<void()> givenUp)
{
    m_beforeEnd = std::move(beforeEnd);
    m_givenUp = std::move(givenUp);
    if (m_signalNotifier || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalPair) != 0)
        return;
    m_signalNotifier = new QSocketNotifier(s_signalPair[1], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, &AutomationServer::endOnSignal);
    struct sigaction action
    {
    };
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

void AutomationServer::endOnSignal()
{
    char byte = 0;
    if (::read(s_signalPair[1], &byte, 1) != 1)
        return;
    // The notifier stays on, also after the application's loop (the end's save serves calls while
    // it is tried again): a second signal ends the server however far its end has come.
    if (m_ending == Ending::Signal) {
        qCWarning(lcAutomation) << m_program << "ends at once: it was asked to again by signal" << int(byte);
        if (m_givenUp)
            m_givenUp();
        finish();
        return;
    }
    qCInfo(lcAutomation) << m_program << "ends: it was asked to by signal" << int(byte);
    // An end under way has let the name go already: the work before the end begins at once.
    if (std::exchange(m_ending, Ending::Signal) == Ending::No)
        letNameGo();
    else
        endAsSignalled();
}

} // namespace qv
