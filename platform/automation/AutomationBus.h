#pragma once

#include "platform/automation/CallBound.h"
#include "platform/automation/InvokeKind.h"
#include "platform/automation/ObjectHandle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QEventLoop;
class QDBusServiceWatcher;
class QTimer;

namespace qv {

class AutomationError;
class AutomationObject;
class BusEndpoint;
class LateAnswers;
class RemoteObject;
class SilentPeers;
class WireCodec;

// This process's place on the session bus. It exports the objects other processes hold, each at
// a path of its own, counts their references per process, makes the classes this process serves,
// and carries the calls that handles make on objects of other processes. The wire is ordinary
// D-Bus, described in README.md.
//
// Calls wait for their answer in a local event loop, so calls from other processes, including
// calls back from the callee, are served meanwhile on this one thread.
class AutomationBus : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<std::shared_ptr<AutomationObject>()>;

    static AutomationBus& instance();
    // The instance while it exists; null once the application is being torn down.
    static AutomationBus* existingInstance();
    // Whether this process is waiting for the answer to a call of its own. Meanwhile it serves
    // calls to its objects (and the dialogs they open), but user input waits until the call has
    // returned (unless the call was made under InputDuringWaits); a timer that would open a window
    // may skip its tick. Cheap, and false without a bus.
    static bool waitingOnCall();
    // Serves the calls (and other events) that wait, once, as a wait for a call's answer does and
    // counting as one meanwhile: for code that waits on something else (another program's lock on
    // a file, say) and answers calls while it does.
    static void serveWhileWaiting();

    // While one lives, the calls this thread makes take user input too while they wait for their
    // answers: for code ready to take a person's click, key or close in the middle of its own work
    // (the error viewer while it handles entries). What runs inside such a wait (a call served, the
    // input taken) keeps user input out of its own calls again, as every other wait does.
    class InputDuringWaits
    {
    public:
        InputDuringWaits();
        ~InputDuringWaits();
        InputDuringWaits(const InputDuringWaits&) = delete;
        InputDuringWaits& operator=(const InputDuringWaits&) = delete;
    };

    // The well-known bus name of a server program.
    static QString serviceName(const QString& program);

    // Declares a class that this process makes for its clients and for itself.
    void registerClass(const QString& program, const QString& className, Factory factory);
    ObjectHandle create(const QString& program, const QString& className);

    // Takes the program's well-known name, so that the bus can start it and clients reach it.
    bool registerServer(const QString& program, QString* error);
    // Gives the name back: a call for it that comes from now on starts a new server. The calls the
    // bus passed to this process before are still served (afterQueuedCalls tells when they have been).
    void releaseName(const QString& program);
    // Asked before a call that made its object for itself (a create, a call by a class's well-known
    // path) hands an object out to its caller or takes one in from it: whether the server holds its
    // name, taking it again if it can. A server that cannot answers the call as ending and runs
    // nothing of it (the layer's create then goes to the name), so that no client attaches to a
    // server that has given its name up. Calls on the objects it has out are served as ever.
    void setNameHold(const QString& program, std::function<bool()> holdsName);
    // Runs work from the event loop once every call the bus passed to this process until now has
    // been handed to it: a round trip to the bus, then a turn of the loop behind those calls.
    void afterQueuedCalls(QObject* context, std::function<void()> work);
    // The server has ended: a call that reaches it anyway (by its unique name) is refused as ending,
    // a release aside, and nothing it would make or change is made.
    void stopServing(const QString& program);
    // The server has ended and is about to go: answers the calls the bus passed to this process
    // (refused as ending, stopServing) until none has come for a moment, so that none is left without
    // an answer as the process leaves the bus.
    void answerCallsLeft();
    // How long ago the last call from another process reached this one (any path under /org/qv).
    qint64 msSinceLastCall() const { return m_lastCall.elapsed(); }
    // Fails every call deferred into the queue with the error, in the order they came.
    void refuseDeferred(const void* queue, const AutomationError& error);

    // References that other processes hold on objects of this one.
    int clientReferenceCount() const;
    // The number of this process's objects held by other processes.
    int exportedObjectCount() const { return int(m_exports.size()); }
    QString uniqueName();
    QDBusConnection connection();

    // The bus name of the process whose call this one is serving now; empty outside a call from
    // another process.
    QString callerName() const { return m_callers.isEmpty() ? QString() : m_callers.last(); }
    // What every member that a caller on the bus calls runs inside: the serving program's rules for
    // a served call (how long its waits last, what its failures tell the caller). changes is
    // MemberDispatcher::changes of the member; serve runs it and gives its result.
    using MemberScope = std::function<QVariant(bool changes, const std::function<QVariant()>& serve)>;
    void setMemberScope(MemberScope scope) { m_memberScope = std::move(scope); }
    // Whether the call being served now is served again, after its code threw CallDeferred.
    bool isServedAgain() const { return !m_servedAgain.isEmpty() && m_servedAgain.last(); }
    // Refuses (error 5) a name that is no other client connection of the bus: no bus name, this
    // process, the bus daemon, or a name nobody holds.
    void requireClientConnection(const QString& client);
    // Emits clientGone(client) once that client has left the bus.
    void watchClient(const QString& client);
    // Whether that client (a unique bus name) has left the bus, asked of the bus itself: a call that
    // failed as its callee ended may come before the news of its end.
    bool hasLeft(const QString& client);
    // Runs work from the event loop once no call of this process waits for its answer, so that work
    // which takes objects apart never runs inside a wait that still uses them.
    void afterCalls(QObject* context, std::function<void()> work);
    // Serves again, in the order they were deferred, the calls deferred into that queue
    // (CallDeferred), from the event loop: at once when called from it, else in the loop's next
    // turn, whichever wait is open then. One deferred again stays first in its queue.
    void serveDeferred(const void* queue);
    // Whether calls deferred into that queue wait to be served again.
    bool hasDeferred(const void* queue) const { return m_deferred.contains(queue); }
    // Whether any call that reached this process waits to be served again (CallDeferred), in a
    // queue or behind the waits under way: a server that ends serves it first.
    bool hasCallsToServeAgain() const
    {
        return !m_deferred.isEmpty() || m_servesAgain > 0 || !m_heldCalls.empty();
    }
    // Whether a client has informational events of this process still to answer, on their way to
    // it or held back (see informRemote and streamRemote).
    bool isBehind(const QString& client) const { return m_backlogs.contains(client); }

    // How far a client may fall behind before it is dropped: its informational events not yet
    // answered (sent or held back), and the age of the oldest of them. README.md, "Events and
    // sinks", says why; QV_EVENT_BACKLOG_EVENTS and QV_EVENT_BACKLOG_SECONDS set other bounds.
    struct BacklogBound
    {
        int events;
        qint64 ageMs;
    };
    static BacklogBound backlogBound();
    // How many informational events may be on their way to one client, unanswered, at once (never
    // more than the backlog bound). Past it they wait in the raiser's process for the client's answers.
    static constexpr int eventWindow = 64;
    // Ends the waits of the calls made with this tag: each fails at once as abandoned, whatever its
    // callee does with it later.
    void abandonCalls(const void* tag);
    // Whether a call of this process waits for that process's answer now.
    bool isWaitingOn(const QString& process) const;
    // Gives up on a process that this one no longer waits for (a program ending without it): each
    // call waiting for its answer fails at once as abandoned (the process still gets it and carries
    // it out), and the process counts as silent, so that a later call does not wait out a bound
    // either, until it answers again.
    void giveUpOn(const QString& process);

    // Calls a member of another process's object. A callee that has not answered within the time-out
    // fails the call as a callee that has gone (CallBound::callMs() unless the call gives its own);
    // without one (CallBound::none) the call waits as long as its callee takes, for a call that
    // waits on work or on a person. An event goes to a sink with each argument as a variant.
    // A call made with a tag can be abandoned (abandonCalls). A call that ran out its bound is
    // carried out when its callee runs again: lateAnswer, when given, is told what came of it then.
    QVariant callRemote(const RemoteObject& target, const QString& member, InvokeKind kind, QVariantList& args,
        int timeoutMs = CallBound::callMs(), bool asEvent = false, const void* tag = nullptr,
        LateAnswer lateAnswer = {});
    // Sends the call without waiting for its answer, which may take as long as its callee works on it:
    // answered is told the result or the failure once it comes (also when the callee leaves the bus
    // first), from the event loop, unless the context is gone by then. Objects the answer hands out
    // are taken in either way.
    void callRemoteThen(const RemoteObject& target, const QString& member, InvokeKind kind, const QVariantList& args,
        QObject* context, Answered answered);
    // Whether a process let a call of this one go past the call bound and has not answered since
    // (SilentPeers); answersAgain tells when it does.
    bool isSilent(const QString& process) const;
    // Calls an event that only informs on a sink of another process, waiting at most waitMs for its
    // answer; false when the event went on without it. An event left unanswered is not taken back: the
    // client gets it when it answers again. Until it has answered every such event, the client is
    // behind: later informational events to any of its sinks are sent without waiting, so that they
    // reach it in order and once each, and cost the raiser no wait.
    bool informRemote(const RemoteObject& target, const QString& event, QVariantList& args, int waitMs);
    // What a sink's late answer to an event it failed tells the raiser (streamRemote).
    using SinkFailure = std::function<void(const AutomationError& error)>;
    // Sends an event that only informs, and whose answer the raiser does not read, to a sink of
    // another process without waiting for its answer: up to eventWindow events are on their way to a
    // client at once. With the window full the raiser waits for the client's answers, at most waitMs,
    // and then holds the event back as informRemote does. The events reach the client in order with
    // every other event of this process, once each; an answer that is an error (the sink failed, or
    // its process has gone) is passed to failed, once the answer comes.
    void streamRemote(
        const RemoteObject& target, const QString& event, const QVariantList& args, int waitMs, SinkFailure failed);
    // Calls an event that waits for its answer without limit on a sink of another process. To a
    // client that is behind, it goes in its turn: once the client has answered the informational
    // events raised before it, so that it hears them first. Meanwhile the raiser waits as for the
    // answer. An abandoned wait takes the event back before its turn; a client dropped or gone
    // before its turn fails the call as a sink that has gone, and so does a client dropped before it
    // answers an event sent: the event then counts as unanswered.
    QVariant callEventRemote(const RemoteObject& target, const QString& event, QVariantList& args, const void* tag);
    void postRemote(const RemoteObject& target, const QString& member, const QVariantList& args,
        InvokeKind kind = InvokeKind::Method);
    // Tells a sink of another process that its source dropped it (Dropped, with its cookie).
    void tellDropped(const RemoteObject& sink, int cookie);
    void releaseRemote(const QString& owner, const QString& path, int count);

    // Wire references: exportReference counts one reference for the receiving process and gives
    // the owner's bus name and the object's path; importReference takes one counted reference in.
    std::pair<QString, QString> exportReference(const ObjectHandle& handle, const QString& receiver);
    ObjectHandle importReference(const QString& owner, const QString& path);

    // Takes one message that came to a path under /org/qv; the bus endpoint calls it. It is served
    // at once, or held in order while the waits under way may not take on more (waitsTakeCall).
    void takeCall(const QDBusMessage& message);
    // Serves one message that came to a path under /org/qv.
    void serveMessage(const QDBusMessage& message, bool again = false);

Q_SIGNALS:
    // No other process holds any object of this one any more.
    void lastReferenceReleased();
    // The last call that waited to be served again has been served (or refused).
    void callsServedAgain();
    // A client that held references or was watched has left the bus.
    void clientGone(const QString& client);
    // A process that let a call go past its bound answers again (or has left the bus).
    void answersAgain(const QString& process);
    // A client fell too far behind its informational events and was dropped: every object
    // disconnects its sinks and tells each one (AutomationObject).
    void listenerDropped(const QString& client);

private:
    AutomationBus();
    ~AutomationBus() override;

    struct Export
    {
        std::shared_ptr<AutomationObject> object;
        QHash<QString, int> clients; // references per client process
    };

    struct Wait
    {
        QEventLoop* loop;
        const void* tag;
        // The process whose answer is awaited; empty for other waits.
        QString callee;
        bool abandoned = false;
        // Whether what it waits for has come; null for a wait that only serves.
        const std::function<bool()>* done = nullptr;
    };
    class WaitUnderWay;
    enum class WaitEnd { Done, Abandoned, Outwaited, BusGone };
    // Serves this process's events (calls to its objects; user input waits unless InputDuringWaits
    // lives outside the wait) until done() holds once
    // something quits the loop, the wait is abandoned, waitMs passes (unless -1) or the bus goes.
    // An abandoned wait says so even when done() holds by then.
    WaitEnd waitInLoop(
        QEventLoop& loop, int waitMs, const void* tag, const std::function<bool()>& done, const QString& callee = {});

    QDBusMessage callAndWait(const QDBusMessage& message, int timeoutMs = CallBound::callMs(),
        const void* tag = nullptr, LateAnswer lateAnswer = {});
    // Takes in the answer to a call that was no longer waited for (past its bound, or abandoned) once
    // it comes, so that the objects it hands out are given back, and passes it to lateAnswer.
    void releaseLateAnswer(const QDBusPendingCall& pending, LateAnswer lateAnswer);
    // Whether a call may go to its silent callee: it answered the ask under way within the short
    // wait. False at once when an earlier call already waited for that ask.
    bool silentCalleeAnswers(const QString& callee, const QDBusMessage& message);
    // Waits for the answer of a call sent, at most waitMs unless it is -1; the call itself runs on.
    QDBusMessage awaitAnswer(const QDBusPendingCall& pending, const QDBusMessage& message, int waitMs, const void* tag);
    // An event that waits for its answer, held back in its place among a client's informational
    // events: it is sent once the client has answered those before it (sendHeldEvents).
    struct EventTurn
    {
        QDBusMessage call; // as sent
        std::optional<QDBusPendingCall> sent;
        std::exception_ptr failure; // the message could not be made
        bool ended = false; // the client was dropped or left first
        QEventLoop* waiting = nullptr;
        bool decided() const { return sent || failure || ended; }
    };
    // An informational event held back for a client that is behind, until it has answered the
    // events sent before; or, with a turn, an event that waits for its answer.
    struct HeldEvent
    {
        QString path;
        QString event;
        QVariantList args;
        qint64 raisedMs;
        std::shared_ptr<EventTurn> turn;
        SinkFailure failed; // a streamed event's (see SentEvent)
    };
    // An informational event sent to a client and not answered yet, with the references it carries
    // (counted for the client).
    struct SentEvent
    {
        qint64 sentMs;
        QHash<quint64, int> references;
        SinkFailure failed; // a streamed event's: told of an error answer
    };
    // What a client has yet to answer: the informational events on their way to it (by the order they
    // were sent), then the events held back. A client that left an event unanswered for its whole wait
    // has stalled: it is waited for no more until it has answered everything.
    struct Backlog
    {
        std::map<quint64, SentEvent> sent;
        std::deque<HeldEvent> held;
        bool stalled = false;
    };
    // The first step of an informational event to a sink of another process: true when it may be sent
    // now, its client's window having room (waited for at most waitMs, unless the client has stalled);
    // otherwise it is held back behind the events the client has still to answer, and false. Throws
    // when the bus has gone.
    bool goesNowOrHoldsBack(const RemoteObject& target, const QString& event, const QVariantList& args, int waitMs,
        const SinkFailure& failed);
    // Whether an event to the client may go out now: nothing is held back for it and its window has room.
    bool maySendNow(const QString& client) const;
    // Waits, at most waitMs, until the client's window has room; false when it has none by then.
    bool awaitRoom(const QString& client, int waitMs);
    // Sends an informational event to the client and keeps it as unanswered until its answer comes.
    QDBusPendingCall sendTracked(const QString& client, const QString& path, const QString& event,
        const QVariantList& args, SinkFailure failed, quint64* sequence = nullptr);
    // Takes in the answer to a sent event (at most once): the window moves on.
    void takeEventAnswer(const QString& client, quint64 sequence, const QDBusMessage& reply);
    // Holds the event back for a client whose wait ran out, or that already has events held back.
    void holdBackInOrder(const QString& client, HeldEvent event, bool mayWait);
    void holdBack(const QString& client, HeldEvent event);
    // Sends what is held back for the client as far as its window allows; ends a backlog that has
    // nothing left unanswered.
    void sendHeldEvents(const QString& client);
    void sendInTurn(const QString& client, const HeldEvent& event);
    // Ends the waits of the events held back in their turn: the client was dropped or has gone.
    static void endTurns(const Backlog& backlog);
    // Waits for the answer of an event that waits for its answer, sent to a client. Ended as by a
    // sink that has gone when the client is dropped meanwhile (endEventAnswers).
    QDBusMessage awaitEventAnswer(
        const QString& client, const QDBusPendingCall& pending, const QDBusMessage& call, const void* tag);
    void endEventAnswers(const QString& client);
    // Tells a sink that the event sent to it, which waits for its answer, was withdrawn.
    void tellWithdrawn(const QDBusMessage& event);
    // Waits for an event's turn and then for its answer.
    QDBusMessage awaitTurn(const RemoteObject& target, const QString& event, EventTurn& turn, const void* tag);
    void checkBacklogAges();
    // Lets go of a client that fell too far behind (or whose events the bus refused).
    void dropListener(const QString& client, const QString& reason);
    // Counts no longer the references that events the client did not answer carried; mayArrive
    // when those events may still reach it, which then releases them for nothing.
    void forgiveReferences(const QString& client, const QHash<quint64, int>& references, bool mayArrive);
    // The call message of an event, with the references it carries counted into references.
    QDBusMessage eventMessage(const QString& owner, const QString& path, const QString& event, const QVariantList& args,
        QHash<quint64, int>& references);
    QVariant takeAnswer(const QDBusMessage& reply, const RemoteObject& target, QVariantList& args);
    void runAfterCalls();
    void serveDeferredNow(const void* queue);
    QDBusMessage callMessage(
        const RemoteObject& target, const QString& member, InvokeKind kind, const QVariantList& args, bool asEvent);
    QDBusMessage callMessage(const QString& owner, const QString& path, const QString& member, InvokeKind kind,
        const QVariantList& args, bool asEvent);
    void pruneEndedObjects();
    void countReference(quint64 id, const QString& client, int count);
    void onClientGone(const QString& client);
    void dropExportIfUnheld(quint64 id);

    void reply(const QDBusMessage& call, const QVariantList& arguments);
    void replyWithError(const QDBusMessage& call, qint32 number, const QString& source, const QString& description);
    // Refuses a call that reaches a server that has ended, or that would attach its caller to a
    // server that has given its name up.
    void replyEnding(const QDBusMessage& call, const QString& program);
    // Whether the call being served made its object for itself (a create, a well-known path).
    bool servesMadeForCall() const { return !m_madeForCall.isEmpty() && m_madeForCall.last(); }
    // Throws, for the call being served to be answered as ending, when the server does not hold its
    // name and cannot take it again (setNameHold).
    void requireNameForNewHolder();
    // Whether a call may be served inside the waits under way: not past a few waits deep, nor above
    // a wait whose answer has come (it would not return until the new call has); a call from a
    // process a wait is for is always served, since that wait may need it.
    bool waitsTakeCall(const QDBusMessage& message) const;
    void serveHeldCallsSoon();
    void serveHeldCalls();
    void serveEndpoint(const QDBusMessage& message);
    void serveExported(quint64 id, const QDBusMessage& message);
    void serveWellKnown(const QStringList& parts, const QDBusMessage& message);
    void serveObjectCall(
        const std::shared_ptr<AutomationObject>& object, const QDBusMessage& message, const QStringList& children);
    void serveMember(AutomationObject& object, const QDBusMessage& message);
    // Runs a member for a caller on the bus, inside the member scope.
    QVariant invokeServed(
        AutomationObject& object, const QString& member, InvokeKind kind, QVariantList& args, bool* argsChanged = nullptr);
    void serveProperties(AutomationObject& object, const QDBusMessage& message);
    void serveRelease(quint64 id, int count, const QString& caller);
    bool serveAddRefFor(quint64 id, const QString& client, const QString& caller);
    QStringList servedPrograms() const;

    QHash<QString, Factory> m_factories; // "program/class", lower case
    QHash<QString, std::pair<QString, QString>> m_classNames; // the same keys: program and class as declared
    QHash<quint64, Export> m_exports;
    // An object keeps its number while it lives, also between exports: a reference to it may come
    // back after its last client released it, for example in the reply to the call that passed it.
    struct Known
    {
        std::weak_ptr<AutomationObject> object;
        const AutomationObject* address;
    };
    QHash<quint64, Known> m_objectsById;
    QHash<const AutomationObject*, quint64> m_idsByObject;
    QHash<std::pair<QString, QString>, std::weak_ptr<RemoteObject>> m_proxies;
    quint64 m_nextId = 1;
    std::unique_ptr<BusEndpoint> m_endpoint;
    SilentPeers* m_silentPeers = nullptr;
    std::unique_ptr<LateAnswers> m_lateAnswers;
    QDBusServiceWatcher* m_clientWatcher = nullptr;
    QList<Wait*> m_waits; // the calls waiting for their answer, innermost last
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_afterCalls;
    QStringList m_callers; // the senders of the calls being served, innermost last
    MemberScope m_memberScope;
    QList<bool> m_servedAgain; // for each of them, whether it is served again after a deferral
    QList<bool> m_madeForCall; // and whether it made its object for itself
    QString m_heldProgram;
    std::function<bool()> m_holdsName;
    // The calls deferred into a queue of their owner's, in order (CallDeferred).
    QHash<const void*, std::deque<QDBusMessage>> m_deferred;
    // Calls deferred without a queue, to be served again once the waits under way have returned.
    int m_servesAgain = 0;
    // Calls that came while the waits under way could take on no more, in their order (takeCall).
    std::deque<QDBusMessage> m_heldCalls;
    bool m_heldCallsQueued = false;
    // Set for the deferred call about to be served again: whether it was deferred again.
    bool* m_deferredAgain = nullptr;
    QHash<QString, Backlog> m_backlogs; // the clients that are behind
    struct EventAnswer
    {
        QEventLoop* loop;
        bool dropped = false;
    };
    QMultiHash<QString, EventAnswer*> m_eventAnswers; // the waits of awaitEventAnswer, by client
    quint64 m_nextSent = 1;
    QList<QEventLoop*> m_roomWaits; // raisers waiting for room in a client's window
    QTimer* m_backlogCheck = nullptr;
    QElapsedTimer m_clock;
    // Since the last call from another process, and how many have come.
    QElapsedTimer m_lastCall;
    quint64 m_callsCome = 0;
    // References counted for events a dropped client never answered, let go of at its drop: the
    // client's own release of them, when those events reach it, counts nothing again.
    QHash<QString, QHash<quint64, int>> m_forgiven;
    QHash<quint64, int>* m_exportCount = nullptr; // while an event's message is made
    bool m_connected = false;
    // The program whose server has ended (stopServing); empty while it serves.
    QString m_ended;
    QString m_uniqueName;
};

} // namespace qv
