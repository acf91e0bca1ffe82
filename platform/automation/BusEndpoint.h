#pragma once

#include <QDBusVirtualObject>

namespace qv {

class AutomationBus;

// Receives every message to a path under /org/qv in this process and hands it to the bus: the
// endpoint itself (/org/qv/Automation, interface org.qv.Automation1: Create, Ping), each exported
// object (/org/qv/Automation/<number>) and the well-known paths of the classes a server makes
// (/org/qv/<Program>/<Class>[/<Member>...]). README.md describes the wire.
class BusEndpoint : public QDBusVirtualObject
{
    Q_OBJECT
public:
    static constexpr const char* root = "/org/qv";
    static constexpr const char* path = "/org/qv/Automation";
    static constexpr const char* interface = "org.qv.Automation1";
    // The layer's own services on every object, and the interface events come in by.
    static constexpr const char* objectInterface = "org.qv.Automation1.Object";
    static constexpr const char* eventInterface = "org.qv.Automation1.Events";
    // The error every failed call answers with; its text carries the number and the source.
    static constexpr const char* errorName = "org.qv.Automation1.Error";
    // The answer of a server that is ending to a create: the client sends it again.
    static constexpr const char* endingErrorName = "org.qv.Automation1.Error.Ending";

    explicit BusEndpoint(AutomationBus& bus);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    AutomationBus& m_bus;
};

} // namespace qv
