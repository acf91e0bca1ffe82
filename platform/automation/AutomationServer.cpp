#include "platform/automation/AutomationServer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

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
    connect(&m_startGrace, &QTimer::timeout, this, &AutomationServer::checkIdle);
    // The bus gives no signal when it goes away; a slow poll notices it.
    m_busCheck.setInterval(1000);
    connect(&m_busCheck, &QTimer::timeout, this, &AutomationServer::checkBus);
    connect(this, &AutomationServer::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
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
    connect(&bus, &AutomationBus::lastReferenceReleased, this, &AutomationServer::recheckIdle);
    m_startGrace.start();
    m_busCheck.start();
    return true;
}

void AutomationServer::recheckIdle()
{
    QTimer::singleShot(0, this, &AutomationServer::checkIdle);
}

void AutomationServer::checkIdle()
{
    if (AutomationBus::instance().exportedObjectCount() > 0)
        return;
    // The name stays until the work has ended: it still makes calls, and a client that comes
    // meanwhile finds the server it had.
    if (m_workUnderWay && m_workUnderWay())
        return;
    if (!m_served && m_startGrace.isActive())
        return;
    qCInfo(lcAutomation) << m_program << "ends: no client holds any of its objects";
    // The name goes before the serving stops, so that nobody reaches a server that is ending.
    AutomationBus::instance().retireServer(m_program);
    Q_EMIT finished();
}

void AutomationServer::checkBus()
{
    if (!AutomationBus::instance().connection().isConnected()) {
        qCInfo(lcAutomation) << m_program << "ends: its bus has gone";
        Q_EMIT finished();
    }
}

void AutomationServer::endOnTerminationSignals()
{
    if (m_signalNotifier || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalPair) != 0)
        return;
    m_signalNotifier = new QSocketNotifier(s_signalPair[1], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, &AutomationServer::endOnSignal);
    struct sigaction action {};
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
    qCInfo(lcAutomation) << m_program << "ends: it was asked to by signal" << int(byte);
    m_signalNotifier->setEnabled(false);
    AutomationBus::instance().retireServer(m_program);
    Q_EMIT finished();
}

} // namespace qv
