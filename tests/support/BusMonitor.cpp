/*
 * Runs dbus-monitor as a child process and searches what it prints. The waits and the count first
 * move the child's new output into one growing buffer, so text printed before a call still counts
 * and a match uses nothing up. Check readiness before causing the traffic, since earlier calls may
 * go unseen.
 */
#include "BusMonitor.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <QTest>

namespace qv::test {

namespace {
constexpr int boundMsecs = 60000;
}

BusMonitor::BusMonitor(const QString& member)
{
    m_monitor.start(QStringLiteral("dbus-monitor"),
        { QStringLiteral("--session"), QStringLiteral("type='method_call',member='%1'").arg(member) });
    // dbus-monitor prints its first lines once it watches.
    m_ready = QTest::qWaitFor(
        [this] {
            m_output += m_monitor.readAllStandardOutput();
            return !m_output.isEmpty();
        },
        boundMsecs);
}

BusMonitor::~BusMonitor()
{
    m_monitor.kill();
    m_monitor.waitForFinished();
}

bool BusMonitor::waitFor(const QByteArray& text)
{
    return QTest::qWaitFor(
        [&] {
            m_output += m_monitor.readAllStandardOutput();
            return m_output.contains(text);
        },
        boundMsecs);
}

bool BusMonitor::waitStalledFor(const QByteArray& text)
{
    const QDeadlineTimer deadline(boundMsecs);
    for (;;) {
        m_output += m_monitor.readAllStandardOutput();
        if (m_output.contains(text))
            return true;
        if (deadline.hasExpired() || m_monitor.state() != QProcess::Running)
            return false;
        // Waits in slices of at most 1000 ms, so that the child's state is looked at again even
        // while it prints nothing; with 300 ms left, the slice is 300.
        m_monitor.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
    }
}

int BusMonitor::count(const QByteArray& text)
{
    m_output += m_monitor.readAllStandardOutput();
    return int(m_output.count(text));
}

} // namespace qv::test
