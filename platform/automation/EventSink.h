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

private:
    Handler m_handler;
};

// Keeps a sink connected to a source for as long as it lives.
class EventConnection
{
public:
    EventConnection() = default;
    EventConnection(ObjectHandle source, EventSink::Handler handler);
    EventConnection(EventConnection&& other) noexcept;
    EventConnection& operator=(EventConnection&& other) noexcept;
    ~EventConnection();

    bool isConnected() const { return m_cookie != 0; }
    void disconnect();

private:
    ObjectHandle m_source;
    std::shared_ptr<EventSink> m_sink;
    int m_cookie = 0;
};

} // namespace qv
