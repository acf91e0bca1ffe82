#include "platform/automation/AutomationObject.h"

#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/CallBound.h"
#include "platform/automation/MemberDispatcher.h"
#include "platform/automation/RemoteObject.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMetaClassInfo>
#include <QScopeGuard>
#include <deque>

Q_LOGGING_CATEGORY(lcAutomation, "qv.automation")

namespace qv {

namespace {

    // The deadline of a raise of informational events, with the events raised while it waits: its
    // waits for stopped listeners, one after another, end by it together.
    QDeadlineTimer s_raiseDeadline;

    // The deadline of each remote sink that an informational event is waiting on. An event raised
    // while another waits on the same sink (a nested call) shares the earlier deadline, so that waits
    // never add up behind a listener that has stopped.
    QHash<const RemoteObject*, QDeadlineTimer>& sinkDeadlines()
    {
        static QHash<const RemoteObject*, QDeadlineTimer> deadlines;
        return deadlines;
    }

    // An unbounded wait is tagged with its raiser, which may withdraw it; to a process that is behind,
    // such an event goes after the informational events raised before it. A bounded one moves on
    // when the sink's process leaves it unanswered; that process gets the event late all the same.
    // A streamed event goes on its way without waiting for the sink's answer (unless the sink's
    // process has too many on their way already); an error answer comes back to failed.
    void callSink(const ObjectHandle& sink, const QString& event, QVariantList& args, bool bounded, bool streamed,
        const AutomationObject* raiser, const AutomationBus::SinkFailure& failed)
    {
        const std::shared_ptr<RemoteObject> remote = sink.remote();
        if (!remote) {
            sink.invoke(event, InvokeKind::Method, args);
            return;
        }
        AutomationBus& bus = AutomationBus::instance();
        if (!bounded) {
            bus.callEventRemote(*remote, event, args, raiser);
            return;
        }
        auto& deadlines = sinkDeadlines();
        const bool first = !deadlines.contains(remote.get());
        if (first)
            deadlines.insert(remote.get(), QDeadlineTimer(AutomationObject::informationalEventWaitMs()));
        const auto forget = qScopeGuard([&] {
            if (first)
                deadlines.remove(remote.get());
        });
        const QDeadlineTimer deadline = std::min(deadlines.value(remote.get()), s_raiseDeadline);
        const int remaining = int(std::max<qint64>(1, deadline.remainingTime()));
        if (streamed)
            bus.streamRemote(*remote, event, args, remaining, failed);
        else
            bus.informRemote(*remote, event, args, remaining);
    }

    // Informational events raised while one is on its way to its sinks, delivered after it in
    // the order they were raised.
    struct LaterEvent
    {
        std::weak_ptr<AutomationObject> raiser;
        QString event;
        QVariantList args;
    };
    std::deque<LaterEvent>& laterEvents()
    {
        static std::deque<LaterEvent> events;
        return events;
    }
    bool s_informing = false;

} // namespace

AutomationObject::AutomationObject(QObject* parent)
    : QObject(parent)
{
}

AutomationObject::~AutomationObject() = default;

int AutomationObject::informationalEventWaitMs()
{
    return std::min(informationalEventWait, CallBound::callMs() / 2);
}

int AutomationObject::raiseWaitMs()
{
    return CallBound::callMs() / 2;
}

QString AutomationObject::className() const
{
    if (!m_className.isEmpty())
        return m_className;
    const QString name = QString::fromLatin1(metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

QVariant AutomationObject::invoke(const QString& member, InvokeKind kind, QVariantList& args, bool* argsChanged)
{
    switch (kind) {
    case InvokeKind::TypeName:
        return className();
    case InvokeKind::Advise:
        if (args.size() != 1)
            throw AutomationError::invalidCall();
        return advise(toHandle(args.first()));
    case InvokeKind::Unadvise:
        if (args.size() != 1)
            throw AutomationError::invalidCall();
        return unadvise(args.first().toInt());
    default:
        return MemberDispatcher::invoke(this, member, kind, args, argsChanged);
    }
}

int AutomationObject::advise(const ObjectHandle& sink)
{
    if (sink.isNull())
        throw AutomationError::objectNotSet();
    // A listener in another process must belong to a client that is there to answer.
    if (const std::shared_ptr<RemoteObject> remote = sink.remote()) {
        AutomationBus& bus = AutomationBus::instance();
        bus.requireClientConnection(remote->owner());
        connect(&bus, &AutomationBus::listenerDropped, this, &AutomationObject::dropSinksOf, Qt::UniqueConnection);
    }
    // A sink already connected keeps its one connection: a listener that advises again after an
    // advise that ran out its bound (and was carried out late) hears each event once.
    for (const Sink& connected : std::as_const(m_sinks)) {
        if (connected.sink.isSameObject(sink))
            return connected.cookie;
    }
    const int cookie = m_nextCookie++;
    m_sinks.append({ cookie, sink });
    return cookie;
}

bool AutomationObject::unadvise(int cookie)
{
    for (qsizetype i = 0; i < m_sinks.size(); ++i) {
        if (m_sinks.at(i).cookie == cookie) {
            m_sinks.removeAt(i);
            return true;
        }
    }
    return false;
}

void AutomationObject::dropSinksOf(const QString& client)
{
    AutomationBus* bus = AutomationBus::existingInstance();
    for (qsizetype i = 0; i < m_sinks.size();) {
        const std::shared_ptr<RemoteObject> remote = m_sinks.at(i).sink.remote();
        if (!remote || remote->owner() != client) {
            ++i;
            continue;
        }
        const int cookie = m_sinks.at(i).cookie;
        m_sinks.removeAt(i);
        if (bus)
            bus->tellDropped(*remote, cookie);
    }
}

namespace {

    bool declaresEvent(const QMetaObject& mo, const char* list, const QString& event)
    {
        const int info = mo.indexOfClassInfo(list);
        if (info < 0)
            return false;
        const QByteArray names = mo.classInfo(info).value();
        const QByteArray wanted = event.toLatin1();
        for (const QByteArray& name : names.split(' ')) {
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    // An informational event whose answer the raiser never reads, named in
    // Q_CLASSINFO("StreamedEvents", "NameA NameB"): it goes to a sink in another process without
    // waiting for the answer, a few at a time to each process (AutomationBus::streamRemote), so that
    // a stream of progress events costs the raiser no round trip each. Its arguments are what the
    // sink gets, by value; the sink's process may still be handling it while the raiser moves on.
    bool isStreamedEvent(const QMetaObject& mo, const QString& event)
    {
        return declaresEvent(mo, "StreamedEvents", event);
    }

    // A sink failed the event: one that does not handle it is passed over, one that has gone is
    // disconnected.
    void sinkFailed(AutomationObject& source, const QString& event, int cookie, const AutomationError& error)
    {
        switch (error.number()) {
        case AutomationError::MemberNotFound:
        case AutomationError::WrongArgumentCount:
            break; // the sink does not handle this event
        case AutomationError::CallFailed:
        case AutomationError::ServerUnavailable:
        case AutomationError::Disconnected:
            // A sink that has gone; logged by the one raise that disconnects it.
            if (source.unadvise(cookie))
                qCWarning(lcAutomation) << "event" << event << "dropped a sink that has gone:" << error.what();
            break;
        default:
            qCWarning(lcAutomation) << "event" << event << "failed in a sink:" << error.what();
        }
    }

} // namespace

bool AutomationObject::isInformationalEvent(const QString& event) const
{
    return declaresEvent(*metaObject(), "InformationalEvents", event) || isStreamedEvent(*metaObject(), event);
}

void AutomationObject::raise(const QString& event, QVariantList& args)
{
    if (m_sinks.isEmpty() || !isInformationalEvent(event)) {
        deliver(event, args);
        return;
    }
    if (s_informing && !weak_from_this().expired()) {
        laterEvents().push_back({ weak_from_this(), event, args });
        return;
    }
    if (!s_informing)
        s_raiseDeadline = QDeadlineTimer(raiseWaitMs());
    s_informing = true;
    const auto done = qScopeGuard([] { s_informing = false; });
    deliver(event, args);
    while (!laterEvents().empty()) {
        LaterEvent later = std::move(laterEvents().front());
        laterEvents().pop_front();
        if (const std::shared_ptr<AutomationObject> raiser = later.raiser.lock())
            raiser->deliver(later.event, later.args);
    }
}

void AutomationObject::deliver(const QString& event, QVariantList& args)
{
    // A sink may disconnect itself or others, or end this object's last client reference,
    // while it handles the event: work on a copy and keep this object alive until the end.
    const auto keepAlive = weak_from_this().lock();
    const QList<Sink> sinks = m_sinks;
    const bool bounded = !sinks.isEmpty() && isInformationalEvent(event);
    const bool streamed = bounded && isStreamedEvent(*metaObject(), event);
    // Only an event that waits without limit can be withdrawn.
    const int withdrawals = m_withdrawals;
    const auto withdrawn = [&] { return !bounded && m_withdrawals != withdrawals; };
    for (const Sink& sink : sinks) {
        if (withdrawn())
            break;
        const bool stillConnected = std::any_of(m_sinks.cbegin(), m_sinks.cend(),
                                                [&](const Sink& s) { return s.cookie == sink.cookie; });
        if (!stillConnected)
            continue;
        // A streamed event's sink may fail after the raise: the failure comes back then.
        AutomationBus::SinkFailure failed;
        if (streamed) {
            failed = [source = weak_from_this(), event, cookie = sink.cookie](const AutomationError& error) {
                if (const std::shared_ptr<AutomationObject> raiser = source.lock())
                    sinkFailed(*raiser, event, cookie, error);
            };
        }
        try {
            callSink(sink.sink, event, args, bounded, streamed, this, failed);
        } catch (const AutomationError& error) {
            if (withdrawn())
                break; // withdrawn while the sink had it: the sink did not fail
            sinkFailed(*this, event, sink.cookie, error);
        }
    }
}

void AutomationObject::withdrawPendingEvents()
{
    ++m_withdrawals;
    if (AutomationBus* bus = AutomationBus::existingInstance())
        bus->abandonCalls(this);
}

void AutomationObject::raise(const QString& event, const QVariantList& args)
{
    QVariantList copy = args;
    raise(event, copy);
}

} // namespace qv
