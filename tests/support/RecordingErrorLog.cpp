/*
 * Keeps what clients report to the error log in memory, so that a test can ask for it afterwards.
 * A log reaches its clients in one of two ways: attached directly to this process's client for a
 * scope, or served on the bus through a connector that hands out one shared log.
 */
#include "tests/support/RecordingErrorLog.h"

#include "platform/automation/AutomationBus.h"
#include "interfaces/ErrorLogClient.h"

#include <QRegularExpression>

namespace qv::test {

namespace {
    std::shared_ptr<RecordingErrorLog> s_busLog;
}

void RecordingErrorLog::Log(const QString& component, const QString& module, const QString& routine,
    const QString& description, qint16 number, const QString&)
{
    m_lines.append(QStringLiteral("%1 %2.%3: %4 (%5)").arg(component, module, routine, description).arg(number));
}

void RecordingErrorLog::Initialize(const QString& className, const QString& owner)
{
    ++m_initializeCalls;
    ++m_counts[className + QLatin1Char('/') + owner];
    ++m_counts[className];
    // The counts are already updated when the action runs. It is taken out of the member first, so
    // an Initialize call made from inside it cannot run it again.
    if (m_action && m_initializeCalls == m_actionAt)
        std::exchange(m_action, nullptr)();
}

// With 4 calls so far, a callsFromNow of 1 sets the mark to 5, which is the very next call.
void RecordingErrorLog::runInsideInitialize(int callsFromNow, std::function<void()> action)
{
    m_actionAt = m_initializeCalls + callsFromNow;
    m_action = std::move(action);
}

void RecordingErrorLog::Terminate(const QString& className, const QString& owner)
{
    --m_counts[className + QLatin1Char('/') + owner];
    --m_counts[className];
}

bool RecordingErrorLog::hasLineContaining(const QString& text) const
{
    for (const QString& line : m_lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

// A line ending in "(70000) (0)" yields 70000 and is a failure, while one ending in just "(0)"
// yields 0 and is left out.
QStringList RecordingErrorLog::failureLines(const QString& component) const
{
    // The number ends the line; one too large for the log's field is kept at the text's end, before
    // a 0 (ErrorLogClient::log).
    static const QRegularExpression number(QStringLiteral("\\((-?\\d+)\\)(?: \\(0\\))?$"));
    QStringList failures;
    for (const QString& line : m_lines) {
        const QRegularExpressionMatch match = number.match(line);
        if (line.startsWith(component + QLatin1Char(' ')) && match.hasMatch() && match.captured(1) != QLatin1String("0"))
            failures.append(line);
    }
    return failures;
}

ObjectHandle RecordingErrorConnector::Error() const
{
    return s_busLog ? s_busLog->handle() : ObjectHandle();
}

ScopedErrorLog::ScopedErrorLog()
    : m_log(std::make_shared<RecordingErrorLog>())
{
    ErrorLogClient::attachTo(m_log->handle());
}

ScopedErrorLog::~ScopedErrorLog()
{
    ErrorLogClient::detach();
}

std::shared_ptr<RecordingErrorLog> serveErrorLogOnBus()
{
    // Only the first call registers the class and the server; later calls return the same log with
    // its earlier lines still in it.
    if (!s_busLog) {
        s_busLog = std::make_shared<RecordingErrorLog>();
        AutomationBus& bus = AutomationBus::instance();
        bus.registerClass(QString::fromLatin1(ErrorLogClient::serverProgram), QStringLiteral("ErrorConnector"),
            [] { return std::make_shared<RecordingErrorConnector>(); });
        QString error;
        if (!bus.registerServer(QString::fromLatin1(ErrorLogClient::serverProgram), &error))
            qWarning() << "cannot serve the stand-in error log:" << error;
    }
    return s_busLog;
}

} // namespace qv::test
