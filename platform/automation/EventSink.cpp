#include "platform/automation/EventSink.h"

#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"

#include <QLoggingCategory>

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
    m_cookie = source.advise(handle());
    m_source = std::move(source);
    m_readvised = std::move(readvised);
}

void EventSink::disconnectFromSource()
{
    const int cookie = std::exchange(m_cookie, 0);
    const ObjectHandle source = std::exchange(m_source, ObjectHandle());
    m_readvised = nullptr;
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
    if (cookie == 0 || cookie != m_cookie || m_source.isNull())
        return;
    m_cookie = 0;
    qCInfo(lcAutomation) << "the source dropped this listener for falling behind; advising again";
    // Once no call of this process waits: the notice may be served inside one.
    AutomationBus::instance().afterCalls(this, [this] { adviseAgain(); });
}

void EventSink::adviseAgain()
{
    if (m_cookie != 0 || m_source.isNull() || !m_handler)
        return;
    try {
        m_cookie = m_source.advise(handle());
    } catch (const AutomationError& e) {
        qCWarning(lcAutomation) << "a dropped listener could not advise its source again:" << e.what();
        return;
    }
    if (m_readvised)
        m_readvised();
}

EventConnection::EventConnection(ObjectHandle source, EventSink::Handler handler, std::function<void()> readvised)
    : m_sink(EventSink::make(std::move(handler)))
{
    m_sink->connectTo(std::move(source), std::move(readvised));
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
    sink->disconnectFromSource();
}

} // namespace qv
