#include "interfaces/ReleaseSettling.h"

#include "platform/automation/AutomationBus.h"
#include "platform/automation/BusEndpoint.h"
#include "platform/automation/RemoteObject.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

namespace qv {

namespace {

    // Releases go out from the event loop once the current call has returned; at the end they
    // are sent now.
    AutomationBus* sendQueuedReleases()
    {
        AutomationBus* bus = AutomationBus::existingInstance();
        if (bus)
            QCoreApplication::sendPostedEvents(bus, QEvent::MetaCall);
        return bus;
    }

} // namespace

QString ReleaseSettling::ownerOf(const ObjectHandle& handle)
{
    return handle.remote() ? handle.remote()->owner() : QString();
}

void ReleaseSettling::settle(const QString& owner, int timeoutMs)
{
    AutomationBus* bus = sendQueuedReleases();
    if (!bus || owner.isEmpty() || !bus->connection().isConnected())
        return;
    QDBusMessage ping = QDBusMessage::createMethodCall(owner, QString::fromLatin1(BusEndpoint::path),
        QString::fromLatin1(BusEndpoint::interface), QStringLiteral("Ping"));
    ping.setAutoStartService(false);
    // Calls that come meanwhile are served: the owner may call back while it takes the releases.
    const QDBusPendingCall pending = bus->connection().asyncCall(ping, timeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!pending.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool ReleaseSettling::awaitDeparture(const QString& owner, int timeoutMs)
{
    AutomationBus* bus = sendQueuedReleases();
    if (!bus || owner.isEmpty() || !bus->connection().isConnected())
        return true;
    QDBusConnection connection = bus->connection();
    QDBusServiceWatcher watcher(owner, connection, QDBusServiceWatcher::WatchForUnregistration);
    // Watched first, then asked: a departure between the two is not missed.
    if (!connection.interface()->isServiceRegistered(owner).value())
        return true;
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !connection.interface()->isServiceRegistered(owner).value();
}

} // namespace qv
