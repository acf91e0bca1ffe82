#include "platform/automation/AutomationBus.h"

#include "platform/automation/AutomationError.h"
#include "platform/automation/AutomationObject.h"
#include "platform/runtime/AutomationTypes.h"
#include "platform/automation/BusEndpoint.h"
#include "platform/runtime/Record.h"
#include "platform/automation/RemoteObject.h"
#include "platform/automation/WireCodec.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QIODevice>
#include <QLoggingCategory>
#include <QTimer>
#include <limits>

Q_DECLARE_LOGGING_CATEGORY(lcAutomation)

namespace qv {

namespace {

AutomationBus* s_instance = nullptr;
bool s_tornDown = false;

constexpr auto streamVersion = QDataStream::Qt_6_4;

enum class Status : quint8 { Ok, Failed };

QString factoryKey(const QString& program, const QString& className)
{
    return (program + QLatin1Char('/') + className).toLower();
}

QDBusMessage methodCall(const QString& destination, const QString& method)
{
    return QDBusMessage::createMethodCall(destination, QString::fromLatin1(BusEndpoint::path),
                                          QString::fromLatin1(BusEndpoint::interface), method);
}

// The error a caller sees when the bus itself failed the call.
AutomationError busError(const QDBusMessage& reply, qint32 fallback)
{
    const QString name = reply.errorName();
    qint32 number = fallback;
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        number = AutomationError::CallFailed;
    return AutomationError(number, reply.errorMessage().isEmpty() ? name : reply.errorMessage(), name);
}

// Reads a reply's status; a failed call's error is thrown to the caller as the callee raised it.
void throwIfFailed(QDataStream& in)
{
    quint8 status = 0;
    in >> status;
    if (Status(status) == Status::Ok)
        return;
    qint32 number = 0;
    QString source, description;
    in >> number >> source >> description;
    throw AutomationError(number, description, source);
}

// A create that met a server on its way out: the server went before it answered, or had already
// put its bus away, or refused because it is ending. Sent again, the create starts a new server.
bool metEndingServer(const QDBusMessage& reply)
{
    static const QStringList names {
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
    };
    return reply.type() == QDBusMessage::ErrorMessage && names.contains(reply.errorName());
}

} // namespace

AutomationBus& AutomationBus::instance()
{
    if (!s_instance) {
        if (s_tornDown || !QCoreApplication::instance())
            throw AutomationError(AutomationError::ServerUnavailable,
                                  QStringLiteral("The automation layer is not running"));
        s_instance = new AutomationBus;
        s_instance->setParent(QCoreApplication::instance());
    }
    return *s_instance;
}

AutomationBus* AutomationBus::existingInstance()
{
    return s_instance;
}

AutomationBus::AutomationBus()
{
    registerAutomationTypes();
    qRegisterMetaType<ObjectHandle>("qv::ObjectHandle");
    qRegisterMetaType<Record>("qv::Record");
}

AutomationBus::~AutomationBus()
{
    s_instance = nullptr;
    s_tornDown = true;
    // Objects still exported are dropped with the process; their clients see the process go.
    auto exports = std::exchange(m_exports, {});
    exports.clear();
    if (m_connected)
        connection().unregisterObject(QString::fromLatin1(BusEndpoint::path));
}

QString AutomationBus::serviceName(const QString& program)
{
    return QStringLiteral("org.qv.") + program;
}

QDBusConnection AutomationBus::connection()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_connected) {
        if (!bus.isConnected())
            throw AutomationError(AutomationError::ServerUnavailable,
                                  QStringLiteral("The session bus is not available: %1").arg(bus.lastError().message()));
        m_endpoint = std::make_unique<BusEndpoint>(*this);
        bus.registerObject(QString::fromLatin1(BusEndpoint::path), m_endpoint.get(), QDBusConnection::ExportAllSlots);
        m_clientWatcher = new QDBusServiceWatcher(this);
        m_clientWatcher->setConnection(bus);
        m_clientWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(m_clientWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &AutomationBus::onClientGone);
        m_uniqueName = bus.baseService();
        m_connected = true;
    }
    return bus;
}

QString AutomationBus::uniqueName()
{
    connection();
    return m_uniqueName;
}

void AutomationBus::registerClass(const QString& program, const QString& className, Factory factory)
{
    m_factories.insert(factoryKey(program, className), std::move(factory));
}

void AutomationBus::retireServer(const QString& program)
{
    m_retiring = true;
    if (!m_connected)
        return;
    // Once the bus has the name back, a create starts a new server; a create that reached this
    // one before is refused and tried again by its client.
    QDBusConnection bus = connection();
    if (bus.isConnected())
        bus.unregisterService(serviceName(program));
}

bool AutomationBus::registerServer(const QString& program, QString* error)
{
    try {
        QDBusConnection bus = connection();
        if (bus.registerService(serviceName(program)))
            return true;
        if (error)
            *error = bus.lastError().message();
    } catch (const AutomationError& e) {
        if (error)
            *error = e.description();
    }
    return false;
}

int AutomationBus::clientReferenceCount() const
{
    int total = 0;
    for (const Export& e : m_exports) {
        for (int count : e.clients)
            total += count;
    }
    return total;
}

ObjectHandle AutomationBus::create(const QString& program, const QString& className)
{
    const auto factory = m_factories.constFind(factoryKey(program, className));
    if (factory != m_factories.constEnd())
        return ObjectHandle((*factory)());

    QDBusMessage call = methodCall(serviceName(program), QStringLiteral("Create"));
    call << program << className;
    QDBusMessage reply;
    try {
        reply = callAndWait(call);
        // A server that was ending: once more, through activation.
        if (metEndingServer(reply) || isRefusalOfEndingServer(reply)) {
            qCInfo(lcAutomation) << "create of" << program << className << "met an ending server; trying again";
            reply = callAndWait(call);
        }
    } catch (const AutomationError& e) {
        throw AutomationError(AutomationError::CannotCreate,
                              QStringLiteral("Cannot create object %1.%2: %3").arg(program, className, e.description()));
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw AutomationError(AutomationError::CannotCreate,
                              QStringLiteral("Cannot create object %1.%2: %3")
                                  .arg(program, className, busError(reply, AutomationError::CannotCreate).description()));

    QDataStream in(reply.arguments().first().toByteArray());
    in.setVersion(streamVersion);
    throwIfFailed(in);
    const QVariant value = WireCodec(*this, reply.service()).read(in);
    return toHandle(value);
}

QDBusMessage AutomationBus::callAndWait(const QDBusMessage& message, int timeoutMs)
{
    // No time-out unless asked: a call may wait on a person answering a question. A peer that dies
    // makes the bus answer at once with an error.
    QDBusPendingCall pending
        = connection().asyncCall(message, timeoutMs < 0 ? std::numeric_limits<int>::max() : timeoutMs);
    if (!pending.isFinished()) {
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!pending.isFinished())
            loop.exec();
    }
    return pending.reply();
}

QDBusMessage AutomationBus::invokeMessage(const RemoteObject& target, const QString& member, InvokeKind kind,
                                          const QVariantList& args)
{
    QByteArray request;
    {
        QDataStream out(&request, QIODevice::WriteOnly);
        out.setVersion(streamVersion);
        out << quint64(target.id()) << member << quint8(kind);
        WireCodec(*this, target.owner()).writeList(out, args);
    }
    QDBusMessage call = methodCall(target.owner(), QStringLiteral("Invoke"));
    call.setAutoStartService(false);
    call << request;
    return call;
}

void AutomationBus::postRemote(const RemoteObject& target, const QString& member, const QVariantList& args)
{
    try {
        // Sent without asking for a reply; the bus keeps it in order with this process's calls.
        connection().send(invokeMessage(target, member, InvokeKind::Method, args));
    } catch (const AutomationError& e) {
        qCInfo(lcAutomation) << "a posted call was not sent:" << e.what();
    }
}

QVariant AutomationBus::callRemote(
    const RemoteObject& target, const QString& member, InvokeKind kind, QVariantList& args, int timeoutMs)
{
    const WireCodec codec(*this, target.owner());
    const QDBusMessage reply = callAndWait(invokeMessage(target, member, kind, args), timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw busError(reply, AutomationError::ServerUnavailable);

    QDataStream in(reply.arguments().first().toByteArray());
    in.setVersion(streamVersion);
    throwIfFailed(in);
    QVariant result = codec.read(in);
    bool argsChanged = false;
    in >> argsChanged;
    if (argsChanged) {
        const QVariantList changed = codec.readList(in);
        for (qsizetype i = 0; i < changed.size() && i < args.size(); ++i)
            args[i] = changed.at(i);
    }
    if (in.status() != QDataStream::Ok)
        throw AutomationError(AutomationError::CallFailed, QStringLiteral("A malformed reply arrived"));
    return result;
}

void AutomationBus::releaseRemote(const QString& owner, quint64 id, int count)
{
    const auto key = std::make_pair(owner, id);
    const auto it = m_proxies.constFind(key);
    if (it != m_proxies.constEnd() && it->expired())
        m_proxies.erase(it);
    if (!m_connected)
        return;
    // Sent once the current call has returned: a reply being built may still carry the object
    // back to its owner, and the owner must see that reply before the release.
    QMetaObject::invokeMethod(
        this,
        [this, owner, id, count] {
            QByteArray request;
            {
                QDataStream out(&request, QIODevice::WriteOnly);
                out.setVersion(streamVersion);
                out << quint32(1) << quint64(id) << qint32(count);
            }
            QDBusMessage call = methodCall(owner, QStringLiteral("Release"));
            call.setAutoStartService(false);
            call << request;
            connection().send(call);
        },
        Qt::QueuedConnection);
}

std::pair<QString, quint64> AutomationBus::exportReference(const ObjectHandle& handle, const QString& receiver)
{
    if (handle.isNull())
        return {};
    if (const auto& remote = handle.remote()) {
        if (remote->owner() == receiver)
            return { remote->owner(), remote->id() };
        // A reference to a third process's object: its owner counts one for the receiver first.
        QDBusMessage call = methodCall(remote->owner(), QStringLiteral("AddRefFor"));
        call.setAutoStartService(false);
        call << qulonglong(remote->id()) << receiver;
        const QDBusMessage reply = callAndWait(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toBool() != true)
            throw AutomationError(AutomationError::Disconnected,
                                  QStringLiteral("The object invoked has disconnected from its clients"));
        return { remote->owner(), remote->id() };
    }
    AutomationObject* object = handle.localObject();
    quint64 id = m_idsByObject.value(object);
    if (id != 0 && m_objectsById.value(id).object.lock().get() != object)
        id = 0; // the number of an object that has ended, at the same address
    if (id == 0) {
        id = m_nextId++;
        m_idsByObject.insert(object, id);
        m_objectsById.insert(id, Known{ handle.local(), object });
        pruneEndedObjects();
    }
    if (!m_exports.contains(id))
        m_exports.insert(id, Export{ handle.local(), {} });
    countReference(id, receiver, 1);
    return { uniqueName(), id };
}

ObjectHandle AutomationBus::importReference(const QString& owner, quint64 id)
{
    if (owner.isEmpty())
        return {};
    if (owner == uniqueName()) {
        std::shared_ptr<AutomationObject> object = m_objectsById.value(id).object.lock();
        if (!object)
            qCWarning(lcAutomation) << "a reference came back for an object that has ended:" << id;
        return ObjectHandle(std::move(object));
    }
    const auto key = std::make_pair(owner, id);
    if (auto existing = m_proxies.value(key).lock()) {
        existing->addCountedReference();
        return ObjectHandle(existing);
    }
    auto proxy = std::make_shared<RemoteObject>(owner, id);
    m_proxies.insert(key, proxy);
    return ObjectHandle(proxy);
}

void AutomationBus::pruneEndedObjects()
{
    // Every so often, forget the numbers of objects that have ended.
    if (m_objectsById.size() < 64 || (m_objectsById.size() & (m_objectsById.size() - 1)) != 0)
        return;
    for (auto it = m_objectsById.begin(); it != m_objectsById.end();) {
        if (it->object.expired()) {
            if (m_idsByObject.value(it->address) == it.key())
                m_idsByObject.remove(it->address);
            it = m_objectsById.erase(it);
        } else {
            ++it;
        }
    }
}

void AutomationBus::countReference(quint64 id, const QString& client, int count)
{
    m_exports[id].clients[client] += count;
    // A client is watched from its first reference until it leaves the bus.
    if (!m_clientWatcher->watchedServices().contains(client)) {
        m_clientWatcher->addWatchedService(client);
        // A client that left before it was watched would hold its references for ever.
        if (!connection().interface()->isServiceRegistered(client).value())
            QTimer::singleShot(0, this, [this, client] { onClientGone(client); });
    }
}

void AutomationBus::onClientGone(const QString& client)
{
    m_clientWatcher->removeWatchedService(client);
    QList<quint64> held;
    for (auto it = m_exports.begin(); it != m_exports.end(); ++it) {
        if (it->clients.remove(client))
            held.append(it.key());
    }
    for (quint64 id : held)
        dropExportIfUnheld(id);
}

void AutomationBus::dropExportIfUnheld(quint64 id)
{
    const auto it = m_exports.find(id);
    if (it == m_exports.end() || !it->clients.isEmpty())
        return;
    // Take the object out of the tables before it may end: its destructor may call out.
    std::shared_ptr<AutomationObject> object = std::move(it->object);
    m_exports.erase(it);
    object.reset();
    if (m_exports.isEmpty())
        Q_EMIT lastReferenceReleased();
}

QByteArray AutomationBus::replyWithError(qint32 number, const QString& source, const QString& description)
{
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << quint8(Status::Failed) << number << source << description;
    return reply;
}

QByteArray AutomationBus::replyWithValue(const QString& caller, const QVariant& value, bool argsChanged,
                                         const QVariantList& args)
{
    const WireCodec codec(*this, caller);
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << quint8(Status::Ok);
    codec.write(out, value);
    out << argsChanged;
    if (argsChanged)
        codec.writeList(out, args);
    return reply;
}

bool AutomationBus::isRefusalOfEndingServer(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QDataStream in(reply.arguments().first().toByteArray());
    in.setVersion(streamVersion);
    quint8 status = 0;
    qint32 number = 0;
    QString source;
    in >> status >> number >> source;
    return Status(status) == Status::Failed && number == AutomationError::ServerUnavailable
        && source == QLatin1String(endingSource);
}

QByteArray AutomationBus::serveCreate(const QString& program, const QString& className, const QString& caller)
{
    if (m_retiring)
        return replyWithError(AutomationError::ServerUnavailable, QString::fromLatin1(endingSource),
            QStringLiteral("The server %1 is ending").arg(program));
    const auto factory = m_factories.constFind(factoryKey(program, className));
    if (factory == m_factories.constEnd())
        return replyWithError(AutomationError::CannotCreate, program,
                              QStringLiteral("Class %1 is not served by %2").arg(className, program));
    try {
        const ObjectHandle object((*factory)());
        return replyWithValue(caller, QVariant::fromValue(object), false, {});
    } catch (const AutomationError& e) {
        return replyWithError(e.number(), e.source().isEmpty() ? program : e.source(), e.description());
    } catch (const std::exception& e) {
        return replyWithError(AutomationError::AutomationFailure, program, QString::fromLocal8Bit(e.what()));
    }
}

QByteArray AutomationBus::serveInvoke(const QByteArray& request, const QString& caller)
{
    try {
        const WireCodec codec(*this, caller);
        QDataStream in(request);
        in.setVersion(streamVersion);
        quint64 id = 0;
        QString member;
        quint8 kind = 0;
        in >> id >> member >> kind;
        QVariantList args = codec.readList(in);
        if (in.status() != QDataStream::Ok || kind > quint8(InvokeKind::Unadvise))
            return replyWithError(AutomationError::InvalidCall, QString(), QStringLiteral("A malformed call arrived"));
        const auto it = m_exports.constFind(id);
        if (it == m_exports.constEnd())
            return replyWithError(AutomationError::Disconnected, QString(),
                                  QStringLiteral("The object invoked has disconnected from its clients"));
        const std::shared_ptr<AutomationObject> object = it->object; // alive for the whole call
        bool argsChanged = false;
        const QVariant result = object->invoke(member, InvokeKind(kind), args, &argsChanged);
        return replyWithValue(caller, result, argsChanged, args);
    } catch (const AutomationError& e) {
        return replyWithError(e.number(), e.source(), e.description());
    } catch (const std::exception& e) {
        return replyWithError(AutomationError::AutomationFailure, QString(), QString::fromLocal8Bit(e.what()));
    }
}

void AutomationBus::serveRelease(const QByteArray& request, const QString& caller)
{
    QDataStream in(request);
    in.setVersion(streamVersion);
    quint32 entries = 0;
    in >> entries;
    for (quint32 i = 0; i < entries && in.status() == QDataStream::Ok; ++i) {
        quint64 id = 0;
        qint32 count = 0;
        in >> id >> count;
        const auto it = m_exports.find(id);
        if (it == m_exports.end() || !it->clients.contains(caller))
            continue;
        int& held = it->clients[caller];
        held -= count;
        if (held <= 0)
            it->clients.remove(caller);
        dropExportIfUnheld(id);
    }
}

bool AutomationBus::serveAddRefFor(quint64 id, const QString& client, const QString& caller)
{
    // Only a process that holds the object may hand it on.
    const auto it = m_exports.constFind(id);
    if (it == m_exports.constEnd() || it->clients.value(caller) <= 0)
        return false;
    countReference(id, client, 1);
    return true;
}

} // namespace qv
