#include "tests/support/ClientProcess.h"

#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

namespace qv::test {

ClientProcess::ClientProcess(const QString& program, const QStringList& args, int readyTimeoutMs,
    const QByteArray& busAddress)
{
    if (!busAddress.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(busAddress));
        m_process.setProcessEnvironment(env);
    }
    m_process.start(program, args);
    m_ready = QTest::qWaitFor([this] {
        m_output += m_process.readAllStandardOutput();
        return m_output.contains("ready") || m_process.state() == QProcess::NotRunning;
    }, readyTimeoutMs) && m_process.state() == QProcess::Running;
}

ClientProcess::~ClientProcess()
{
    signal(SIGCONT);
    kill();
}

qint64 ClientProcess::readyValue() const
{
    return m_output.mid(m_output.indexOf("ready") + 6).trimmed().toLongLong();
}

void ClientProcess::signal(int number)
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), number);
}

void ClientProcess::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QByteArray ClientProcess::output()
{
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

QByteArray ClientProcess::errorOutput()
{
    m_errors += m_process.readAllStandardError();
    return m_errors;
}

QByteArray ClientProcess::outputAtEnd(int timeoutMs)
{
    m_process.waitForFinished(timeoutMs);
    return m_output + m_process.readAllStandardOutput();
}

} // namespace qv::test
