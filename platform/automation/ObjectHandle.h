#pragma once

#include "platform/automation/AutomationError.h"
#include "platform/automation/InvokeKind.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace qv {

class AutomationObject;
class RemoteObject;

// What became of a call to another process that ran out its bound, told once its callee carried it
// out late: its result, or nothing when it answered an error or left the bus. Given from the event
// loop, and never for a call whose late answer was given up (LateAnswers).
using LateAnswer = std::function<void(const std::optional<QVariant>& result)>;
// What came of a call made without waiting for it (ObjectHandle::callThen): its result, or the
// failure it met (an AutomationError) in its place. Given from the event loop.
using Answered = std::function<void(const QVariant& result, const std::exception_ptr& failure)>;

// A counted reference to an automation object, wherever it lives. A handle to an object of this
// process calls it directly; a handle to an object of another process calls it over the bus.
// Copying a handle adds a reference; the last handle to a remote object releases it in its
// owner process. A default handle is the null reference ("Nothing").
//
// Failed calls throw AutomationError.
class ObjectHandle
{
public:
    ObjectHandle() = default;
    ObjectHandle(std::shared_ptr<AutomationObject> local);
    explicit ObjectHandle(std::shared_ptr<RemoteObject> remote);

    // Creates an object of a creatable class of a server program ("QVErrorLog", "ErrorConnector").
    // The class is made here when this process serves it, else the server is started on demand.
    static ObjectHandle create(const QString& program, const QString& className);

    bool isNull() const { return !m_local && !m_remote; }
    explicit operator bool() const { return !isNull(); }
    bool isLocal() const { return bool(m_local); }

    // The object itself when it lives in this process.
    AutomationObject* localObject() const { return m_local.get(); }
    template<typename T> std::shared_ptr<T> localAs() const { return std::dynamic_pointer_cast<T>(m_local); }

    // Calls a method; args are written back where the member takes them by reference.
    QVariant call(const QString& member, QVariantList& args) const;
    QVariant call(const QString& member, const QVariantList& args = {}) const;
    QVariant get(const QString& property, const QVariantList& args = {}) const;
    void let(const QString& property, const QVariant& value, const QVariantList& args = {}) const;
    void set(const QString& property, const ObjectHandle& value, const QVariantList& args = {}) const;
    QVariant invoke(const QString& member, InvokeKind kind, QVariantList& args) const;
    // The same for a call whose late answer matters to the caller: should it run out its bound,
    // lateAnswer is told what came of it once the callee has carried it out.
    QVariant invoke(const QString& member, InvokeKind kind, QVariantList& args, LateAnswer lateAnswer) const;
    // A call to another process's object fails past the call bound (CallBound) as a call whose
    // callee has gone. A method that waits on work or on a person (a run served as one call, an
    // import, a question put to the user) is called here instead: it waits as long as it takes.
    QVariant callForWork(
        const QString& member, const QVariantList& args = {}, InvokeKind kind = InvokeKind::Method) const;
    // Calls a method that waits on work, as callForWork() does, without waiting for it here: the
    // caller's thread goes on at once, and answered is told what came of the call once its callee
    // answers (or leaves the bus), unless the context is gone by then.
    void callThen(const QString& member, const QVariantList& args, QObject* context, Answered answered,
        InvokeKind kind = InvokeKind::Method) const;
    // Calls a method without waiting for it: nothing comes back, failures included. Calls from one
    // process reach an object in the order they were made, posted or not.
    void post(const QString& member, const QVariantList& args = {}) const;

    // The object's class name.
    QString typeName() const;

    // Connects a sink whose members are called for each event the object raises; the cookie
    // disconnects it.
    int advise(const ObjectHandle& sink, LateAnswer lateAnswer = {}) const;
    void unadvise(int cookie) const;
    // Disconnects it without waiting for the answer: a stopped source does it when it runs again,
    // after every call this process made to it before.
    void postUnadvise(int cookie) const;

    // The same object, whichever handles reach it.
    bool isSameObject(const ObjectHandle& other) const;
    friend bool operator==(const ObjectHandle& a, const ObjectHandle& b) { return a.isSameObject(b); }

    const std::shared_ptr<RemoteObject>& remote() const { return m_remote; }
    const std::shared_ptr<AutomationObject>& local() const { return m_local; }

private:
    std::shared_ptr<AutomationObject> m_local;
    std::shared_ptr<RemoteObject> m_remote;
};

// The handle a variant holds, or a null handle for Empty, Null and Nothing. Anything else is a
// type mismatch.
ObjectHandle toHandle(const QVariant& value);
inline QVariant toVariant(const ObjectHandle& handle)
{
    return QVariant::fromValue(handle);
}

// The object a handle refers to as a T of this process, or null for Nothing: a handle to anything
// else is a type mismatch (AutomationError 13). Links set through a member (Parent) take it so.
template <typename T> std::shared_ptr<T> localOrNothing(const ObjectHandle& handle)
{
    std::shared_ptr<T> object = handle.localAs<T>();
    if (!handle.isNull() && !object)
        throw AutomationError::typeMismatch();
    return object;
}

} // namespace qv

Q_DECLARE_METATYPE(qv::ObjectHandle)
