#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace qv::test {

// A second client program started for a cross-process test: it prints "ready" (and perhaps a number)
// once it has done what its arguments ask, and is resumed and killed when the test is done with it.
class ClientProcess
{
public:
    // busAddress, when not empty, is the bus the client is to use instead of the test's own.
    ClientProcess(const QString& program, const QStringList& args, int readyTimeoutMs,
        const QByteArray& busAddress = {});
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    bool isReady() const { return m_ready; }
    // The number the client printed after "ready".
    qint64 readyValue() const;
    void signal(int number);
    void kill();
    // What the client has printed so far.
    QByteArray output();
    // What the client has written to its standard error (its developer log) so far.
    QByteArray errorOutput();
    // Waits until the client has ended and gives what it printed.
    QByteArray outputAtEnd(int timeoutMs);

private:
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
    bool m_ready = false;
};

} // namespace qv::test
