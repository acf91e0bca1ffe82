#include "platform/automation/AutomationBus.h"

#include "platform/automation/AutomationError.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/BusEndpoint.h"
#include "platform/automation/BusIntrospection.h"
#include "platform/automation/BusNames.h"
#include "platform/automation/CallDeferred.h"
#include "platform/automation/CallWaits.h"
#include "platform/automation/LateAnswers.h"
#include "platform/automation/MemberDispatcher.h"
#include "platform/automation/RemoteObject.h"
#include "platform/automation/SilentPeers.h"
#include "platform/automation/VariantKind.h"
#include "platform/automation/WireCodec.h"
#include "platform/runtime/AutomationTypes.h"
#include "platform/runtime/Record.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <limits>

Q_DECLARE_LOGGING_CATEGORY(lcAutomation)

namespace qv {

namespace {

    AutomationBus* s_instance = nullptr;
    bool s_tornDown = false;
    // How many InputDuringWaits live on this thread outside the innermost wait.
    thread_local int t_inputDuringWaits = 0;

    const QString introspectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
    const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString peerInterface = QStringLiteral("org.freedesktop.DBus.Peer");
    const QString busDaemonName = QStringLiteral("org.freedesktop.DBus");
    // The answer a call gets in this process when its wait was abandoned; it never goes on the bus.
    const QString abandonedErrorName = QStringLiteral("org.qv.Automation1.Error.Abandoned");
    // The same for a call that was waited for as long as asked, without its answer.
    const QString unansweredErrorName = QStringLiteral("org.qv.Automation1.Error.Unanswered");
    // What a caller sees of a call past its bound, as of a callee that went without answering.
    const QString noReplyName = QStringLiteral("org.freedesktop.DBus.Error.NoReply");
    // How much later than a bounded call's own wait the bus gives up on the call.
    constexpr int outwaitMarginMs = 1000;
    // How long the answer to a call past its bound is still watched for, so that the objects it hands
    // out are given back.
    constexpr int lateAnswerMs = 10 * 60 * 1000;

    // The answer a call gets in this process when the bus has gone.
    QDBusMessage busGoneReply(const QDBusMessage& call)
    {
        return call.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QStringLiteral("The bus has gone"));
    }

    QString factoryKey(const QString& program, const QString& className)
    {
        return (program + QLatin1Char('/') + className).toLower();
    }

    // The text of a failed call's error: "Error <number> (<source>): <description>", the source left
    // out when there is none.
    QString errorText(qint32 number, const QString& source, const QString& description)
    {
        if (source.isEmpty())
            return QStringLiteral("Error %1: %2").arg(number).arg(description);
        return QStringLiteral("Error %1 (%2): %3").arg(number).arg(source, description);
    }

    // The error a caller sees when the call failed: the callee's automation error as it raised it, or
    // the bus's own failure.
    AutomationError callError(const QDBusMessage& reply, qint32 fallback)
    {
        const QString name = reply.errorName();
        if (name == QLatin1String(BusEndpoint::errorName)) {
            static const QRegularExpression pattern(QStringLiteral("^Error (-?\\d+)(?: \\((.*?)\\))?: (.*)$"),
                QRegularExpression::DotMatchesEverythingOption);
            const QRegularExpressionMatch match = pattern.match(reply.errorMessage());
            if (match.hasMatch())
                return AutomationError(match.captured(1).toInt(), match.captured(3), match.captured(2));
        }
        qint32 number = fallback;
        if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")
            || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
            number = AutomationError::CallFailed;
        return AutomationError(number, reply.errorMessage().isEmpty() ? name : reply.errorMessage(), name);
    }

    // A create that met a server on its way out: the server went before it answered, or had already
    // put its bus away, or refused because it is ending. Sent again, the create starts a new server.
    bool metEndingServer(const QDBusMessage& reply)
    {
        static const QStringList names {
            QString::fromLatin1(BusEndpoint::endingErrorName),
            QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
            QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
            QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
            QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        };
        return reply.type() == QDBusMessage::ErrorMessage && names.contains(reply.errorName());
    }

    // An event the bus daemon would not pass on (a limit of the daemon exceeded, or memory): the client
    // never got it.
    bool refusedByBus(const QDBusMessage& reply)
    {
        return reply.type() == QDBusMessage::ErrorMessage
            && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.LimitsExceeded")
                || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoMemory"));
    }

    // What a server that has ended still answers: whether it lives, and a client giving back what it
    // holds.
    bool servedAfterEnd(const QDBusMessage& message)
    {
        if (message.path() == QLatin1String(BusEndpoint::path))
            return message.member() == QLatin1String("Ping") || message.member() == QLatin1String("Introspect");
        return message.interface() == QLatin1String(BusEndpoint::objectInterface)
            && message.member() == QLatin1String("Release");
    }

    // Thrown inside a call that would attach its caller to a server that has given its name up: the
    // call is answered as ending.
    struct EndingRefusal
    {
    };

    // Whether a value carries an object reference, however deeply nested.
    bool carriesObject(const QVariant& value)
    {
        switch (kindOf(value)) {
        case VariantKind::Object:
            return !value.value<ObjectHandle>().isNull();
        case VariantKind::Array: {
            const QVariantList elements = value.toList();
            return std::any_of(elements.cbegin(), elements.cend(), carriesObject);
        }
        case VariantKind::Record: {
            const Record record = value.value<Record>();
            return std::any_of(record.values().cbegin(), record.values().cend(), carriesObject);
        }
        default:
            return false;
        }
    }

    QStringList childNames(const QList<quint64>& ids)
    {
        QStringList names;
        for (quint64 id : ids)
            names.append(QString::number(id));
        return names;
    }

} // namespace

AutomationBus& AutomationBus::instance()
{
    if (!s_instance) {
        if (s_tornDown || !QCoreApplication::instance())
            throw AutomationError(
                AutomationError::ServerUnavailable, QStringLiteral("The automation layer is not running"));
        s_instance = new AutomationBus;
        s_instance->setParent(QCoreApplication::instance());
    }
    return *s_instance;
}

AutomationBus* AutomationBus::existingInstance()
{
    return s_instance;
}

bool AutomationBus::waitingOnCall()
{
    return s_instance && !s_instance->m_waits.isEmpty();
}

AutomationBus::InputDuringWaits::InputDuringWaits()
{
    ++t_inputDuringWaits;
}

AutomationBus::InputDuringWaits::~InputDuringWaits()
{
    --t_inputDuringWaits;
}

AutomationBus::AutomationBus()
    : m_lateAnswers(std::make_unique<LateAnswers>())
{
    m_clock.start();
    m_lastCall.start();
    registerAutomationTypes();
    qRegisterMetaType<ObjectHandle>("qv::ObjectHandle");
    qRegisterMetaType<Record>("qv::Record");
    // However a listener is dropped (past its backlog's bounds, or refused by the bus), every wait
    // on its answer ends.
    connect(this, &AutomationBus::listenerDropped, this, &AutomationBus::endEventAnswers);
}

AutomationBus::~AutomationBus()
{
    // Objects still exported (their clients' bus has gone) are dropped with the process; they end
    // while the layer still runs, since their ends may log or call out (and fail quietly).
    auto exports = std::exchange(m_exports, {});
    exports.clear();
    s_instance = nullptr;
    s_tornDown = true;
    if (m_connected)
        connection().unregisterObject(QString::fromLatin1(BusEndpoint::root), QDBusConnection::UnregisterTree);
}

QString AutomationBus::serviceName(const QString& program)
{
    return QStringLiteral("org.qv.") + program;
}

QDBusConnection AutomationBus::connection()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_connected) {
        if (!bus.isConnected())
            throw AutomationError(AutomationError::ServerUnavailable,
                QStringLiteral("The session bus is not available: %1").arg(bus.lastError().message()));
        m_endpoint = std::make_unique<BusEndpoint>(*this);
        bus.registerVirtualObject(QString::fromLatin1(BusEndpoint::root), m_endpoint.get(), QDBusConnection::SubPath);
        m_clientWatcher = new QDBusServiceWatcher(this);
        m_clientWatcher->setConnection(bus);
        m_clientWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(m_clientWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &AutomationBus::onClientGone);
        m_silentPeers = new SilentPeers(bus, this);
        connect(m_silentPeers, &SilentPeers::answersAgain, this, &AutomationBus::answersAgain);
        m_uniqueName = bus.baseService();
        m_connected = true;
    }
    return bus;
}

QString AutomationBus::uniqueName()
{
    connection();
    return m_uniqueName;
}

void AutomationBus::registerClass(const QString& program, const QString& className, Factory factory)
{
    m_factories.insert(factoryKey(program, className), std::move(factory));
    m_classNames.insert(factoryKey(program, className), { program, className });
}

void AutomationBus::releaseName(const QString& program)
{
    if (!m_connected)
        return;
    // Once the bus has the name back, a call for it starts a new server; the calls it passed to
    // this one before are in this process's queue, behind the answer to the release.
    QDBusConnection bus = connection();
    if (bus.isConnected())
        bus.unregisterService(serviceName(program));
}

void AutomationBus::setNameHold(const QString& program, std::function<bool()> holdsName)
{
    m_heldProgram = program;
    m_holdsName = std::move(holdsName);
}

void AutomationBus::requireNameForNewHolder()
{
    if (m_holdsName && !m_holdsName())
        throw EndingRefusal();
}

void AutomationBus::afterQueuedCalls(QObject* context, std::function<void()> work)
{
    const auto behindThem = [this, context = QPointer<QObject>(context), work = std::move(work)] {
        // The calls handed over before this point are served in this turn of the loop, ahead of the work.
        QMetaObject::invokeMethod(
            this,
            [context, work] {
                if (context)
                    work();
            },
            Qt::QueuedConnection);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_connected || !bus.isConnected()) {
        behindThem();
        return;
    }
    // The bus answers a call of this process only after passing on what it routed here before it.
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        busDaemonName, QStringLiteral("/org/freedesktop/DBus"), busDaemonName, QStringLiteral("GetId"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, CallBound::callMs()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [behindThem](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        behindThem();
    });
}

void AutomationBus::stopServing(const QString& program)
{
    m_ended = program;
}

void AutomationBus::answerCallsLeft()
{
    if (!m_connected || !m_endpoint)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A client whose call was just answered as ending may send its next one at once (a proxy's method
    // after its introspection): the calls that come within a short while are answered too, for a
    // second at the most, so that a client that keeps calling does not hold the process.
    constexpr qint64 quietMs = 100;
    constexpr qint64 longestMs = 1000;
    constexpr int roundBoundMs = 1000;
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        busDaemonName, QStringLiteral("/org/freedesktop/DBus"), busDaemonName, QStringLiteral("GetId"));
    QElapsedTimer spent;
    spent.start();
    while (bus.isConnected() && spent.elapsed() < longestMs) {
        const quint64 before = m_callsCome;
        // The bus answers only after passing on what it routed here before; the calls it passed wait
        // for the endpoint on this thread, and only they are served here.
        bus.call(ask, QDBus::Block, roundBoundMs);
        QCoreApplication::sendPostedEvents(m_endpoint.get(), QEvent::MetaCall);
        serveHeldCalls();
        if (m_callsCome != before)
            continue;
        if (msSinceLastCall() >= quietMs)
            return;
        QThread::msleep(10);
    }
}

void AutomationBus::refuseDeferred(const void* queue, const AutomationError& error)
{
    const auto waiting = m_deferred.find(queue);
    if (waiting == m_deferred.end())
        return;
    const std::deque<QDBusMessage> calls = std::move(*waiting);
    m_deferred.erase(waiting);
    for (const QDBusMessage& call : calls)
        replyWithError(call, error.number(), error.source(), error.description());
    if (!hasCallsToServeAgain())
        Q_EMIT callsServedAgain();
}

bool AutomationBus::registerServer(const QString& program, QString* error)
{
    try {
        QDBusConnection bus = connection();
        if (bus.registerService(serviceName(program))) {
            m_ended.clear();
            return true;
        }
        if (error)
            *error = bus.lastError().message();
    } catch (const AutomationError& e) {
        if (error)
            *error = e.description();
    }
    return false;
}

int AutomationBus::clientReferenceCount() const
{
    int total = 0;
    for (const Export& e : m_exports) {
        for (int count : e.clients)
            total += count;
    }
    return total;
}

QStringList AutomationBus::servedPrograms() const
{
    QStringList programs;
    for (const auto& [program, className] : std::as_const(m_classNames)) {
        if (!programs.contains(program))
            programs.append(program);
    }
    programs.sort();
    return programs;
}

// ---- the client side

ObjectHandle AutomationBus::create(const QString& program, const QString& className)
{
    const auto factory = m_factories.constFind(factoryKey(program, className));
    if (factory != m_factories.constEnd())
        return ObjectHandle((*factory)());
    BusNames::requireBusName(serviceName(program));

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(program), QString::fromLatin1(BusEndpoint::path),
        QString::fromLatin1(BusEndpoint::interface), QStringLiteral("Create"));
    call << program << className;
    QDBusMessage reply;
    // A create may start its server first: it is given the time a start takes, at least.
    const int bound = std::max(CallBound::callMs(), CallBound::standardMs);
    try {
        reply = callAndWait(call, bound);
        // A server that was ending: once more, through activation.
        if (metEndingServer(reply)) {
            qCInfo(lcAutomation) << "create of" << program << className << "met an ending server; trying again";
            reply = callAndWait(call, bound);
        }
    } catch (const AutomationError& e) {
        throw AutomationError(AutomationError::CannotCreate,
            QStringLiteral("Cannot create object %1.%2: %3").arg(program, className, e.description()));
    }
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String(BusEndpoint::errorName))
        throw callError(reply, AutomationError::CannotCreate);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw AutomationError(AutomationError::CannotCreate,
            QStringLiteral("Cannot create object %1.%2: %3")
                .arg(program, className, callError(reply, AutomationError::CannotCreate).description()));
    return toHandle(WireCodec(*this, reply.service()).fromWire(reply.arguments().first()));
}

QDBusMessage AutomationBus::callAndWait(
    const QDBusMessage& message, int timeoutMs, const void* tag, LateAnswer lateAnswer)
{
    // A call without a time-out may wait on a person answering a question. A peer that dies makes
    // the bus answer at once with an error; a bus that has gone fails the call too.
    QDBusConnection bus = connection();
    if (!bus.isConnected())
        return busGoneReply(message);
    const bool bounded = timeoutMs != CallBound::none;
    const QString callee = message.service();
    if (bounded && m_silentPeers->isSilent(callee) && !silentCalleeAnswers(callee, message))
        return message.createErrorReply(noReplyName, QStringLiteral("%1 does not answer").arg(callee));
    // The bus's own time-out comes well after this wait's, so that a call past its bound is told from
    // a callee that left the bus, and its late answer is still taken in.
    const QDBusPendingCall pending = bus.asyncCall(
        message, bounded ? std::max(timeoutMs + outwaitMarginMs, lateAnswerMs) : std::numeric_limits<int>::max());
    const QDBusMessage reply = awaitAnswer(pending, message, bounded ? timeoutMs : -1, tag);
    const bool notWaitedFor = reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == unansweredErrorName || reply.errorName() == abandonedErrorName);
    if (notWaitedFor)
        releaseLateAnswer(pending, std::move(lateAnswer));
    if (reply.type() != QDBusMessage::ErrorMessage || reply.errorName() != unansweredErrorName)
        return reply;
    // Only the whole bound counts the callee silent: a short wait of the caller's own says nothing of it.
    if (timeoutMs >= CallBound::callMs())
        m_silentPeers->markSilent(callee);
    return message.createErrorReply(
        noReplyName, QStringLiteral("%1 did not answer %2 within %3 ms").arg(callee, message.member()).arg(timeoutMs));
}

void AutomationBus::releaseLateAnswer(const QDBusPendingCall& pending, LateAnswer lateAnswer)
{
    // The callee carries the call out when it runs again, and its answer may hand out objects
    // counted for this process: they are given back as the answer comes, as if it had been taken.
    m_lateAnswers->watch(pending, [this, lateAnswer = std::move(lateAnswer)](const QDBusMessage& reply) {
        std::optional<QVariant> result;
        if (reply.type() == QDBusMessage::ReplyMessage) {
            try {
                result = WireCodec(*this, reply.service()).answerFromWire(reply.arguments()).value(0);
            } catch (const std::exception& e) {
                qCInfo(lcAutomation) << "a late answer was not taken:" << e.what();
            }
        }
        if (lateAnswer)
            lateAnswer(result);
    });
}

bool AutomationBus::isSilent(const QString& process) const
{
    return m_silentPeers && m_silentPeers->isSilent(process);
}

bool AutomationBus::silentCalleeAnswers(const QString& callee, const QDBusMessage& message)
{
    const std::optional<QDBusPendingCall> ask = m_silentPeers->askToWaitFor(callee);
    if (!ask)
        return false;
    awaitAnswer(*ask, message, CallBound::askWaitMs(), nullptr);
    m_silentPeers->afterWaiting(callee);
    return !m_silentPeers->isSilent(callee);
}

QDBusMessage AutomationBus::awaitAnswer(
    const QDBusPendingCall& pending, const QDBusMessage& message, int waitMs, const void* tag)
{
    if (pending.isFinished())
        return pending.reply();
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    switch (waitInLoop(
        loop, waitMs, tag, [&] { return pending.isFinished(); }, message.service())) {
    case WaitEnd::Done:
        return pending.reply();
    case WaitEnd::Abandoned:
        if (pending.isFinished())
            return pending.reply(); // answered before the wait was abandoned
        return message.createErrorReply(abandonedErrorName, QStringLiteral("The call was abandoned"));
    case WaitEnd::Outwaited:
        return message.createErrorReply(unansweredErrorName, QStringLiteral("The call was not answered in time"));
    case WaitEnd::BusGone:
        break;
    }
    return busGoneReply(message);
}

// A wait of this process, from its beginning to its end: followed by waitingOnCall() and CallWaits,
// and what runs inside it keeps user input out of its own waits unless it says otherwise.
class AutomationBus::WaitUnderWay
{
public:
    WaitUnderWay(AutomationBus& bus, Wait& wait)
        : m_bus(bus)
        , m_wait(wait)
        , m_inputTakers(std::exchange(t_inputDuringWaits, 0))
    {
        m_bus.m_waits.append(&m_wait);
        CallWaits::begin();
    }
    ~WaitUnderWay()
    {
        t_inputDuringWaits = m_inputTakers;
        m_bus.m_waits.removeOne(&m_wait);
        CallWaits::end();
        if (!m_bus.m_heldCalls.empty())
            m_bus.serveHeldCallsSoon();
        if (m_bus.m_waits.isEmpty() && !m_bus.m_afterCalls.isEmpty())
            QMetaObject::invokeMethod(&m_bus, &AutomationBus::runAfterCalls, Qt::QueuedConnection);
    }
    WaitUnderWay(const WaitUnderWay&) = delete;
    WaitUnderWay& operator=(const WaitUnderWay&) = delete;

    // The events served meanwhile: user input only when the waiter takes it.
    QEventLoop::ProcessEventsFlags events() const
    {
        return m_inputTakers > 0 ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    }

private:
    AutomationBus& m_bus;
    Wait& m_wait;
    const int m_inputTakers;
};

void AutomationBus::serveWhileWaiting()
{
    if (!s_instance) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    QEventLoop loop;
    Wait wait { &loop, &loop, QString() };
    const WaitUnderWay underWay(*s_instance, wait);
    loop.processEvents(underWay.events());
}

AutomationBus::WaitEnd AutomationBus::waitInLoop(
    QEventLoop& loop, int waitMs, const void* tag, const std::function<bool()>& done, const QString& callee)
{
    QDBusConnection bus = connection();
    // The bus gives no signal when it goes away: a slow check ends the wait then.
    QTimer busCheck;
    busCheck.setInterval(1000);
    connect(&busCheck, &QTimer::timeout, &loop, [&] {
        if (!bus.isConnected())
            loop.quit();
    });
    busCheck.start();
    QTimer outwait;
    outwait.setSingleShot(true);
    outwait.setTimerType(Qt::PreciseTimer);
    bool outwaited = false;
    connect(&outwait, &QTimer::timeout, &loop, [&] {
        outwaited = true;
        loop.quit();
    });
    if (waitMs >= 0)
        outwait.start(waitMs);
    Wait wait { &loop, tag, callee };
    wait.done = &done;
    const WaitUnderWay underWay(*this, wait);
    // Calls to this process's objects are served meanwhile; user input comes after the answer,
    // unless the caller is ready for it.
    if (!done())
        loop.exec(underWay.events());
    if (wait.abandoned)
        return WaitEnd::Abandoned;
    if (done())
        return WaitEnd::Done;
    if (outwaited)
        return WaitEnd::Outwaited;
    return WaitEnd::BusGone;
}

bool AutomationBus::goesNowOrHoldsBack(
    const RemoteObject& target, const QString& event, const QVariantList& args, int waitMs, const SinkFailure& failed)
{
    if (!connection().isConnected())
        throw callError(busGoneReply(QDBusMessage::createMethodCall(target.owner(), target.path(), QString(), event)),
            AutomationError::ServerUnavailable);
    const QString client = target.owner();
    const auto backlog = m_backlogs.constFind(client);
    const bool mayWait = backlog == m_backlogs.constEnd() || !backlog->stalled;
    if (maySendNow(client) || (mayWait && awaitRoom(client, waitMs)))
        return true;
    // Held back behind the events it has still to answer: it gets this one after them.
    holdBackInOrder(client, HeldEvent { target.path(), event, args, m_clock.elapsed(), nullptr, failed }, mayWait);
    return false;
}

bool AutomationBus::informRemote(const RemoteObject& target, const QString& event, QVariantList& args, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    if (!goesNowOrHoldsBack(target, event, args, waitMs, {}))
        return false;
    // The call itself has no time-out: a client that answers late still gets it, once, in order.
    const QString client = target.owner();
    quint64 sequence = 0;
    const QDBusPendingCall pending = sendTracked(client, target.path(), event, args, {}, &sequence);
    const QDBusMessage call = QDBusMessage::createMethodCall(client, target.path(), QString(), event);
    const QDBusMessage reply = awaitAnswer(pending, call, int(std::max<qint64>(1, deadline.remainingTime())), nullptr);
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == unansweredErrorName) {
        qCInfo(lcAutomation) << "event" << event << "went on without the answer of" << client << target.path()
                             << "; its process gets later events without waiting until it answers";
        if (const auto it = m_backlogs.find(client); it != m_backlogs.end())
            it->stalled = true;
        return false;
    }
    takeEventAnswer(client, sequence, reply);
    if (refusedByBus(reply))
        return false; // the event never reached the client, which is dropped
    takeAnswer(reply, target, args);
    return true;
}

void AutomationBus::streamRemote(
    const RemoteObject& target, const QString& event, const QVariantList& args, int waitMs, SinkFailure failed)
{
    if (goesNowOrHoldsBack(target, event, args, waitMs, failed))
        sendTracked(target.owner(), target.path(), event, args, std::move(failed));
}

bool AutomationBus::maySendNow(const QString& client) const
{
    // A client that has stalled gets what it has not been sent yet only as it answers (sendHeldEvents).
    const auto backlog = m_backlogs.constFind(client);
    return backlog == m_backlogs.constEnd()
        || (!backlog->stalled && backlog->held.empty()
            && qsizetype(backlog->sent.size()) < std::min(eventWindow, backlogBound().events));
}

bool AutomationBus::awaitRoom(const QString& client, int waitMs)
{
    // Only a full window is waited for: what is held back waits for the client's answers in order.
    const auto full = [&] {
        const auto backlog = m_backlogs.constFind(client);
        return backlog != m_backlogs.constEnd() && backlog->held.empty() && !backlog->stalled && !maySendNow(client);
    };
    const QDeadlineTimer deadline(waitMs);
    while (full() && !deadline.hasExpired()) {
        QEventLoop loop;
        m_roomWaits.append(&loop);
        const auto unhook = qScopeGuard([&] { m_roomWaits.removeOne(&loop); });
        const WaitEnd end
            = waitInLoop(loop, int(std::max<qint64>(1, deadline.remainingTime())), nullptr, [&] { return !full(); });
        if (end == WaitEnd::Outwaited || !connection().isConnected())
            break;
    }
    return maySendNow(client);
}

QDBusPendingCall AutomationBus::sendTracked(const QString& client, const QString& path, const QString& event,
    const QVariantList& args, SinkFailure failed, quint64* sequence)
{
    SentEvent sent { m_clock.elapsed(), {}, std::move(failed) };
    const QDBusMessage call = eventMessage(client, path, event, args, sent.references);
    const QDBusPendingCall pending = connection().asyncCall(call, std::numeric_limits<int>::max());
    const quint64 number = m_nextSent++;
    m_backlogs[client].sent.emplace(number, std::move(sent));
    if (sequence)
        *sequence = number;
    // The answer comes when the client has handled the event; the bus answers with an error if it
    // leaves first.
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, client, number](QDBusPendingCallWatcher* answered) {
            answered->deleteLater();
            takeEventAnswer(client, number, answered->reply());
        });
    if (!m_backlogCheck) {
        m_backlogCheck = new QTimer(this);
        m_backlogCheck->setInterval(int(std::clamp<qint64>(backlogBound().ageMs / 4, 100, 1000)));
        connect(m_backlogCheck, &QTimer::timeout, this, &AutomationBus::checkBacklogAges);
    }
    if (!m_backlogCheck->isActive())
        m_backlogCheck->start();
    return pending;
}

void AutomationBus::takeEventAnswer(const QString& client, quint64 sequence, const QDBusMessage& reply)
{
    const auto backlog = m_backlogs.find(client);
    if (backlog == m_backlogs.end())
        return; // dropped, or gone, meanwhile
    const auto sent = backlog->sent.find(sequence);
    if (sent == backlog->sent.end())
        return; // taken in already
    SentEvent answered = std::move(sent->second);
    backlog->sent.erase(sent);
    for (QEventLoop* waiting : std::as_const(m_roomWaits))
        waiting->quit();
    if (refusedByBus(reply)) {
        // The event never reached the client: what it carried is let go of, and its sinks are
        // told that they missed events.
        forgiveReferences(client, answered.references, false);
        dropListener(client, QStringLiteral("the bus refused an event: %1").arg(reply.errorMessage()));
        return;
    }
    // Answered (an error of the client's own counts too): what it carried is the client's.
    if (reply.type() == QDBusMessage::ErrorMessage && answered.failed)
        answered.failed(callError(reply, AutomationError::ServerUnavailable));
    sendHeldEvents(client);
}

QVariant AutomationBus::callEventRemote(
    const RemoteObject& target, const QString& event, QVariantList& args, const void* tag)
{
    if (!isBehind(target.owner())) {
        QDBusConnection bus = connection();
        const QDBusMessage call = callMessage(target, event, InvokeKind::Method, args, true);
        if (!bus.isConnected())
            return takeAnswer(busGoneReply(call), target, args);
        const QDBusPendingCall pending = bus.asyncCall(call, std::numeric_limits<int>::max());
        return takeAnswer(awaitEventAnswer(target.owner(), pending, call, tag), target, args);
    }
    // Held back in its place: the client hears the informational events raised before it first.
    const auto turn = std::make_shared<EventTurn>();
    holdBack(target.owner(), HeldEvent { target.path(), event, args, m_clock.elapsed(), turn, {} });
    return takeAnswer(awaitTurn(target, event, *turn, tag), target, args);
}

QDBusMessage AutomationBus::awaitTurn(
    const RemoteObject& target, const QString& event, EventTurn& turn, const void* tag)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        target.owner(), target.path(), QString::fromLatin1(BusEndpoint::eventInterface), event);
    QEventLoop loop;
    turn.waiting = &loop;
    const auto unhook = qScopeGuard([&] { turn.waiting = nullptr; });
    const WaitEnd end = waitInLoop(loop, -1, tag, [&] { return turn.decided(); });
    if (end == WaitEnd::Done) {
        if (turn.failure)
            std::rethrow_exception(turn.failure);
        if (turn.sent)
            return awaitEventAnswer(target.owner(), *turn.sent, turn.call, tag);
        return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
            QStringLiteral("%1 was dropped or left before the event %2 reached it").arg(target.owner(), event));
    }
    // Withdrawn (perhaps in a call served after its turn came), or the bus has gone: an event not
    // sent yet goes to the client no more.
    if (const auto backlog = m_backlogs.find(target.owner()); backlog != m_backlogs.end())
        std::erase_if(backlog->held, [&](const HeldEvent& held) { return held.turn.get() == &turn; });
    if (end == WaitEnd::Abandoned)
        return call.createErrorReply(abandonedErrorName, QStringLiteral("The call was abandoned"));
    return busGoneReply(call);
}

QDBusMessage AutomationBus::awaitEventAnswer(
    const QString& client, const QDBusPendingCall& pending, const QDBusMessage& call, const void* tag)
{
    if (pending.isFinished())
        return pending.reply();
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    EventAnswer answer { &loop };
    m_eventAnswers.insert(client, &answer);
    const auto unhook = qScopeGuard([&] { m_eventAnswers.remove(client, &answer); });
    const WaitEnd end = waitInLoop(loop, -1, tag, [&] { return pending.isFinished() || answer.dropped; });
    if (pending.isFinished() && end != WaitEnd::BusGone)
        return pending.reply(); // answered before the wait ended otherwise
    switch (end) {
    case WaitEnd::Done:
        return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
            QStringLiteral("%1 was dropped before it answered the event %2").arg(client, call.member()));
    case WaitEnd::Abandoned:
        // The sink still has the event (a question before a person, say): it is told that the
        // answer is no longer awaited.
        tellWithdrawn(call);
        return call.createErrorReply(abandonedErrorName, QStringLiteral("The call was abandoned"));
    case WaitEnd::Outwaited:
    case WaitEnd::BusGone:
        break;
    }
    return busGoneReply(call);
}

void AutomationBus::tellWithdrawn(const QDBusMessage& event)
{
    if (!m_connected || !connection().isConnected())
        return;
    QDBusMessage notice = QDBusMessage::createMethodCall(
        event.service(), event.path(), QString::fromLatin1(BusEndpoint::objectInterface), QStringLiteral("Withdrawn"));
    notice.setAutoStartService(false);
    notice << event.member();
    connection().send(notice);
}

void AutomationBus::endEventAnswers(const QString& client)
{
    // The client answers nothing more that was sent before its drop: its late answer changes nothing.
    for (EventAnswer* answer : m_eventAnswers.values(client)) {
        answer->dropped = true;
        answer->loop->quit();
    }
}

AutomationBus::BacklogBound AutomationBus::backlogBound()
{
    static const BacklogBound bound = [] {
        BacklogBound read { 1000, 60000 };
        bool ok = false;
        const int events = qEnvironmentVariableIntValue("QV_EVENT_BACKLOG_EVENTS", &ok);
        if (ok && events > 0)
            read.events = events;
        const int seconds = qEnvironmentVariableIntValue("QV_EVENT_BACKLOG_SECONDS", &ok);
        if (ok && seconds > 0)
            read.ageMs = qint64(seconds) * 1000;
        return read;
    }();
    return bound;
}

QDBusMessage AutomationBus::eventMessage(const QString& owner, const QString& path, const QString& event,
    const QVariantList& args, QHash<quint64, int>& references)
{
    QHash<quint64, int>* outer = std::exchange(m_exportCount, &references);
    const auto restore = qScopeGuard([&] { m_exportCount = outer; });
    return callMessage(owner, path, event, InvokeKind::Method, args, true);
}

void AutomationBus::holdBackInOrder(const QString& client, HeldEvent event, bool mayWait)
{
    const auto backlog = m_backlogs.constFind(client);
    const bool stalls = mayWait && !maySendNow(client) && (backlog == m_backlogs.constEnd() || backlog->held.empty());
    if (stalls) {
        qCInfo(lcAutomation) << "event" << event.event << "went on without room among the events to" << client
                             << "; its process gets later events without waiting until it answers";
        m_backlogs[client].stalled = true;
    }
    holdBack(client, std::move(event));
}

void AutomationBus::holdBack(const QString& client, HeldEvent event)
{
    Backlog& backlog = m_backlogs[client];
    backlog.held.push_back(std::move(event));
    if (qsizetype(backlog.sent.size() + backlog.held.size()) > backlogBound().events)
        dropListener(client, QStringLiteral("more than %1 events unanswered").arg(backlogBound().events));
}

void AutomationBus::sendHeldEvents(const QString& client)
{
    // What was held back, in order, as far as the client's window allows. The window is small so
    // that a client whose handlers call back (and serve the next events inside those calls) never
    // nests deeply. An event that waits for its answer goes only once everything before it is
    // answered, and is not waited for here: its raiser waits.
    const qsizetype window = std::min(eventWindow, backlogBound().events);
    for (;;) {
        const auto backlog = m_backlogs.find(client);
        if (backlog == m_backlogs.end())
            return;
        const bool blocked = backlog->held.empty() || qsizetype(backlog->sent.size()) >= window
            || (backlog->held.front().turn && !backlog->sent.empty());
        if (blocked) {
            if (backlog->sent.empty() && backlog->held.empty())
                m_backlogs.erase(backlog); // caught up
            return;
        }
        HeldEvent event = std::move(backlog->held.front());
        backlog->held.pop_front();
        if (event.turn) {
            sendInTurn(client, event);
            continue;
        }
        try {
            sendTracked(client, event.path, event.event, event.args, std::move(event.failed));
        } catch (const AutomationError& e) {
            qCWarning(lcAutomation) << "event" << event.event << "held back for" << client
                                    << "could not be sent:" << e.what();
        }
    }
}

void AutomationBus::sendInTurn(const QString& client, const HeldEvent& event)
{
    EventTurn& turn = *event.turn;
    try {
        turn.call = callMessage(client, event.path, event.event, InvokeKind::Method, event.args, true);
        turn.sent = connection().asyncCall(turn.call, std::numeric_limits<int>::max());
    } catch (...) {
        turn.failure = std::current_exception();
    }
    if (turn.waiting)
        turn.waiting->quit();
}

void AutomationBus::endTurns(const Backlog& backlog)
{
    for (const HeldEvent& event : backlog.held) {
        if (!event.turn)
            continue;
        event.turn->ended = true;
        if (event.turn->waiting)
            event.turn->waiting->quit();
    }
}

void AutomationBus::checkBacklogAges()
{
    const qint64 now = m_clock.elapsed();
    QStringList tooOld;
    for (auto it = m_backlogs.cbegin(); it != m_backlogs.cend(); ++it) {
        const qint64 oldestSent = it->sent.empty() ? now : it->sent.begin()->second.sentMs;
        const qint64 oldest = std::min(oldestSent, it->held.empty() ? now : it->held.front().raisedMs);
        if (now - oldest >= backlogBound().ageMs)
            tooOld.append(it.key());
    }
    for (const QString& client : std::as_const(tooOld))
        dropListener(client, QStringLiteral("events unanswered for %1 s").arg(backlogBound().ageMs / 1000));
    if (m_backlogs.isEmpty())
        m_backlogCheck->stop();
}

void AutomationBus::dropListener(const QString& client, const QString& reason)
{
    const auto it = m_backlogs.find(client);
    if (it == m_backlogs.end())
        return;
    Backlog dropped = std::move(*it);
    m_backlogs.erase(it);
    qCWarning(lcAutomation).noquote() << "dropped the listener" << client << "(" + reason + "):" << dropped.sent.size()
                                      << "events sent and" << dropped.held.size()
                                      << "held back go unanswered; its sinks are told to advise again";
    for (const auto& [sequence, sent] : dropped.sent)
        forgiveReferences(client, sent.references, true);
    for (QEventLoop* waiting : std::as_const(m_roomWaits))
        waiting->quit();
    endTurns(dropped);
    dropped.held.clear(); // what they carry ends here
    Q_EMIT listenerDropped(client);
}

void AutomationBus::forgiveReferences(const QString& client, const QHash<quint64, int>& references, bool mayArrive)
{
    for (auto ref = references.cbegin(); ref != references.cend(); ++ref) {
        const auto held = m_exports.find(ref.key());
        if (held == m_exports.end())
            continue;
        const auto count = held->clients.find(client);
        if (count == held->clients.end())
            continue;
        const int forgiven = std::min(*count, ref.value());
        *count -= forgiven;
        if (*count <= 0)
            held->clients.erase(count);
        if (mayArrive)
            m_forgiven[client][ref.key()] += forgiven;
        dropExportIfUnheld(ref.key());
    }
}

void AutomationBus::tellDropped(const RemoteObject& sink, int cookie)
{
    if (!m_connected || !connection().isConnected())
        return;
    QDBusMessage notice = QDBusMessage::createMethodCall(
        sink.owner(), sink.path(), QString::fromLatin1(BusEndpoint::objectInterface), QStringLiteral("Dropped"));
    notice.setAutoStartService(false);
    notice << qint32(cookie);
    connection().send(notice);
}

void AutomationBus::abandonCalls(const void* tag)
{
    for (Wait* wait : std::as_const(m_waits)) {
        if (wait->tag == tag) {
            wait->abandoned = true;
            wait->loop->quit();
        }
    }
}

bool AutomationBus::isWaitingOn(const QString& process) const
{
    return std::any_of(m_waits.cbegin(), m_waits.cend(), [&](const Wait* wait) { return wait->callee == process; });
}

void AutomationBus::giveUpOn(const QString& process)
{
    if (process.isEmpty())
        return;
    for (Wait* wait : std::as_const(m_waits)) {
        if (wait->callee == process) {
            wait->abandoned = true;
            wait->loop->quit();
        }
    }
    if (m_silentPeers)
        m_silentPeers->markSilent(process);
}

void AutomationBus::afterCalls(QObject* context, std::function<void()> work)
{
    m_afterCalls.append({ QPointer<QObject>(context), std::move(work) });
    if (m_waits.isEmpty())
        QMetaObject::invokeMethod(this, &AutomationBus::runAfterCalls, Qt::QueuedConnection);
}

void AutomationBus::runAfterCalls()
{
    // A call may have begun since this was queued: the work waits for its end too.
    while (m_waits.isEmpty() && !m_afterCalls.isEmpty()) {
        auto [context, work] = m_afterCalls.takeFirst();
        if (context)
            work();
    }
}

void AutomationBus::serveDeferred(const void* queue)
{
    if (m_deferred.contains(queue))
        QMetaObject::invokeMethod(
            this, [this, queue] { serveDeferredNow(queue); }, Qt::QueuedConnection);
}

void AutomationBus::serveDeferredNow(const void* queue)
{
    // Each is taken off its queue while it is served: a turn of the loop inside it may serve the
    // queue on. One deferred again goes back first.
    while (m_deferred.contains(queue)) {
        std::deque<QDBusMessage>& waiting = m_deferred[queue];
        const QDBusMessage message = waiting.front();
        waiting.pop_front();
        if (waiting.empty())
            m_deferred.remove(queue);
        bool deferredAgain = false;
        m_deferredAgain = &deferredAgain;
        serveMessage(message, true);
        if (deferredAgain) {
            m_deferred[queue].push_front(message);
            return;
        }
    }
    if (!hasCallsToServeAgain())
        Q_EMIT callsServedAgain();
}

QDBusMessage AutomationBus::callMessage(
    const RemoteObject& target, const QString& member, InvokeKind kind, const QVariantList& args, bool asEvent)
{
    return callMessage(target.owner(), target.path(), member, kind, args, asEvent);
}

QDBusMessage AutomationBus::callMessage(const QString& owner, const QString& path, const QString& member,
    InvokeKind kind, const QVariantList& args, bool asEvent)
{
    // Methods and property reads go by the member's own name, assignments as put_<Name> (let)
    // and putref_<Name> (set), the layer's services through org.qv.Automation1.Object.
    QString interface;
    QString name = member;
    switch (kind) {
    case InvokeKind::Method:
    case InvokeKind::Get:
        if (asEvent) {
            interface = QString::fromLatin1(BusEndpoint::eventInterface);
        } else if (member.isEmpty()) {
            interface = QString::fromLatin1(BusEndpoint::objectInterface);
            name = QStringLiteral("Default");
        }
        break;
    case InvokeKind::Let:
        name = QStringLiteral("put_") + member;
        break;
    case InvokeKind::Set:
        name = QStringLiteral("putref_") + member;
        break;
    case InvokeKind::TypeName:
        interface = QString::fromLatin1(BusEndpoint::objectInterface);
        name = QStringLiteral("TypeName");
        break;
    case InvokeKind::Advise:
        interface = QString::fromLatin1(BusEndpoint::objectInterface);
        name = QStringLiteral("Advise");
        break;
    case InvokeKind::Unadvise:
        interface = QString::fromLatin1(BusEndpoint::objectInterface);
        name = QStringLiteral("Unadvise");
        break;
    }
    BusNames::requireMemberName(name);
    QDBusMessage call = QDBusMessage::createMethodCall(owner, path, interface, name);
    call.setAutoStartService(false);
    const WireCodec codec(*this, owner);
    QVariantList arguments;
    arguments.reserve(args.size());
    for (const QVariant& value : args)
        arguments.append(asEvent ? codec.toWireVariant(value) : codec.toWire(value));
    if (kind == InvokeKind::Unadvise && !arguments.isEmpty())
        arguments.first() = QVariant::fromValue(int(args.first().toInt()));
    call.setArguments(arguments);
    return call;
}

void AutomationBus::postRemote(
    const RemoteObject& target, const QString& member, const QVariantList& args, InvokeKind kind)
{
    try {
        // Sent without waiting for the answer; the bus keeps it in order with this process's calls.
        connection().send(callMessage(target, member, kind, args, false));
    } catch (const AutomationError& e) {
        qCInfo(lcAutomation) << "a posted call was not sent:" << e.what();
    }
}

QVariant AutomationBus::callRemote(const RemoteObject& target, const QString& member, InvokeKind kind,
    QVariantList& args, int timeoutMs, bool asEvent, const void* tag, LateAnswer lateAnswer)
{
    return takeAnswer(
        callAndWait(callMessage(target, member, kind, args, asEvent), timeoutMs, tag, std::move(lateAnswer)), target,
        args);
}

void AutomationBus::callRemoteThen(const RemoteObject& target, const QString& member, InvokeKind kind,
    const QVariantList& args, QObject* context, Answered answered)
{
    const QPointer<QObject> told(context);
    const auto tell = [told, answered](const QVariant& result, const std::exception_ptr& failure) {
        if (told)
            answered(result, failure);
    };
    QDBusMessage message;
    try {
        message = callMessage(target, member, kind, args, false);
    } catch (const std::exception&) {
        QMetaObject::invokeMethod(
            this, [tell, failure = std::current_exception()] { tell({}, failure); }, Qt::QueuedConnection);
        return;
    }
    QDBusConnection bus = connection();
    if (!bus.isConnected()) {
        const QDBusMessage gone = busGoneReply(message);
        QMetaObject::invokeMethod(
            this, [tell, gone] { tell({}, std::make_exception_ptr(callError(gone, AutomationError::ServerUnavailable))); },
            Qt::QueuedConnection);
        return;
    }
    // A callee that leaves the bus is answered for by the bus at once, with an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, std::numeric_limits<int>::max()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, watcher, owner = target.owner(), tell](QDBusPendingCallWatcher*) {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            QVariant result;
            std::exception_ptr failure;
            try {
                if (reply.type() != QDBusMessage::ReplyMessage)
                    throw callError(reply, AutomationError::ServerUnavailable);
                result = WireCodec(*this, owner).answerFromWire(reply.arguments()).value(0);
            } catch (const std::exception&) {
                failure = std::current_exception();
            }
            tell(result, failure);
        });
}

QVariant AutomationBus::takeAnswer(const QDBusMessage& reply, const RemoteObject& target, QVariantList& args)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw callError(reply, AutomationError::ServerUnavailable);
    QVariantList values = WireCodec(*this, target.owner()).answerFromWire(reply.arguments());
    // A member that took arguments by reference answers with its result and every argument.
    if (!args.isEmpty() && values.size() == args.size() + 1) {
        for (qsizetype i = 0; i < args.size(); ++i)
            args[i] = values.at(i + 1);
    }
    return values.value(0);
}

void AutomationBus::releaseRemote(const QString& owner, const QString& path, int count)
{
    const auto key = std::make_pair(owner, path);
    const auto it = m_proxies.constFind(key);
    if (it != m_proxies.constEnd() && it->expired())
        m_proxies.erase(it);
    if (!m_connected)
        return;
    // Sent once the current call has returned: a reply being built may still carry the object
    // back to its owner, and the owner must see that reply before the release.
    QMetaObject::invokeMethod(
        this,
        [this, owner, path, count] {
            QDBusMessage call = QDBusMessage::createMethodCall(
                owner, path, QString::fromLatin1(BusEndpoint::objectInterface), QStringLiteral("Release"));
            call.setAutoStartService(false);
            call << qint32(count);
            connection().send(call);
        },
        Qt::QueuedConnection);
}

std::pair<QString, QString> AutomationBus::exportReference(const ObjectHandle& handle, const QString& receiver)
{
    if (handle.isNull())
        return {};
    if (const auto& remote = handle.remote()) {
        if (remote->owner() == receiver)
            return { remote->owner(), remote->path() };
        // A reference to a third process's object: its owner counts one for the receiver first.
        QDBusMessage call = QDBusMessage::createMethodCall(remote->owner(), remote->path(),
            QString::fromLatin1(BusEndpoint::objectInterface), QStringLiteral("AddRefFor"));
        call.setAutoStartService(false);
        call << receiver;
        const QDBusMessage reply = callAndWait(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toBool() != true)
            throw AutomationError(
                AutomationError::Disconnected, QStringLiteral("The object invoked has disconnected from its clients"));
        return { remote->owner(), remote->path() };
    }
    AutomationObject* object = handle.localObject();
    quint64 id = m_idsByObject.value(object);
    if (id != 0 && m_objectsById.value(id).object.lock().get() != object)
        id = 0; // the number of an object that has ended, at the same address
    if (id == 0) {
        id = m_nextId++;
        m_idsByObject.insert(object, id);
        m_objectsById.insert(id, Known { handle.local(), object });
        pruneEndedObjects();
    }
    if (!m_exports.contains(id))
        m_exports.insert(id, Export { handle.local(), {} });
    countReference(id, receiver, 1);
    if (m_exportCount)
        ++(*m_exportCount)[id];
    return { uniqueName(), WireCodec::objectPath(id) };
}

ObjectHandle AutomationBus::importReference(const QString& owner, const QString& path)
{
    if (owner.isEmpty())
        return {};
    // Both become names on the bus when the object is called.
    BusNames::requireBusName(owner);
    BusNames::requireObjectPath(path);
    if (owner == uniqueName()) {
        const quint64 id = WireCodec::idOfPath(path);
        std::shared_ptr<AutomationObject> object = m_objectsById.value(id).object.lock();
        if (!object)
            qCWarning(lcAutomation) << "a reference came back for an object that has ended:" << path;
        return ObjectHandle(std::move(object));
    }
    const auto key = std::make_pair(owner, path);
    if (auto existing = m_proxies.value(key).lock()) {
        existing->addCountedReference();
        return ObjectHandle(existing);
    }
    auto proxy = std::make_shared<RemoteObject>(owner, path);
    m_proxies.insert(key, proxy);
    return ObjectHandle(proxy);
}

void AutomationBus::pruneEndedObjects()
{
    // Every so often, forget the numbers of objects that have ended.
    if (m_objectsById.size() < 64 || (m_objectsById.size() & (m_objectsById.size() - 1)) != 0)
        return;
    for (auto it = m_objectsById.begin(); it != m_objectsById.end();) {
        if (it->object.expired()) {
            if (m_idsByObject.value(it->address) == it.key())
                m_idsByObject.remove(it->address);
            it = m_objectsById.erase(it);
        } else {
            ++it;
        }
    }
}

void AutomationBus::countReference(quint64 id, const QString& client, int count)
{
    m_exports[id].clients[client] += count;
    // A client is watched from its first reference until it leaves the bus.
    watchClient(client);
}

void AutomationBus::watchClient(const QString& client)
{
    BusNames::requireBusName(client);
    if (m_clientWatcher->watchedServices().contains(client))
        return;
    m_clientWatcher->addWatchedService(client);
    // A client that left before it was watched would be held for ever.
    if (hasLeft(client))
        QTimer::singleShot(0, this, [this, client] { onClientGone(client); });
}

bool AutomationBus::hasLeft(const QString& client)
{
    const QDBusConnectionInterface* bus = connection().interface();
    return bus && !bus->isServiceRegistered(client).value();
}

void AutomationBus::onClientGone(const QString& client)
{
    if (!m_clientWatcher->watchedServices().contains(client))
        return;
    m_clientWatcher->removeWatchedService(client);
    if (const auto backlog = m_backlogs.find(client); backlog != m_backlogs.end()) {
        endTurns(*backlog);
        m_backlogs.erase(backlog);
        for (QEventLoop* waiting : std::as_const(m_roomWaits))
            waiting->quit();
    }
    m_forgiven.remove(client);
    QList<quint64> held;
    for (auto it = m_exports.begin(); it != m_exports.end(); ++it) {
        if (it->clients.remove(client))
            held.append(it.key());
    }
    Q_EMIT clientGone(client);
    for (quint64 id : held)
        dropExportIfUnheld(id);
}

void AutomationBus::dropExportIfUnheld(quint64 id)
{
    const auto it = m_exports.find(id);
    if (it == m_exports.end() || !it->clients.isEmpty())
        return;
    // Take the object out of the tables before it may end: its destructor may call out.
    std::shared_ptr<AutomationObject> object = std::move(it->object);
    m_exports.erase(it);
    object.reset();
    if (m_exports.isEmpty())
        Q_EMIT lastReferenceReleased();
}

// ---- the serving side

void AutomationBus::reply(const QDBusMessage& call, const QVariantList& arguments)
{
    if (call.isReplyRequired())
        connection().send(call.createReply(arguments));
}

void AutomationBus::replyWithError(
    const QDBusMessage& call, qint32 number, const QString& source, const QString& description)
{
    if (call.isReplyRequired())
        connection().send(
            call.createErrorReply(QString::fromLatin1(BusEndpoint::errorName), errorText(number, source, description)));
}

void AutomationBus::replyEnding(const QDBusMessage& call, const QString& program)
{
    if (call.isReplyRequired())
        connection().send(call.createErrorReply(
            QString::fromLatin1(BusEndpoint::endingErrorName), QStringLiteral("The server %1 is ending").arg(program)));
}

void AutomationBus::takeCall(const QDBusMessage& message)
{
    if (m_heldCalls.empty() && waitsTakeCall(message)) {
        serveMessage(message);
        return;
    }
    m_heldCalls.push_back(message);
    if (m_waits.isEmpty())
        serveHeldCallsSoon();
}

bool AutomationBus::waitsTakeCall(const QDBusMessage& message) const
{
    // Each call served inside a wait nests in it: a stream of calls while this process waits would
    // otherwise nest without end, and keep a call whose answer has come from returning.
    constexpr qsizetype deepestWaits = 4;
    if (m_waits.isEmpty() || isWaitingOn(message.service()))
        return true;
    if (m_waits.size() >= deepestWaits)
        return false;
    return std::none_of(m_waits.cbegin(), m_waits.cend(),
        [](const Wait* wait) { return wait->abandoned || (wait->done && (*wait->done)()); });
}

void AutomationBus::serveHeldCallsSoon()
{
    if (std::exchange(m_heldCallsQueued, true))
        return;
    QMetaObject::invokeMethod(this, &AutomationBus::serveHeldCalls, Qt::QueuedConnection);
}

void AutomationBus::serveHeldCalls()
{
    m_heldCallsQueued = false;
    // In their order; the first waits while the waits under way cannot take it, and the end of
    // one of them brings this back.
    while (!m_heldCalls.empty() && waitsTakeCall(m_heldCalls.front())) {
        const QDBusMessage message = m_heldCalls.front();
        m_heldCalls.pop_front();
        serveMessage(message);
    }
    if (!hasCallsToServeAgain())
        Q_EMIT callsServedAgain();
}

void AutomationBus::serveMessage(const QDBusMessage& message, bool again)
{
    const QString path = message.path();
    if (!again) {
        m_lastCall.restart();
        ++m_callsCome;
    }
    // Only the call served again from its queue is told whether it was deferred again.
    bool* const deferredAgain = std::exchange(m_deferredAgain, nullptr);
    m_callers.append(message.service());
    m_servedAgain.append(again);
    m_madeForCall.append(false);
    const auto served = qScopeGuard([this] {
        m_callers.removeLast();
        m_servedAgain.removeLast();
        m_madeForCall.removeLast();
    });
    try {
        if (!m_ended.isEmpty() && !servedAfterEnd(message)) {
            replyEnding(message, m_ended);
        } else if (path == QLatin1String(BusEndpoint::path)) {
            serveEndpoint(message);
        } else if (const quint64 id = WireCodec::idOfPath(path)) {
            serveExported(id, message);
        } else if (path == QLatin1String(BusEndpoint::root)) {
            if (message.interface() == introspectableInterface || message.member() == QLatin1String("Introspect"))
                reply(message,
                    { BusIntrospection::nodeXml(QStringList { QStringLiteral("Automation") } + servedPrograms()) });
            else
                replyWithError(message, AutomationError::MemberNotFound, QString(),
                    QStringLiteral("Object doesn't support this property or method: %1").arg(message.member()));
        } else {
            serveWellKnown(path.mid(qsizetype(qstrlen(BusEndpoint::root)) + 1).split(u'/'), message);
        }
    } catch (const CallDeferred& deferred) {
        if (deferred.queue()) {
            // Served again, in its turn, once the owner of the queue says so.
            if (deferredAgain)
                *deferredAgain = true;
            else
                m_deferred[deferred.queue()].push_back(message);
            return;
        }
        // Served again, from the start, once the waits under way have returned.
        ++m_servesAgain;
        afterCalls(this, [this, message] {
            --m_servesAgain;
            serveMessage(message, true);
            if (!hasCallsToServeAgain())
                Q_EMIT callsServedAgain();
        });
    } catch (const EndingRefusal&) {
        replyEnding(message, m_heldProgram);
    } catch (const AutomationError& e) {
        replyWithError(message, e.number(), e.source(), e.description());
    } catch (const std::exception& e) {
        replyWithError(message, AutomationError::AutomationFailure, QString(), QString::fromLocal8Bit(e.what()));
    }
}

void AutomationBus::serveEndpoint(const QDBusMessage& message)
{
    const QString member = message.member();
    if (member == QLatin1String("Introspect")) {
        QList<quint64> ids = m_exports.keys();
        std::sort(ids.begin(), ids.end());
        reply(message, { BusIntrospection::endpointXml(childNames(ids)) });
    } else if (member == QLatin1String("Ping")) {
        reply(message, {});
    } else if (member == QLatin1String("Create") && message.arguments().size() == 2) {
        const QString program = message.arguments().at(0).toString();
        const QString className = message.arguments().at(1).toString();
        const auto factory = m_factories.constFind(factoryKey(program, className));
        if (factory == m_factories.constEnd()) {
            replyWithError(message, AutomationError::CannotCreate, program,
                QStringLiteral("Class %1 is not served by %2").arg(className, program));
            return;
        }
        // A create hands its object out: nothing is made unless the server holds its name.
        m_madeForCall.last() = true;
        requireNameForNewHolder();
        try {
            const ObjectHandle object((*factory)());
            // A server that gave its name up while the object was made (it waited on another) hands
            // it out only with its name again.
            requireNameForNewHolder();
            reply(message, { WireCodec(*this, message.service()).toWire(QVariant::fromValue(object)) });
        } catch (const AutomationError& e) {
            replyWithError(message, e.number(), e.source().isEmpty() ? program : e.source(), e.description());
        }
    } else {
        replyWithError(message, AutomationError::MemberNotFound, QString(),
            QStringLiteral("Object doesn't support this property or method: %1").arg(member));
    }
}

void AutomationBus::serveExported(quint64 id, const QDBusMessage& message)
{
    const QString caller = message.service();
    if (message.interface() == QLatin1String(BusEndpoint::objectInterface)) {
        if (message.member() == QLatin1String("Release")) {
            const int count = message.arguments().value(0).toInt();
            // A count that would raise the caller's references is no release.
            if (count < 0)
                throw AutomationError::invalidCall();
            serveRelease(id, count, caller);
            reply(message, {});
            return;
        }
        if (message.member() == QLatin1String("AddRefFor")) {
            reply(message, { serveAddRefFor(id, message.arguments().value(0).toString(), caller) });
            return;
        }
    }
    const auto it = m_exports.constFind(id);
    if (it == m_exports.constEnd()) {
        // The references the call carries were counted for this process all the same (an event
        // held back for a sink let go of meanwhile): taken in, they are given back as they go.
        try {
            WireCodec(*this, caller).fromWire(message.arguments());
        } catch (const AutomationError&) {
        }
        replyWithError(message, AutomationError::Disconnected, QString(),
            QStringLiteral("The object invoked has disconnected from its clients"));
        return;
    }
    const std::shared_ptr<AutomationObject> object = it->object; // alive for the whole call
    serveObjectCall(object, message, {});
}

void AutomationBus::serveWellKnown(const QStringList& parts, const QDBusMessage& message)
{
    // /org/qv/<Program>/<Class>[/<Member>...]: a new object of the class, and the objects reached
    // from it by reading the members in turn; each call has its own.
    const QString program = parts.value(0);
    m_madeForCall.last() = true;
    if (parts.size() == 1) {
        QStringList classes;
        for (const auto& [registeredProgram, className] : std::as_const(m_classNames)) {
            if (registeredProgram.compare(program, Qt::CaseInsensitive) == 0)
                classes.append(className);
        }
        if (classes.isEmpty())
            throw AutomationError(
                AutomationError::CannotCreate, QStringLiteral("No program %1 is served here").arg(program));
        classes.sort();
        reply(message, { BusIntrospection::nodeXml(classes) });
        return;
    }
    const auto factory = m_factories.constFind(factoryKey(program, parts.at(1)));
    if (factory == m_factories.constEnd())
        throw AutomationError(
            AutomationError::CannotCreate, QStringLiteral("Class %1 is not served by %2").arg(parts.at(1), program));
    // Every object on the way lives until the call has returned: the first may own the others
    // (a connector holds the tree its root belongs to). Each step reads a property, never a method,
    // so that a path (and introspecting it) runs nothing.
    QList<ObjectHandle> chain { ObjectHandle((*factory)()) };
    for (qsizetype i = 2; i < parts.size(); ++i) {
        if (!chain.last().isLocal())
            throw AutomationError(AutomationError::InvalidCall,
                QStringLiteral("The object at %1 lives in another process").arg(message.path()));
        chain.append(toHandle(MemberDispatcher::readProperty(chain.last().localObject(), parts.at(i))));
        if (chain.last().isNull())
            throw AutomationError(AutomationError::ObjectNotSet, QStringLiteral("Object variable not set"));
    }
    const ObjectHandle& current = chain.last();
    if (!current.isLocal())
        throw AutomationError(AutomationError::InvalidCall,
            QStringLiteral("The object at %1 lives in another process").arg(message.path()));
    serveObjectCall(current.local(), message, {});
}

void AutomationBus::serveObjectCall(
    const std::shared_ptr<AutomationObject>& object, const QDBusMessage& message, const QStringList& children)
{
    const QString interface = message.interface();
    const QString member = message.member();
    if (member == QLatin1String("Introspect") && (interface.isEmpty() || interface == introspectableInterface)) {
        reply(message, { BusIntrospection::objectXml(object->metaObject(), object->className(), children) });
        return;
    }
    if (interface == peerInterface) {
        reply(message, {});
        return;
    }
    if (interface == propertiesInterface) {
        serveProperties(*object, message);
        return;
    }
    const WireCodec codec(*this, message.service());
    if (interface == QLatin1String(BusEndpoint::objectInterface)) {
        QVariantList args = codec.fromWire(message.arguments());
        if (member == QLatin1String("TypeName")) {
            reply(message, { object->className() });
        } else if (member == QLatin1String("Advise")) {
            reply(message, { int(object->invoke(QString(), InvokeKind::Advise, args).toInt()) });
        } else if (member == QLatin1String("Unadvise")) {
            reply(message, { object->invoke(QString(), InvokeKind::Unadvise, args).toBool() });
        } else if (member == QLatin1String("Dropped")) {
            object->sourceDropped(args.value(0).toInt());
            reply(message, {});
        } else if (member == QLatin1String("Withdrawn")) {
            object->eventWithdrawn(args.value(0).toString());
            reply(message, {});
        } else if (member == QLatin1String("Default")) {
            bool argsChanged = false;
            const QVariant result = invokeServed(*object, QString(), InvokeKind::Method, args, &argsChanged);
            QVariantList answer { codec.toWireVariant(result) };
            if (argsChanged) {
                for (const QVariant& arg : args)
                    answer.append(codec.toWireVariant(arg));
            }
            reply(message, answer);
        } else {
            replyWithError(message, AutomationError::MemberNotFound, QString(),
                QStringLiteral("Object doesn't support this property or method: %1").arg(member));
        }
        return;
    }
    serveMember(*object, message);
}

void AutomationBus::serveMember(AutomationObject& object, const QDBusMessage& message)
{
    const WireCodec codec(*this, message.service());
    const QString member = message.member();
    InvokeKind kind = InvokeKind::Method;
    QString name = member;
    if (member.startsWith(QLatin1String("putref_"))) {
        kind = InvokeKind::Set;
        name = member.mid(7);
    } else if (member.startsWith(QLatin1String("put_"))) {
        kind = InvokeKind::Let;
        name = member.mid(4);
    }
    QVariantList args = codec.fromWire(message.arguments());
    const int argc = int(args.size());
    bool argsChanged = false;
    const QVariant result = invokeServed(object, name, kind, args, &argsChanged);
    if (argsChanged) {
        // The result, then every argument as the member left it.
        QVariantList answer { codec.toWireVariant(result) };
        for (const QVariant& arg : args)
            answer.append(codec.toWireVariant(arg));
        reply(message, answer);
        return;
    }
    if (kind == InvokeKind::Let || kind == InvokeKind::Set) {
        reply(message, {});
        return;
    }
    // The result in the form the member declares: its own type, or a variant.
    const QMetaType type = MemberDispatcher::resultType(object.metaObject(), name, kind, argc);
    if (type.isValid() && type.id() == QMetaType::Void) {
        reply(message, {});
        return;
    }
    const bool declared
        = type.isValid() && WireCodec::signatureOf(type) != QLatin1String("v") && kindOf(result) != VariantKind::Empty;
    reply(message, { declared ? codec.toWire(result) : codec.toWireVariant(result) });
}

QVariant AutomationBus::invokeServed(
    AutomationObject& object, const QString& member, InvokeKind kind, QVariantList& args, bool* argsChanged)
{
    // A call by a class's well-known path hands its caller no object, and takes none in from it,
    // unless the server holds its name: a member that does so by its declaration runs only then,
    // and one that gives any kind is answered only then when what it gives is an object.
    const bool madeForCall = servesMadeForCall();
    if (madeForCall
        && (MemberDispatcher::passesObjects(object.metaObject(), member, kind, int(args.size()))
            || std::any_of(args.cbegin(), args.cend(), carriesObject)))
        requireNameForNewHolder();
    bool changed = false;
    const auto run = [&] { return object.invoke(member, kind, args, &changed); };
    const QVariant result
        = m_memberScope ? m_memberScope(MemberDispatcher::changes(object.metaObject(), member, kind), run) : run();
    if (argsChanged)
        *argsChanged = changed;
    if (madeForCall
        && (carriesObject(result) || (changed && std::any_of(args.cbegin(), args.cend(), carriesObject))))
        requireNameForNewHolder();
    return result;
}

void AutomationBus::serveProperties(AutomationObject& object, const QDBusMessage& message)
{
    const WireCodec codec(*this, message.service());
    const QVariantList arguments = message.arguments();
    const QString member = message.member();
    if (member == QLatin1String("Get") && arguments.size() == 2) {
        QVariantList none;
        reply(message, { codec.toWireVariant(invokeServed(object, arguments.at(1).toString(), InvokeKind::Get, none)) });
    } else if (member == QLatin1String("Set") && arguments.size() == 3) {
        QVariantList value { codec.fromWire(arguments.at(2)) };
        const InvokeKind kind = kindOf(value.first()) == VariantKind::Object ? InvokeKind::Set : InvokeKind::Let;
        invokeServed(object, arguments.at(1).toString(), kind, value);
        reply(message, {});
    } else if (member == QLatin1String("GetAll")) {
        // Reading a property runs the object's code (it may count, walk folders, or fail and log),
        // so only a Get names one to read. Tools ask for all of them only to show them beside the
        // introspection (gdbus introspect), which describes members and runs none.
        QDBusArgument none;
        none.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
        none.endMap();
        reply(message, { QVariant::fromValue(none) });
    } else {
        replyWithError(
            message, AutomationError::InvalidCall, QString(), QStringLiteral("Invalid procedure call or argument"));
    }
}

void AutomationBus::serveRelease(quint64 id, int count, const QString& caller)
{
    // References let go of when the caller was dropped are not counted a second time.
    if (const auto forgiven = m_forgiven.find(caller); forgiven != m_forgiven.end()) {
        if (const auto ref = forgiven->find(id); ref != forgiven->end()) {
            const int absorbed = std::min(*ref, count);
            *ref -= absorbed;
            count -= absorbed;
            if (*ref <= 0)
                forgiven->erase(ref);
            if (forgiven->isEmpty())
                m_forgiven.erase(forgiven);
        }
    }
    const auto it = m_exports.find(id);
    if (count == 0 || it == m_exports.end() || !it->clients.contains(caller))
        return;
    int& held = it->clients[caller];
    held -= count;
    if (held <= 0)
        it->clients.remove(caller);
    dropExportIfUnheld(id);
}

bool AutomationBus::serveAddRefFor(quint64 id, const QString& client, const QString& caller)
{
    requireClientConnection(client);
    // Only a process that holds the object may hand it on.
    const auto it = m_exports.constFind(id);
    if (it == m_exports.constEnd() || it->clients.value(caller) <= 0)
        return false;
    countReference(id, client, 1);
    return true;
}

void AutomationBus::requireClientConnection(const QString& client)
{
    // Only another process's connection can hold a reference: it gives it back by leaving the bus.
    // This process and the bus daemon never leave, so a reference counted for them would stay.
    BusNames::requireBusName(client);
    const QString owner = client == busDaemonName ? QString() : connection().interface()->serviceOwner(client).value();
    if (owner.isEmpty() || owner == uniqueName())
        throw AutomationError(AutomationError::InvalidCall,
            QStringLiteral("Invalid procedure call or argument: %1 is not a client of the bus").arg(client));
}

} // namespace qv
