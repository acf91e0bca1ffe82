/*
 * Writes log entries to a file, raises each as a NewEntry event for viewers, and counts live class
 * instances for a leak report at the end. Log and note build an entry, pass it to logToFile and
 * then raise it, so a written entry already carries its place in the file when viewers receive it.
 * A failed write is counted and reported in a note ahead of the next line that succeeds.
 * Initialize and Terminate keep the counts that NoteStop reads, so the counts must outlive that
 * call. Public calls catch their failures and send them through logOwnFailure instead of throwing.
 */
#include "errorlog/Error.h"

#include "platform/desktop/AppFolders.h"
#include "platform/automation/AutomationError.h"
#include "errorlog/ErrorLogDiagnostics.h"
#include "errorlog/LogEntry.h"
#include "errorlog/LogFile.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ProgramSettings.h"
#include "platform/runtime/VariantConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cmath>
#include <limits>

namespace qv {

namespace {

    const QString ownComponent = QStringLiteral("ErrorLog");
    const QString ownModule = QStringLiteral("Error");
    const QString fileRoutine = QStringLiteral("LogToFile");

} // namespace

Error::Error()
    : m_maxFileSize(readMaxFileSize())
    , m_classCounts(std::make_shared<ClassCountCollection>())
{
    // The path must be set before NoteStart, since logToFile drops entries silently while it is
    // empty.
    m_logFilePath = GetLogLocation(QStringLiteral("Log.txt"));
    NoteStart(ownComponent);
}

Error::~Error()
{
    end();
}

qint32 Error::readMaxFileSize()
{
    const QString text = ProgramSettings::value(appTitle, settingsSection, maxFileSizeKey);
    const double number = std::nearbyint(VariantConversion::leadingNumber(text));
    // Written as a negated range test so that a NaN, which fails both comparisons, also falls back
    // to the default.
    if (!(number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max())) {
        // A cap that no file size could be compared with sensibly: the default holds, and is saved.
        qCWarning(lcErrorLog).noquote() << "MaxFileSize" << text << "does not fit 32 bits; using" << defaultMaxFileSize;
        return defaultMaxFileSize;
    }
    // Text without a number, or one that rounds to 0 such as "0.4", gives the default. Values
    // below leastMaxFileSize pass here and are raised in end() before they are saved.
    return number == 0 ? defaultMaxFileSize : qint32(number);
}

void Error::end()
{
    if (m_ended)
        return;
    // Set before the work starts, so that the destructor does not repeat an earlier end(), even
    // one that failed halfway.
    m_ended = true;
    try {
        m_maxFileSize = std::max(m_maxFileSize, leastMaxFileSize);
        // A setting that cannot be saved does not cost the leak report and the "Stop" line.
        if (!ProgramSettings::setValue(appTitle, settingsSection, maxFileSizeKey, QString::number(m_maxFileSize)))
            qCWarning(lcErrorLog) << "the log size cap could not be saved to" << ProgramSettings::filePath(appTitle);
        // The leak report reads the class counts, so they are cleared after it.
        NoteStop(ownComponent);
        m_classCounts->clear();
    } catch (const std::exception& e) {
        // The destructor runs this code, and an exception leaving a destructor would terminate the
        // process.
        qCWarning(lcErrorLog) << "the error log did not end cleanly:" << e.what();
    }
}

QVariant Error::NoteStop(const QString& pstrName)
{
    // Under the error log's own name, as end() calls this, Log sends the leak entries to viewers
    // only, while "Stop" goes through note and so reaches the file. The loop walks a list returned
    // by value, so a NewEntry handler that registers or removes a class does not disturb it.
    try {
        // The leak report: every class still counted, but a form class only with two or more.
        for (const std::shared_ptr<ClassCount>& classCount : m_classCounts->values()) {
            if (!classCount->name().startsWith(u"frm") || classCount->count() >= 2) {
                const QString description = QString::number(classCount->count()) % u' ' % classCount->name() % u' '
                    % classCount->distribution().toString() % u" still in existance";
                Log(pstrName, QString(), QString(), description, 0, QStringLiteral("Remaining Objects"));
            }
        }
        note(pstrName, QStringLiteral("Stop"));
    } catch (const std::exception& e) {
        logOwnFailure(QStringLiteral("NoteStop"), e);
    }
    return {};
}

QVariant Error::NoteStart(const QString& pstrName)
{
    try {
        note(pstrName, QStringLiteral("Start"));
    } catch (const std::exception& e) {
        logOwnFailure(QStringLiteral("NoteStart"), e);
    }
    return {};
}

// Goes to the file directly instead of through Log, whose filter would keep the error log's own
// "Start" and "Stop" out of it. Exceptions pass to NoteStart or NoteStop.
void Error::note(const QString& name, const QString& errorType)
{
    const auto entry = std::make_shared<LogEntry>();
    entry->setComponant(name);
    entry->setDateTime(LogEntry::now());
    entry->setErrorType(errorType);
    logToFile(*entry);
    raiseNewEntry(entry);
}

QVariant Error::Log(const QString& pstrComponant, const QString& pstrModule, const QString& pstrRoutine,
    const QString& pstrDescription, qint16 pintNumber, const QString& pstrErrorType)
{
    // Logging never fails towards its caller.
    try {
        const auto entry = std::make_shared<LogEntry>();
        entry->setDateTime(LogEntry::now());
        entry->setComponant(pstrComponant);
        entry->setModule(pstrModule);
        entry->setRoutine(pstrRoutine);
        entry->setDescription(pstrDescription);
        entry->setNumber(pintNumber);
        // Without a type from the caller, the entry keeps the one it was created with.
        if (!pstrErrorType.isEmpty())
            entry->setErrorType(pstrErrorType);
        // The error log's own failures, and those of its file, go to viewers only.
        if (pstrComponant != ownComponent && pstrModule != fileRoutine)
            logToFile(*entry);
        raiseNewEntry(entry);
    } catch (const std::exception& e) {
        qCWarning(lcErrorLog) << "Log failed:" << e.what();
    }
    return {};
}

void Error::raiseNewEntry(const std::shared_ptr<LogEntry>& entry)
{
    QVariantList args { toVariant(entry->handle()) };
    raise(QStringLiteral("NewEntry"), args);
}

void Error::logToFile(LogEntry& entry)
{
    if (m_logFilePath.isEmpty())
        return;
    // Declared outside the try block because the note is raised last, after the lost-line state
    // has been reset; a handler that logs in turn then does not find the same lines still pending.
    std::shared_ptr<LogEntry> note;
    try {
        LogFile::prepare(m_logFilePath);
        // The cap is applied before this object's first line. A cut that fails does not cost the
        // line, and is tried again before each later line until one succeeds; its box shows once.
        if (m_capPending) {
            try {
                LogFile::capSize(m_logFilePath, m_maxFileSize);
                m_capPending = false;
                m_capFailureShown = false;
            } catch (const AutomationError& e) {
                // This flag is separate from m_fileFailureShown because a successful write below
                // resets that one; with it alone, a cut that keeps failing would bring a new box
                // for every line.
                if (!m_capFailureShown)
                    reportFileFailure(e.description(), e.number());
                m_capFailureShown = true;
            }
        }
        // Lines lost since the last one written are noted first, in the same write.
        note = lostLinesNote();
        QStringList lines;
        QList<LogEntry*> written;
        if (note) {
            lines.append(note->text());
            written.append(note.get());
        }
        lines.append(entry.text());
        written.append(&entry);
        placeLines(LogFile::appendLines(m_logFilePath, lines), lines, written);
        ++m_writeCount;
        m_fileFailureShown = false;
        // Cleared only once the append has succeeded. After three lost lines, the next good write
        // holds the note about 3 lines and then the new entry; if that write fails too, the count
        // becomes 4 and the first failure's time and text stay.
        m_lostLines = {};
    } catch (const AutomationError& e) {
        // The note was not written either, so it must not be raised; its lines remain counted for
        // the next attempt.
        note.reset();
        countLineLost(e.description(), e.number());
        reportFileFailure(e.description(), e.number());
    }
    if (note)
        raiseNewEntry(note);
}

// Works out each line's byte range from the end offset of the append and stores it in the entries.
// A run is a stretch of lines this object wrote one after another to the same file. Entries must
// match lines one for one and must not be empty, because the last place is read at the end.
void Error::placeLines(const AppendedLines& appended, const QStringList& lines, const QList<LogEntry*>& entries)
{
    // The lines lie one after another just before the end, each with its CR LF.
    QList<qint64> starts(lines.size());
    qint64 at = appended.end;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        // Offsets count UTF-8 bytes, not characters. With an end of 100 and lines of 10 and 20
        // bytes, the second starts at 78 and the first at 66.
        at -= lines.at(i).toUtf8().size() + 2;
        starts[i] = at;
    }
    // Another file than the last one written (not another name of it), or one that no longer ends
    // where the last line did, begins a run.
    const bool sameFile = appended.file.isKnown() && appended.file == m_run.file;
    // After the loop, at is the start of the first new line. If it differs from the previous end,
    // something else changed the file in between. The first run gets number 1, as 0 means none
    // yet.
    if (m_run.number == 0 || !sameFile || at != m_run.end) {
        m_run = { m_run.number + 1, m_logFilePath, appended.file, at, appended.end };
        m_runEnds.emplace_back();
        if (qsizetype(m_runEnds.size()) > keptRuns)
            m_runEnds.pop_front();
    }
    m_run.end = appended.end;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // A line's range includes its CR LF: it ends where the next line starts, or at the end of
        // the append.
        const qint64 lineEnd = i + 1 < starts.size() ? starts.at(i + 1) : appended.end;
        m_lastPlace = LogPlace { m_run.path, m_run.number, m_run.start, starts.at(i), lineEnd, m_run.file };
        entries.at(i)->setLogPlace(*m_lastPlace);
    }
    // Fills the slot added for a new run, or moves the current run's recorded end forward to its
    // latest line.
    m_runEnds.back() = *m_lastPlace;
}

// Returns the last known place of each kept run in the requested range, limited to the runs still
// held. With runs 4 to 7 kept, asking for 1 to 5 gives runs 4 and 5, from indexes 0 and 1. A range
// outside them, or a reversed one, gives an empty list.
QVariant Error::LogRuns(qint32 plngFirst, qint32 plngLast)
{
    QVariantList places;
    if (m_runEnds.empty())
        return places;
    // The runs kept are numbered one after another.
    const qint32 oldest = m_runEnds.front().run;
    const qint32 last = std::min(plngLast, m_runEnds.back().run);
    for (qint32 run = std::max(plngFirst, oldest); run <= last; ++run)
        places.append(m_runEnds.at(size_t(run - oldest)).toVariant());
    return places;
}

void Error::countLineLost(const QString& description, qint32 number)
{
    // The time, text and number of the first loss are kept for the whole outage; later losses only
    // raise the count.
    if (m_lostLines.count == 0)
        m_lostLines = { 0, LogEntry::now(), description, number };
    ++m_lostLines.count;
}

std::shared_ptr<LogEntry> Error::lostLinesNote() const
{
    if (m_lostLines.count == 0)
        return {};
    auto note = std::make_shared<LogEntry>();
    note->setDateTime(LogEntry::now());
    note->setComponant(ownComponent);
    note->setModule(ownModule);
    note->setRoutine(fileRoutine);
    // An entry's number has 16 bits, so one outside 1 to 32767 is replaced by the general
    // automation failure.
    const bool fits = m_lostLines.number > 0 && m_lostLines.number <= std::numeric_limits<qint16>::max();
    note->setNumber(fits ? qint16(m_lostLines.number) : qint16(AutomationError::AutomationFailure));
    const QString lost = m_lostLines.count == 1 ? QStringLiteral("1 line was")
                                                : QStringLiteral("%1 lines were").arg(m_lostLines.count);
    note->setDescription(lost % u" not written from " % LogEntry::stamp(m_lostLines.since) % u" on: "
        % m_lostLines.description);
    return note;
}

void Error::reportFileFailure(const QString& description, qint32 number)
{
    qCWarning(lcErrorLog).noquote() << "cannot write" << m_logFilePath << ":" << description << number;
    // Negative numbers are traced without a box.
    if (number < 0 || m_fileFailureShown)
        return;
    // One box per outage of the file, shown once the failing call has returned: a box in this
    // server must not hold up the calls of every client while it waits for the user.
    m_fileFailureShown = true;
    const QString text
        = QStringLiteral("Log Error - ErrorLog Error LogToFile ") % description % u' ' % QString::number(number);
    // The text is captured by value because the lambda runs from the event loop, after this call
    // has ended.
    QTimer::singleShot(0, QCoreApplication::instance(), [text] { MessageBox::show(text, MessageBox::Buttons::Ok); });
}

// Turns a caught exception into a log entry. Log keeps entries of this component out of the file
// and does not throw, so this can be called from a catch block without starting another file
// failure. Numbers of 0 or less are dropped.
void Error::logOwnFailure(const QString& routine, const std::exception& failure)
{
    const auto* automation = dynamic_cast<const AutomationError*>(&failure);
    const qint32 number = automation ? automation->number() : qint32(AutomationError::AutomationFailure);
    const QString description = automation ? automation->description() : QString::fromLocal8Bit(failure.what());
    if (number <= 0)
        return;
    // A number such as 40000 does not fit the entry, so it is appended to the description as "
    // (40000)" and the general failure number takes its place.
    const bool fits = number <= std::numeric_limits<qint16>::max();
    Log(ownComponent, ownModule, routine, fits ? description : description % u" (" % QString::number(number) % u')',
        fits ? qint16(number) : qint16(AutomationError::AutomationFailure));
}

QVariant Error::Initialize(const QString& pstrModule, const QString& pstrOwnerComponant)
{
    try {
        if (pstrModule.isEmpty())
            throw AutomationError::invalidCall();
        // The lookup ignores letter case, so differently cased spellings share one count under the
        // first spelling registered. Owner names, in contrast, are case-sensitive.
        std::shared_ptr<ClassCount> classCount = m_classCounts->find(pstrModule);
        if (!classCount) {
            classCount = std::make_shared<ClassCount>();
            classCount->setName(pstrModule);
            classCount->setCount(1);
            if (!pstrOwnerComponant.isEmpty())
                classCount->AddOwner(pstrOwnerComponant);
            m_classCounts->add(classCount);
        } else {
            // Comes before AddOwner so that an overflow of the total leaves the owner tallies
            // unchanged.
            classCount->increment();
            if (!pstrOwnerComponant.isEmpty())
                classCount->AddOwner(pstrOwnerComponant);
        }
    } catch (const std::exception& e) {
        logOwnFailure(QStringLiteral("Initialize"), e);
    }
    return {};
}

QVariant Error::Terminate(const QVariant& pstrModule, const QString& pstrOwnerComponant)
{
    try {
        const Converted<QString> name = VariantConversion::toText(pstrModule);
        if (!name.ok())
            throw AutomationError(name.errorNumber(), name.errorText());
        // A class that was never registered, or whose count has already run out, is ignored
        // without an error.
        const std::shared_ptr<ClassCount> classCount = m_classCounts->find(name.value);
        if (!classCount)
            return {};
        classCount->setCount(qint16(classCount->count() - 1));
        if (!pstrOwnerComponant.isEmpty())
            classCount->RemoveOwner(pstrOwnerComponant);
        // Removing a class that has reached 0 keeps it out of the leak report; a later Initialize
        // starts it again at 1.
        if (classCount->count() <= 0)
            m_classCounts->remove(classCount->name());
    } catch (const std::exception& e) {
        logOwnFailure(QStringLiteral("Terminate"), e);
    }
    return {};
}

// Builds the path of a file in the data folder, creating the folder if needed. Failure gives an
// empty string, which in the constructor turns file logging off while viewers still receive
// entries.
QString Error::GetLogLocation(const QString& pstrFileName)
{
    try {
        const QString localData = AppFolders::localAppData();
        if (localData.isEmpty()) {
            Log(ownComponent, ownModule, QStringLiteral("GetLogLocation"),
                QStringLiteral("Unable to access local data folder"), 0);
            return {};
        }
        const QString folder = AppFolders::dataFolder();
        // mkdir creates just the last level, so a missing parent folder also ends in this error.
        if (!QFileInfo::exists(folder) && !QDir().mkdir(folder))
            throw AutomationError(76, QStringLiteral("Path not found"));
        return folder % u'/' % pstrFileName;
    } catch (const std::exception& e) {
        logOwnFailure(QStringLiteral("GetLogLocation"), e);
    }
    return {};
}

} // namespace qv
