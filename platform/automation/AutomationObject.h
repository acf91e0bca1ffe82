#pragma once

#include "platform/automation/InvokeKind.h"
#include "platform/automation/ObjectHandle.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <memory>

namespace qv {

// Base of every automation class. Members are the Q_INVOKABLE methods and Q_PROPERTY properties
// of the subclass, called by their names; a parameter of type QVariant& is taken by reference and
// written back to the caller. A property that takes arguments is read through a method of its
// name and assigned through put_<Name> (let) or putref_<Name> (set). Q_CLASSINFO("DefaultMember",
// "...") names the member called for an empty name.
//
// Objects are made with std::make_shared and handed out as ObjectHandle. Events are raised with
// raise(): every connected sink is called in turn, synchronously, and by-reference arguments come
// back to the raiser.
//
// A sink in another process is awaited without limit, since an event may wait for a person's
// answer, unless the raiser withdraws the event (withdrawPendingEvents). Events whose listeners only
// receive are named in Q_CLASSINFO("InformationalEvents", "NameA NameB"): for those a sink in another
// process is awaited at most informationalEventWaitMs(), and all of them at most raiseWaitMs() in
// one raise, so that stopped listeners never stall the raiser and its callers. Its process gets the event late and stays connected; until it has
// answered, later informational events go to its sinks without waiting (AutomationBus::informRemote).
// A process that falls too far behind is dropped: its sinks are disconnected and told so (Dropped),
// and an EventConnection advises again. Otherwise only a sink whose process has gone, or that fails
// the event, is disconnected.
//
// Informational events reach every sink in the order they were raised: one raised while another is
// on its way (by a call served during a wait) follows it, once the earlier one has been to every sink.
// An event that waits for its answer reaches a process that is behind after the informational events
// raised before it (AutomationBus::callEventRemote); the raiser waits meanwhile.
class AutomationObject : public QObject, public std::enable_shared_from_this<AutomationObject>
{
    Q_OBJECT
public:
    // The longest an informational event waits for one sink in another process.
    static constexpr int informationalEventWait = 3000; // milliseconds
    // How long it waits: informationalEventWait, or half the call bound when that is shorter, so
    // that a call which raises the event still answers its caller within the bound.
    static int informationalEventWaitMs();
    // How long one raise waits for all its sinks together, however many listeners have stopped:
    // half the call bound, so that the call which raised it answers within the bound.
    static int raiseWaitMs();

    explicit AutomationObject(QObject* parent = nullptr);
    ~AutomationObject() override;

    // The automation class name; the C++ class name without namespace unless set.
    QString className() const;

    ObjectHandle handle() { return ObjectHandle(shared_from_this()); }

    // Dispatches a call by name. argsChanged is set when arguments were taken by reference.
    virtual QVariant invoke(const QString& member, InvokeKind kind, QVariantList& args, bool* argsChanged = nullptr);

    // Connects a sink and gives its cookie; a sink already connected keeps its connection and cookie.
    int advise(const ObjectHandle& sink);
    bool unadvise(int cookie);
    int sinkCount() const { return int(m_sinks.size()); }
    // Whether the class declares the event as informational (see above).
    bool isInformationalEvent(const QString& event) const;
    // A source of another process dropped this object as a sink of the connection with this cookie
    // (it fell too far behind the source's events). Nothing by default.
    virtual void sourceDropped(int cookie) { Q_UNUSED(cookie); }
    // A source of another process withdrew the event it sent to this object as a sink, which waits
    // for its answer: the answer is no longer awaited. Nothing by default.
    virtual void eventWithdrawn(const QString& event) { Q_UNUSED(event); }

protected:
    void setClassName(const QString& name) { m_className = name; }
    // Raises an event to every sink in connection order. A sink that does not handle the event,
    // or whose process has gone, is passed over; a sink that has gone is disconnected.
    void raise(const QString& event, QVariantList& args);
    void raise(const QString& event, const QVariantList& args = {});
    // Withdraws the events of this object that are waiting for an answer without limit: each stops
    // waiting for its sink at once and goes to no further sink, its arguments as they were (no
    // answer). A request that makes a pending question moot (a stop) calls it.
    void withdrawPendingEvents();

private:
    void deliver(const QString& event, QVariantList& args);
    void dropSinksOf(const QString& client);

    struct Sink
    {
        int cookie;
        ObjectHandle sink;
    };
    QList<Sink> m_sinks;
    int m_nextCookie = 1;
    int m_withdrawals = 0;
    QString m_className;
};

} // namespace qv
