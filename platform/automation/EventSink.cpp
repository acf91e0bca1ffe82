#include "platform/automation/EventSink.h"

#include "platform/automation/AutomationError.h"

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

EventConnection::EventConnection(ObjectHandle source, EventSink::Handler handler)
    : m_source(std::move(source))
    , m_sink(EventSink::make(std::move(handler)))
{
    m_cookie = m_source.advise(ObjectHandle(m_sink));
}

EventConnection::EventConnection(EventConnection&& other) noexcept
    : m_source(std::move(other.m_source))
    , m_sink(std::move(other.m_sink))
    , m_cookie(std::exchange(other.m_cookie, 0))
{
}

EventConnection& EventConnection::operator=(EventConnection&& other) noexcept
{
    if (this != &other) {
        disconnect();
        m_source = std::move(other.m_source);
        m_sink = std::move(other.m_sink);
        m_cookie = std::exchange(other.m_cookie, 0);
    }
    return *this;
}

EventConnection::~EventConnection()
{
    disconnect();
}

void EventConnection::disconnect()
{
    if (m_cookie == 0)
        return;
    const int cookie = std::exchange(m_cookie, 0);
    m_sink->detach();
    try {
        m_source.unadvise(cookie);
    } catch (const AutomationError&) {
        // The source's process has gone; there is nothing left to disconnect.
    }
    m_source = ObjectHandle();
    m_sink.reset();
}

} // namespace qv
