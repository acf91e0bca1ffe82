#include "platform/automation/EventSink.h"

#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/CallBound.h"
#include "platform/automation/RemoteObject.h"

#include <QLoggingCategory>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcAutomation)

namespace qv {

EventSink::EventSink(Handler handler)
    : m_handler(std::move(handler))
{
}

QVariant EventSink::invoke(const QString& member, InvokeKind kind, QVariantList& args, bool* argsChanged)
{
    if (kind != InvokeKind::Method)
        return AutomationObject::invoke(member, kind, args, argsChanged);
    if (m_handler)
        m_handler(member, args);
    if (argsChanged)
        *argsChanged = true;
    return {};
}

void EventSink::connectTo(ObjectHandle source, std::function<void()> readvised)
{
    m_cookie = source.advise(handle(), lateAdviseAnswer(source));
    m_source = std::move(source);
    m_readvised = std::move(readvised);
}

void EventSink::disconnectFromSource()
{
    const int cookie = std::exchange(m_cookie, 0);
    const ObjectHandle source = std::exchange(m_source, ObjectHandle());
    m_readvised = nullptr;
    QObject::disconnect(m_awaitingSource);
    if (cookie == 0 || source.isNull())
        return;
    try {
        source.unadvise(cookie);
    } catch (const AutomationError&) {
        // The source's process has gone; there is nothing left to disconnect.
    }
}

void EventSink::sourceDropped(int cookie)
{
    if (m_source.isNull() || !m_handler)
        return;
    // The drop of another connection leaves the one this sink holds standing. While it holds none
    // (advising again is under way or met a silent source), every drop is followed by advising
    // again: it may be of the connection that an advise past its bound made late.
    if (m_cookie != 0 && cookie != m_cookie)
        return;
    m_cookie = 0;
    qCInfo(lcAutomation) << "the source dropped this listener for falling behind; advising again";
    scheduleAdviseAgain();
}

void EventSink::eventWithdrawn(const QString& event)
{
    if (m_handler && m_withdrawn)
        m_withdrawn(event);
}

void EventSink::scheduleAdviseAgain()
{
    if (m_adviseScheduled)
        return;
    m_adviseScheduled = true;
    // Once no call of this process waits: the notice may be served inside one.
    AutomationBus::instance().afterCalls(this, [this] {
        m_adviseScheduled = false;
        adviseAgain();
    });
}

void EventSink::adviseAgain()
{
    QObject::disconnect(m_awaitingSource);
    if (m_source.isNull() || !m_handler)
        return;
    try {
        // A source keeps one connection per sink: should an earlier advise that ran out its bound
        // have been carried out, this one answers that connection's cookie.
        m_cookie = m_source.advise(handle(), lateAdviseAnswer(m_source));
    } catch (const AutomationError& e) {
        if (e.number() == AutomationError::CallFailed) {
            retryOnceAnswered(e);
            return;
        }
        qCWarning(lcAutomation) << "a dropped listener could not advise its source again, which has gone:" << e.what();
        return;
    }
    if (m_readvised)
        m_readvised();
}

LateAnswer EventSink::lateAdviseAnswer(const ObjectHandle& source)
{
    return [sink = weak_from_this(), source](const std::optional<QVariant>& result) {
        if (!result)
            return; // refused, or the source has gone: nothing was connected
        const int cookie = result->toInt();
        const auto self = std::static_pointer_cast<EventSink>(sink.lock());
        // A sink that still wants its source keeps the connection, which advising again (under
        // way while it holds none) is answered with.
        if (self && self->m_handler && self->m_source.isSameObject(source)
            && (self->m_cookie == 0 || self->m_cookie == cookie))
            return;
        qCInfo(lcAutomation) << "an advise that ran out its bound was carried out late; its connection is let go";
        source.postUnadvise(cookie);
    };
}

void EventSink::retryOnceAnswered(const AutomationError& failure)
{
    AutomationBus& bus = AutomationBus::instance();
    const std::shared_ptr<RemoteObject> remote = m_source.remote();
    if (!remote || !bus.connection().isConnected())
        return;
    qCWarning(lcAutomation) << "a dropped listener could not advise its source again:" << failure.what()
                            << "; it tries again once the source answers";
    if (bus.isSilent(remote->owner())) {
        m_awaitingSource = connect(&bus, &AutomationBus::answersAgain, this, [this, owner = remote->owner()](
                                                                                 const QString& process) {
            if (process == owner)
                scheduleAdviseAgain();
        });
        return;
    }
    // A failure the source is not counted silent for (a wait shorter than the bound): tried again
    // after the short wait a call gives a silent process.
    QTimer::singleShot(CallBound::askWaitMs(), this, [this] { scheduleAdviseAgain(); });
}

EventConnection::EventConnection(ObjectHandle source, EventSink::Handler handler, std::function<void()> readvised)
    : m_sink(EventSink::make(std::move(handler)))
{
    try {
        m_sink->connectTo(std::move(source), std::move(readvised));
    } catch (const AutomationError&) {
        // An advise that ran out its bound may still be carried out: the sink then hears nothing,
        // and the connection is let go once the source answers it.
        m_sink->detach();
        throw;
    }
}

EventConnection& EventConnection::operator=(EventConnection&& other) noexcept
{
    if (this != &other) {
        disconnect();
        m_sink = std::move(other.m_sink);
    }
    return *this;
}

EventConnection::~EventConnection()
{
    disconnect();
}

void EventConnection::disconnect()
{
    if (!m_sink)
        return;
    const std::shared_ptr<EventSink> sink = std::exchange(m_sink, nullptr);
    sink->detach();
    sink->setWithdrawn(nullptr);
    sink->disconnectFromSource();
}

} // namespace qv
