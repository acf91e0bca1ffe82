#pragma once

#include "platform/automation/AutomationObject.h"

#include <functional>

namespace qv {

// A sink that hands every event it receives to one function, with the event's name and its
// arguments; arguments the function changes go back to the raiser.
class EventSink : public AutomationObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& event, QVariantList& args)>;

    explicit EventSink(Handler handler);
    static std::shared_ptr<EventSink> make(Handler handler) { return std::make_shared<EventSink>(std::move(handler)); }

    QVariant invoke(const QString& member, InvokeKind kind, QVariantList& args, bool* argsChanged = nullptr) override;
    // Stops handing events on; the sink may still be referenced by its source for a moment.
    void detach() { m_handler = nullptr; }

    // Connects to the source (advises it) and keeps the connection: should the source drop this
    // sink for falling behind, the sink advises again and then calls readvised, since events were
    // missed meanwhile. Advising again that runs out its bound is tried again once the source
    // answers, until it holds or the source has gone. Throws AutomationError when the source
    // refuses the first advise. An advise that ran out its bound and is carried out late is
    // undone then, unless this sink still listens to that source.
    void connectTo(ObjectHandle source, std::function<void()> readvised);
    // Unadvises the source connected to, if any.
    void disconnectFromSource();
    bool isConnectedToSource() const { return m_cookie != 0; }

    void sourceDropped(int cookie) override;
    void eventWithdrawn(const QString& event) override;
    // Told when the source withdraws an event that waits for its answer (the handler may still be
    // handling it: a question it put to a person, say, is moot).
    void setWithdrawn(std::function<void(const QString& event)> withdrawn) { m_withdrawn = std::move(withdrawn); }

private:
    // What to do with the answer of an advise that ran out its bound, once the source carries it
    // out: the connection it made is let go unless this sink still wants that source and holds
    // no other connection to it.
    LateAnswer lateAdviseAnswer(const ObjectHandle& source);
    void scheduleAdviseAgain();
    void adviseAgain();
    // After advising again ran out its bound: tries again once the source answers.
    void retryOnceAnswered(const AutomationError& failure);

    Handler m_handler;
    ObjectHandle m_source;
    int m_cookie = 0;
    std::function<void()> m_readvised;
    std::function<void(const QString& event)> m_withdrawn;
    bool m_adviseScheduled = false;
    QMetaObject::Connection m_awaitingSource;
};

// Keeps a sink connected to a source for as long as it lives. A source that drops the sink (its
// process fell too far behind the source's events) is advised again, and then readvised is
// called, so that the owner reads again what the missed events would have told.
class EventConnection
{
public:
    EventConnection() = default;
    EventConnection(ObjectHandle source, EventSink::Handler handler, std::function<void()> readvised = {});
    EventConnection(EventConnection&& other) noexcept = default;
    EventConnection& operator=(EventConnection&& other) noexcept;
    ~EventConnection();

    bool isConnected() const { return m_sink && m_sink->isConnectedToSource(); }
    void disconnect();
    // See EventSink::setWithdrawn.
    void setWithdrawn(std::function<void(const QString& event)> withdrawn)
    {
        if (m_sink)
            m_sink->setWithdrawn(std::move(withdrawn));
    }

private:
    std::shared_ptr<EventSink> m_sink;
};

} // namespace qv
