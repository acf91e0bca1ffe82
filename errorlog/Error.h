#pragma once

#include "platform/automation/AutomationObject.h"
#include "errorlog/ClassCountCollection.h"
#include "errorlog/LogFile.h"
#include "interfaces/LogPlace.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <deque>
#include <memory>

namespace qv {

class LogEntry;

// The one shared error log of the server: every program's reports become log entries, written to
// the size-capped log file and raised live through NewEntry; class registrations are counted for
// the leak report. Making it notes "Start"; ending it (when its last reference goes) saves the size
// cap, raises the leak report and notes "Stop".
class Error : public AutomationObject
{
    Q_OBJECT
    // Its listeners only receive: a stopped one must not hold up the programs that log.
    Q_CLASSINFO("Event NewEntry", "pobjLogEntry")
    Q_CLASSINFO("InformationalEvents", "NewEntry")
    Q_PROPERTY(qv::ObjectHandle ClassCounts READ classCounts)
    Q_PROPERTY(QString LogFilePath READ logFilePath WRITE setLogFilePath)
    // Where the last line written lies (see LogPlace); Empty before the first.
    Q_PROPERTY(QVariant LogPlace READ logPlaceValue)

public:
    static inline const QString appTitle = QStringLiteral("QVErrorLog");
    static inline const QString settingsSection = QStringLiteral("LogConfig");
    static inline const QString maxFileSizeKey = QStringLiteral("MaxFileSize");
    static constexpr qint32 defaultMaxFileSize = 50000;
    static constexpr qint32 leastMaxFileSize = 5000;
    // Runs of lines whose places LogRuns still tells: more than a viewer ever needs to fill its
    // view, since each run holds a line at least.
    static constexpr qsizetype keptRuns = 10000;

    // Reads the size cap, finds the log file and notes "Start" for "ErrorLog".
    Error();
    ~Error() override;

    ObjectHandle classCounts() { return m_classCounts->handle(); }
    const QString& logFilePath() const { return m_logFilePath; }
    void setLogFilePath(const QString& path) { m_logFilePath = path; }
    qint32 maxFileSize() const { return m_maxFileSize; }
    QVariant logPlaceValue() const { return m_lastPlace ? m_lastPlace->toVariant() : QVariant(); }

    Q_INVOKABLE QVariant NoteStop(const QString& pstrName);
    Q_INVOKABLE QVariant NoteStart(const QString& pstrName);
    Q_INVOKABLE QVariant Log(const QString& pstrComponant, const QString& pstrModule, const QString& pstrRoutine,
        const QString& pstrDescription, qint16 pintNumber = 0, const QString& pstrErrorType = QString());
    Q_INVOKABLE QVariant Initialize(const QString& pstrModule, const QString& pstrOwnerComponant = QString());
    Q_INVOKABLE QVariant Terminate(const QVariant& pstrModule, const QString& pstrOwnerComponant = QString());
    Q_INVOKABLE QString GetLogLocation(const QString& pstrFileName);
    // Where the last line of each run from plngFirst to plngLast lies (an array of LogPlace
    // values, in run order), for a viewer that missed lines of runs that have ended. Runs this
    // object no longer knows, or never began, are left out.
    Q_INVOKABLE QVariant LogRuns(qint32 plngFirst, qint32 plngLast);

    // Ends the object ahead of its destruction: saves the size cap, then the leak report and the
    // "Stop" line. Runs once; the destructor calls it when it has not run.
    void end();

private:
    void note(const QString& name, const QString& errorType);
    void logToFile(LogEntry& entry);
    // Tells each entry where its line went: the lines were written in one piece that ends at end.
    void placeLines(const AppendedLines& appended, const QStringList& lines, const QList<LogEntry*>& entries);
    void countLineLost(const QString& description, qint32 number);
    std::shared_ptr<LogEntry> lostLinesNote() const;
    void reportFileFailure(const QString& description, qint32 number);
    void raiseNewEntry(const std::shared_ptr<LogEntry>& entry);
    void logOwnFailure(const QString& routine, const std::exception& failure);
    static qint32 readMaxFileSize();

    QString m_logFilePath;
    qint32 m_maxFileSize = defaultMaxFileSize;
    qint32 m_writeCount = 0;
    std::shared_ptr<ClassCountCollection> m_classCounts;
    // Set from the first failure of the file until a line is written again: one box per outage.
    bool m_fileFailureShown = false;
    // The size cap waits to be applied until a cut (or the finding that none is needed) succeeds.
    bool m_capPending = true;
    bool m_capFailureShown = false;
    // Lines that could not be written since the last line that could, and the first failure:
    // written as one note before the next line that can be.
    struct LostLines
    {
        qint32 count = 0;
        AutomationDate since {};
        QString description;
        qint32 number = 0;
    };
    LostLines m_lostLines;
    // The run of lines written last (see LogPlace): its file, where it began and where it ends.
    // Its path is the one the run began with: a run goes on in the same file however it is named.
    struct Run
    {
        qint32 number = 0;
        QString path;
        FileIdentity file;
        qint64 start = 0;
        qint64 end = 0;
    };
    Run m_run;
    std::optional<LogPlace> m_lastPlace;
    // The place of the last line of each recent run, the current one last.
    std::deque<LogPlace> m_runEnds;
    bool m_ended = false;
};

} // namespace qv
