#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace qv::test {

// The method calls of one member that go over the test's bus, as dbus-monitor prints them.
class BusMonitor
{
public:
    explicit BusMonitor(const QString& member);
    ~BusMonitor();
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    // True once the monitor watches the bus.
    bool isReady() const { return m_ready; }
    // Waits, the event loop running, until the monitor has printed the text; false at the bound.
    bool waitFor(const QByteArray& text);
    // The same without running the event loop, for a test that keeps its own process from serving
    // anything (a stalled client) until the call has gone over the bus.
    bool waitStalledFor(const QByteArray& text);
    // How often the monitor has printed the text so far.
    int count(const QByteArray& text);

private:
    QProcess m_monitor;
    QByteArray m_output;
    bool m_ready = false;
};

} // namespace qv::test
