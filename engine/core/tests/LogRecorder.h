#pragma once

#include "AutomationObject.h"

#include <QHash>
#include <QStringList>
#include <memory>

namespace qv::test {

// Stands in for the error log's Error object: keeps each log line as
// "module.routine: description (number)" and the live instance count of each class.
class LogRecorder : public AutomationObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void Log(const QString& component, const QString& module, const QString& routine,
        const QString& description, qint16 number, const QString& errorType = QString());
    Q_INVOKABLE void NoteStart(const QString&) { }
    Q_INVOKABLE void NoteStop(const QString&) { }
    Q_INVOKABLE void Initialize(const QString& className, const QString&) { ++m_counts[className]; }
    Q_INVOKABLE void Terminate(const QString& className, const QString&) { --m_counts[className]; }

    QStringList lines() const { return m_lines; }
    QStringList takeLines() { return std::exchange(m_lines, {}); }
    int liveCount(const QString& className) const { return m_counts.value(className); }

private:
    QStringList m_lines;
    QHash<QString, int> m_counts;
};

// Attaches the process's error log client to a fresh recorder for the life of the scope.
class ScopedLogRecorder
{
public:
    ScopedLogRecorder();
    ~ScopedLogRecorder();
    ScopedLogRecorder(const ScopedLogRecorder&) = delete;
    ScopedLogRecorder& operator=(const ScopedLogRecorder&) = delete;

    LogRecorder* operator->() const { return m_recorder.get(); }

private:
    std::shared_ptr<LogRecorder> m_recorder;
};

} // namespace qv::test
