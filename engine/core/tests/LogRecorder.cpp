/*
 * Turns each logged error into one line of text that tests can compare, and ties the process's
 * error log client to such a recorder from a guard's construction to its destruction.
 */
#include "LogRecorder.h"

#include "ErrorLogClient.h"

namespace qv::test {

void LogRecorder::Log(const QString& component, const QString& module, const QString& routine,
    const QString& description, qint16 number, const QString&)
{
    Q_UNUSED(component)
    m_lines.append(QStringLiteral("%1.%2: %3 (%4)").arg(module, routine, description).arg(number));
}

ScopedLogRecorder::ScopedLogRecorder()
    : m_recorder(std::make_shared<LogRecorder>())
{
    ErrorLogClient::attachTo(m_recorder->handle());
}

ScopedLogRecorder::~ScopedLogRecorder()
{
    ErrorLogClient::detach();
}

} // namespace qv::test
