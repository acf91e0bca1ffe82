#pragma once

#include "platform/automation/CallBound.h"
#include "platform/automation/InvokeKind.h"
#include "platform/automation/ObjectHandle.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

class QDBusMessage;
class QDBusPendingCall;
class QEventLoop;
class QDBusServiceWatcher;

namespace qv {

class AutomationObject;
class BusEndpoint;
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
    // returned; a timer that would open a window may skip its tick. Cheap, and false without a bus.
    static bool waitingOnCall();

    // The well-known bus name of a server program.
    static QString serviceName(const QString& program);

    // Declares a class that this process makes for its clients and for itself.
    void registerClass(const QString& program, const QString& className, Factory factory);
    ObjectHandle create(const QString& program, const QString& className);

    // Takes the program's well-known name, so that the bus can start it and clients reach it.
    bool registerServer(const QString& program, QString* error);
    // Gives the name back ahead of the end of the process, and refuses creates from then on, so
    // that a client that comes now starts a new server.
    void retireServer(const QString& program);

    // References that other processes hold on objects of this one.
    int clientReferenceCount() const;
    // The number of this process's objects held by other processes.
    int exportedObjectCount() const { return int(m_exports.size()); }
    QString uniqueName();
    QDBusConnection connection();

    // The bus name of the process whose call this one is serving now; empty outside a call from
    // another process.
    QString callerName() const { return m_callers.isEmpty() ? QString() : m_callers.last(); }
    // Refuses (error 5) a name that is no other client connection of the bus: no bus name, this
    // process, the bus daemon, or a name nobody holds.
    void requireClientConnection(const QString& client);
    // Emits clientGone(client) once that client has left the bus.
    void watchClient(const QString& client);
    // Runs work from the event loop once no call of this process waits for its answer, so that work
    // which takes objects apart never runs inside a wait that still uses them.
    void afterCalls(QObject* context, std::function<void()> work);
    // Whether a client has informational events of this process still to answer that it left
    // unanswered for their whole wait (see informRemote).
    bool isBehind(const QString& client) const { return m_behind.contains(client); }
    // Ends the waits of the calls made with this tag: each fails at once as abandoned, whatever its
    // callee does with it later.
    void abandonCalls(const void* tag);

    // Calls a member of another process's object. A callee that has not answered within the time-out
    // fails the call as a callee that has gone (CallBound::callMs() unless the call gives its own);
    // without one (CallBound::none) the call waits as long as its callee takes, for a call that
    // waits on work or on a person. An event goes to a sink with each argument as a variant.
    // A call made with a tag can be abandoned (abandonCalls).
    QVariant callRemote(const RemoteObject& target, const QString& member, InvokeKind kind, QVariantList& args,
        int timeoutMs = CallBound::callMs(), bool asEvent = false, const void* tag = nullptr);
    // Whether a process let a call of this one go past the call bound and has not answered since
    // (SilentPeers); answersAgain tells when it does.
    bool isSilent(const QString& process) const;
    // Calls an event that only informs on a sink of another process, waiting at most waitMs for its
    // answer; false when the event went on without it. An event left unanswered is not taken back: the
    // client gets it when it answers again. Until it has answered every such event, the client is
    // behind: later informational events to any of its sinks are sent without waiting, so that they
    // reach it in order and once each, and cost the raiser no wait.
    bool informRemote(const RemoteObject& target, const QString& event, QVariantList& args, int waitMs);
    void postRemote(const RemoteObject& target, const QString& member, const QVariantList& args);
    void releaseRemote(const QString& owner, const QString& path, int count);

    // Wire references: exportReference counts one reference for the receiving process and gives
    // the owner's bus name and the object's path; importReference takes one counted reference in.
    std::pair<QString, QString> exportReference(const ObjectHandle& handle, const QString& receiver);
    ObjectHandle importReference(const QString& owner, const QString& path);

    // Serves one message that came to a path under /org/qv; the bus endpoint calls it.
    void serveMessage(const QDBusMessage& message);

Q_SIGNALS:
    // No other process holds any object of this one any more.
    void lastReferenceReleased();
    // A client that held references or was watched has left the bus.
    void clientGone(const QString& client);
    // A process that let a call go past its bound answers again (or has left the bus).
    void answersAgain(const QString& process);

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
        bool abandoned = false;
    };

    QDBusMessage callAndWait(
        const QDBusMessage& message, int timeoutMs = CallBound::callMs(), const void* tag = nullptr);
    // Whether a call may go to its silent callee: it answered the ask under way within the short
    // wait. False at once when an earlier call already waited for that ask.
    bool silentCalleeAnswers(const QString& callee, const QDBusMessage& message);
    // Waits for the answer of a call sent, at most waitMs unless it is -1; the call itself runs on.
    QDBusMessage awaitAnswer(const QDBusPendingCall& pending, const QDBusMessage& message, int waitMs, const void* tag);
    // Counts the client behind until the answer to this event arrives (or the client leaves).
    void awaitLateAnswer(const QString& client, const QDBusPendingCall& pending);
    QVariant takeAnswer(const QDBusMessage& reply, const RemoteObject& target, QVariantList& args);
    void runAfterCalls();
    QDBusMessage callMessage(
        const RemoteObject& target, const QString& member, InvokeKind kind, const QVariantList& args, bool asEvent);
    void pruneEndedObjects();
    void countReference(quint64 id, const QString& client, int count);
    void onClientGone(const QString& client);
    void dropExportIfUnheld(quint64 id);

    void reply(const QDBusMessage& call, const QVariantList& arguments);
    void replyWithError(const QDBusMessage& call, qint32 number, const QString& source, const QString& description);
    // Refuses a create (or a path that would make an object) of a server that is ending.
    void replyEnding(const QDBusMessage& call, const QString& program);
    void serveEndpoint(const QDBusMessage& message);
    void serveExported(quint64 id, const QDBusMessage& message);
    void serveWellKnown(const QStringList& parts, const QDBusMessage& message);
    void serveObjectCall(
        const std::shared_ptr<AutomationObject>& object, const QDBusMessage& message, const QStringList& children);
    void serveMember(AutomationObject& object, const QDBusMessage& message);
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
    QDBusServiceWatcher* m_clientWatcher = nullptr;
    QList<Wait*> m_waits; // the calls waiting for their answer, innermost last
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_afterCalls;
    QStringList m_callers; // the senders of the calls being served, innermost last
    QHash<QString, int> m_behind; // per client, the informational events it has yet to answer late
    bool m_connected = false;
    bool m_retiring = false;
    QString m_uniqueName;
};

} // namespace qv
