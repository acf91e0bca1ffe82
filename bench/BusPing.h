#pragma once

#include <QDBusMessage>
#include <QString>

namespace qv::bench {

// A bare D-Bus round trip to a running server (its endpoint's Ping, which does nothing): the
// anchor of a remote call, the least any call to that server costs.
class BusPing
{
public:
    explicit BusPing(const QString& program);
    bool isValid() const { return !m_ping.service().isEmpty(); }
    void operator()() const;

private:
    QDBusMessage m_ping;
};

} // namespace qv::bench
