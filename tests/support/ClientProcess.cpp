/*
 * Drives a child program through its standard output and signals. The constructor returns once the
 * word ready has come, the program has ended or the time is up; the destructor ends the program
 * and then searches its error text for fatal reports. output() and errorOutput() add what is new
 * to their buffers and return the whole buffer.
 */
#include "tests/support/ClientProcess.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <gtest/gtest.h>

namespace qv::test {

ClientProcess::ClientProcess(
    const QString& program, const QStringList& args, int readyTimeoutMs, const QByteArray& busAddress)
{
    if (!busAddress.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(busAddress));
        m_process.setProcessEnvironment(env);
    }
    m_process.start(program, args);
    // An early end also stops the wait, so a failed start does not cost the full timeout. The
    // state is checked again afterwards: a client that printed ready and exited is not ready.
    m_ready = QTest::qWaitFor(
                  [this] {
                      m_output += m_process.readAllStandardOutput();
                      return m_output.contains("ready") || m_process.state() == QProcess::NotRunning;
                  },
                  readyTimeoutMs)
        && m_process.state() == QProcess::Running;
}

ClientProcess::~ClientProcess()
{
    signal(SIGCONT);
    kill();
    // A fault the client's sanitizer found is the test's: a client that stopped on one would
    // otherwise show only as output that never came.
    static const QRegularExpression report(
        QStringLiteral("ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|terminate called"));
    const QString errors = QString::fromLocal8Bit(errorOutput());
    if (const QRegularExpressionMatch found = report.match(errors); found.hasMatch())
        ADD_FAILURE() << "the client " << m_process.program().toStdString() << " reported an error:\n"
                      << errors.mid(found.capturedStart(), 4000).toStdString();
}

qint64 ClientProcess::readyValue() const
{
    // The value starts six characters after the start of the word, five letters and a separator:
    // "ready 42" gives 42, a bare "ready" gives 0.
    return m_output.mid(m_output.indexOf("ready") + 6).trimmed().toLongLong();
}

void ClientProcess::signal(int number)
{
    // Without a running child processId() is 0, and kill() with 0 would signal this process's own
    // group.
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
    // The tail read here is returned but not added to the buffer, so make this the last read of a
    // client's output.
    return m_output + m_process.readAllStandardOutput();
}

} // namespace qv::test
