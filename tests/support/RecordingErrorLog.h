#pragma once

#include "platform/automation/AutomationObject.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>

namespace qv::test {

// A stand-in for the error log's Error object that records what it is told: log lines as
// "routine: description (number)", start and stop notes, and live instance counts per class.
class RecordingErrorLog : public AutomationObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void Log(const QString& component, const QString& module, const QString& routine,
        const QString& description, qint16 number, const QString& errorType = QString());
    Q_INVOKABLE void NoteStart(const QString& component) { m_notes.append(QStringLiteral("Start ") + component); }
    Q_INVOKABLE void NoteStop(const QString& component) { m_notes.append(QStringLiteral("Stop ") + component); }
    Q_INVOKABLE void Initialize(const QString& className, const QString& owner);
    Q_INVOKABLE void Terminate(const QString& className, const QString& owner);

    // Lines of one component, as "module.routine: description (number)".
    QStringList lines() const { return m_lines; }
    QStringList takeLines() { return std::exchange(m_lines, {}); }
    bool hasLineContaining(const QString& text) const;
    // The lines of one component that tell of a failure (a number other than 0, also one kept in the
    // text).
    QStringList failureLines(const QString& component) const;
    QStringList notes() const { return m_notes; }
    int liveCount(const QString& className) const { return m_counts.value(className); }
    int initializeCalls() const { return m_initializeCalls; }
    // Runs once, inside the given Initialize call from now, as a call from another client would.
    void runInsideInitialize(int callsFromNow, std::function<void()> action);

private:
    QStringList m_lines;
    QStringList m_notes;
    QHash<QString, int> m_counts;
    int m_initializeCalls = 0;
    int m_actionAt = 0;
    std::function<void()> m_action;
};

// The connector through which another process reaches the stand-in (its Error member).
class RecordingErrorConnector : public AutomationObject
{
    Q_OBJECT
public:
    Q_INVOKABLE qv::ObjectHandle Error() const;
};

// Attaches this process's error log client to a fresh stand-in for the life of the scope.
class ScopedErrorLog
{
public:
    ScopedErrorLog();
    ~ScopedErrorLog();
    RecordingErrorLog& log() { return *m_log; }
    RecordingErrorLog* operator->() { return m_log.get(); }

private:
    std::shared_ptr<RecordingErrorLog> m_log;
};

// Serves the stand-in as "QVErrorLog" on the test's private bus, so that servers started there
// log into this test process.
std::shared_ptr<RecordingErrorLog> serveErrorLogOnBus();

} // namespace qv::test
