/*
 * Uses the ownership of a session bus name to tell the first copy from later ones. claim() tries
 * to take the name and, when that fails, calls Activate() on the owner over the bus. The owner
 * answers that call and runs its callback afterwards from the event loop.
 */
#include "platform/desktop/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcSingleInstance, "qv.desktop.instance")

namespace qv {

SingleInstance::SingleInstance(QString serviceName, std::function<void()> onActivate, QObject* parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
    , m_onActivate(std::move(onActivate))
{
}

SingleInstance::~SingleInstance()
{
    // False also for a copy that ran without a bus; neither that one nor a later copy has a name
    // to give back.
    if (!m_claimed)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath);
    bus.unregisterService(m_serviceName);
}

bool SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        qCInfo(lcSingleInstance) << "no session bus: this copy runs on its own";
        // m_claimed stays false here, so isClaimed() can be false although claim() gave true.
        return true;
    }
    // Without DontQueueService a later copy would wait in line for the name; DontAllowReplacement
    // keeps others from taking it over.
    const auto reply = bus.interface()->registerService(
        m_serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
        m_claimed = true;
        return true;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        m_serviceName, objectPath, QStringLiteral("org.qv.SingleInstance"), QStringLiteral("Activate"));
    const QDBusMessage answer = bus.call(call, QDBus::Block, activateWaitMs);
    m_otherAnswered = answer.type() == QDBusMessage::ReplyMessage;
    if (!m_otherAnswered)
        qCWarning(lcSingleInstance) << "the running copy did not come forward:" << answer.errorMessage();
    return false;
}

void SingleInstance::Activate()
{
    // The later copy waits for this call: it is answered first, and the running copy comes
    // forward from its event loop.
    QMetaObject::invokeMethod(this, [this] {
        if (m_onActivate)
            m_onActivate();
    }, Qt::QueuedConnection);
}

} // namespace qv
