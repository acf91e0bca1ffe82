#pragma once

#include <QDBusMessage>
#include <QObject>

namespace qv {

class AutomationBus;

// The bus interface every process exports at one path. Requests and replies carry
// WireCodec-encoded payloads.
class BusEndpoint : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qv.Automation1")
public:
    static constexpr const char* path = "/org/qv/Automation";
    static constexpr const char* interface = "org.qv.Automation1";

    explicit BusEndpoint(AutomationBus& bus);

public Q_SLOTS:
    QByteArray Create(const QString& program, const QString& className, const QDBusMessage& message);
    QByteArray Invoke(const QByteArray& request, const QDBusMessage& message);
    void Release(const QByteArray& request, const QDBusMessage& message);
    bool AddRefFor(qulonglong id, const QString& client, const QDBusMessage& message);
    // Does nothing: the bare round trip that benchmarks compare calls with.
    void Ping();

private:
    AutomationBus& m_bus;
};

} // namespace qv
