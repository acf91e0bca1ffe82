/*
 * Gives callers one way to reach an object, whether it lives in this process or in another. A
 * handle holds a local object, a remote proxy or neither, and the waiting calls funnel into
 * invoke, which calls the object directly, goes through AutomationBus, or throws objectNotSet for
 * a null handle. callThen, post and postUnadvise do not wait for a remote answer and choose the
 * route themselves. Methods that take a const argument list work on a copy, so changes made by
 * reference do not reach their caller.
 */
#include "platform/automation/ObjectHandle.h"

#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/RemoteObject.h"
#include "platform/automation/VariantKind.h"

#include <QMetaObject>
#include <QObject>

namespace qv {

ObjectHandle::ObjectHandle(std::shared_ptr<AutomationObject> local)
    : m_local(std::move(local))
{
}

ObjectHandle::ObjectHandle(std::shared_ptr<RemoteObject> remote)
    : m_remote(std::move(remote))
{
}

ObjectHandle ObjectHandle::create(const QString& program, const QString& className)
{
    return AutomationBus::instance().create(program, className);
}

QVariant ObjectHandle::invoke(const QString& member, InvokeKind kind, QVariantList& args) const
{
    return invoke(member, kind, args, {});
}

// lateAnswer matters only on the remote route; a local call has its answer by the time it returns.
QVariant ObjectHandle::invoke(const QString& member, InvokeKind kind, QVariantList& args, LateAnswer lateAnswer) const
{
    if (m_local) {
        const auto keepAlive = m_local; // the object may drop its last other reference meanwhile
        return keepAlive->invoke(member, kind, args);
    }
    if (m_remote) {
        // The handle may go while the call waits (its owner ends meanwhile): the proxy stays.
        const auto keepAlive = m_remote;
        return AutomationBus::instance().callRemote(
            *keepAlive, member, kind, args, CallBound::callMs(), false, nullptr, std::move(lateAnswer));
    }
    throw AutomationError::objectNotSet();
}

// Differs from invoke only for a remote object, where the wait has CallBound::none in place of the
// usual bound. A local or null handle takes the ordinary route.
QVariant ObjectHandle::callForWork(const QString& member, const QVariantList& args, InvokeKind kind) const
{
    QVariantList copy = args;
    if (const auto keepAlive = m_remote)
        return AutomationBus::instance().callRemote(*keepAlive, member, kind, copy, CallBound::none);
    return invoke(member, kind, copy);
}

QVariant ObjectHandle::call(const QString& member, QVariantList& args) const
{
    return invoke(member, InvokeKind::Method, args);
}

QVariant ObjectHandle::call(const QString& member, const QVariantList& args) const
{
    QVariantList copy = args;
    return invoke(member, InvokeKind::Method, copy);
}

// answered gets either a result or a failure. For a local or null handle it runs in the context's
// thread, and is dropped if the context is destroyed first.
void ObjectHandle::callThen(
    const QString& member, const QVariantList& args, QObject* context, Answered answered, InvokeKind kind) const
{
    if (m_remote) {
        AutomationBus::instance().callRemoteThen(*m_remote, member, kind, args, context, std::move(answered));
        return;
    }
    // An object of this process is called from the event loop, as an answer from another would come.
    QMetaObject::invokeMethod(
        context,
        [handle = *this, member, args, kind, answered = std::move(answered)] {
            QVariant result;
            std::exception_ptr failure;
            try {
                QVariantList copy = args;
                result = handle.invoke(member, kind, copy);
            } catch (const std::exception&) {
                // Kept and handed over, since an exception must not escape into the event loop. A
                // null handle reports objectNotSet this way too.
                failure = std::current_exception();
            }
            answered(result, failure);
        },
        Qt::QueuedConnection);
}

// A local object is called at once, before post returns. A null handle is passed over in silence,
// because its error is caught below.
void ObjectHandle::post(const QString& member, const QVariantList& args) const
{
    if (m_remote) {
        AutomationBus::instance().postRemote(*m_remote, member, args);
        return;
    }
    try {
        call(member, args);
    } catch (const AutomationError&) {
        // A posted call has no caller to report to.
    }
}

QVariant ObjectHandle::get(const QString& property, const QVariantList& args) const
{
    QVariantList copy = args;
    return invoke(property, InvokeKind::Get, copy);
}

// The value goes last, after any indices: let("Item", 5, {2}) sends {2, 5}, for which
// MemberDispatcher looks for a put_Item with two parameters.
void ObjectHandle::let(const QString& property, const QVariant& value, const QVariantList& args) const
{
    QVariantList copy = args;
    copy.append(value);
    invoke(property, InvokeKind::Let, copy);
}

void ObjectHandle::set(const QString& property, const ObjectHandle& value, const QVariantList& args) const
{
    QVariantList copy = args;
    // Wrapped as a handle even when null, so the receiver sees an object argument and not an Empty
    // one.
    copy.append(QVariant::fromValue(value));
    invoke(property, InvokeKind::Set, copy);
}

QString ObjectHandle::typeName() const
{
    if (isNull())
        return QStringLiteral("Nothing");
    QVariantList none;
    return invoke(QString(), InvokeKind::TypeName, none).toString();
}

// Returns the cookie that unadvise needs. EventSink reads 0 as no connection.
int ObjectHandle::advise(const ObjectHandle& sink, LateAnswer lateAnswer) const
{
    QVariantList args{ QVariant::fromValue(sink) };
    return invoke(QString(), InvokeKind::Advise, args, std::move(lateAnswer)).toInt();
}

void ObjectHandle::unadvise(int cookie) const
{
    QVariantList args{ cookie };
    invoke(QString(), InvokeKind::Unadvise, args);
}

// Unlike unadvise, does not wait for a remote source, and does nothing on a null handle.
void ObjectHandle::postUnadvise(int cookie) const
{
    if (m_remote) {
        AutomationBus::instance().postRemote(*m_remote, QString(), { cookie }, InvokeKind::Unadvise);
        return;
    }
    if (m_local)
        m_local->unadvise(cookie);
}

// Two null handles are the same object, while a local and a remote one never are.
bool ObjectHandle::isSameObject(const ObjectHandle& other) const
{
    if (m_local || other.m_local)
        return m_local == other.m_local;
    if (m_remote == other.m_remote)
        return true;
    // Separate proxies can stand for one object, so owner and path decide.
    return m_remote && other.m_remote && m_remote->owner() == other.m_remote->owner()
        && m_remote->path() == other.m_remote->path();
}

// Empty and Null become a null handle; any other value that is not an object is a type mismatch.
ObjectHandle toHandle(const QVariant& value)
{
    switch (kindOf(value)) {
    case VariantKind::Object:
        return value.value<ObjectHandle>();
    case VariantKind::Empty:
    case VariantKind::Null:
        return {};
    default:
        throw AutomationError::typeMismatch();
    }
}

} // namespace qv
