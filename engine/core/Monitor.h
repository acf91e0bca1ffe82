#pragma once

#include "platform/automation/AutomationObject.h"
#include "engine/core/CounterCollection.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorLogClient.h"

#include <QSet>
#include <QString>

#include <memory>

namespace qv::outlook {
class Folder;
class Item;
} // namespace qv::outlook

namespace qv {

// The engine's processing monitor: the run code reports its flags, current objects and counters
// here, and the monitor turns them into two events. ProcessingStatus(osProcessingEvents) carries
// progress for a client's log, filtered by the logging level ("Off" drops the start and complete
// events of processing and of the passes and osProcessingStopped, only "Verbose" raises the item
// events, any other text acts as "On"). Status(osStatusEvents) drives the engine: the root's state
// machine and every agent's abort flag listen to it. Flags and values are stored before their
// event is raised; a completing object is still current while its event is raised.
//
// Both events are streamed to listeners in other processes: a run does not wait for a client's
// answer (only for room when too many are on their way to it). So a ProcessingStatus event carries
// what a log line shows of it, as it was when the event was raised: the name and the counters of
// EventDetails follow the event's number.
//
// The mail client's objects live in the engine process only: across the bus CurrentFolder reads
// as the folder's path and an Outlook item in CurrentItem as its subject.
class Monitor : public AutomationObject
{
    Q_OBJECT
    // The members that change what the object serves (MemberDispatcher::changes); every other
    // member only reads, and a busy store file fails its answer for its caller.
    Q_CLASSINFO("Changes", "Abort Shutdown ConfirmAbort AttentionFileMoreRecent AttentionDuplicate AttentionInconsistantFileItems AttentionContactOutOfDate ProgressCounterSet ProgressCounterClear ProgressCountersReset ProgressCounterIncrement ForecastCounterSet ForecastCounterClear ForecastCountersReset ForecastCounterIncrement")
    Q_CLASSINFO("Event ProcessingStatus", "penmEvent pvarName pvarCounters")
    Q_CLASSINFO("Event Status", "penmEvent")
    // Both only inform a listener in another process, and their answers are never read: they go on
    // their way without a wait, and a client that falls too far behind is dropped, so a slow or
    // stalled client never holds a run or a stop.
    Q_CLASSINFO("StreamedEvents", "ProcessingStatus Status")
    Q_PROPERTY(QString Logging READ logging WRITE setLogging)
    Q_PROPERTY(bool Running READ running WRITE setRunning)
    Q_PROPERTY(bool Aborted READ aborted)
    Q_PROPERTY(bool Processing READ processing WRITE setProcessing)
    Q_PROPERTY(bool Filing READ filing WRITE setFiling)
    Q_PROPERTY(bool BackingUp READ backingUp WRITE setBackingUp)
    Q_PROPERTY(bool Purging READ purging WRITE setPurging)
    Q_PROPERTY(bool Importing READ importing WRITE setImporting)
    Q_PROPERTY(qv::ObjectHandle CurrentAgent READ currentAgent WRITE setCurrentAgent)
    Q_PROPERTY(QString CurrentFile READ currentFile WRITE setCurrentFile)
    Q_PROPERTY(QString CurrentError READ currentError WRITE setCurrentError)
    Q_PROPERTY(QVariant CurrentFolder READ currentFolderValue WRITE setCurrentFolderValue)
    Q_PROPERTY(QVariant CurrentItem READ currentItemValue WRITE setCurrentItemValue)
    Q_PROPERTY(QString CurrentStore READ currentStore WRITE setCurrentStore)
    Q_PROPERTY(QString StatusEventMode READ statusEventMode WRITE setStatusEventMode)
    Q_PROPERTY(qv::ObjectHandle ProgressCounters READ progressCountersHandle)
    Q_PROPERTY(qv::ObjectHandle ForecastCounters READ forecastCountersHandle)
public:
    Monitor();
    ~Monitor() override;

    QString logging() const { return m_logging; }
    void setLogging(const QString& level) { m_logging = level; }
    bool running() const { return m_running; }
    void setRunning(bool value);
    bool aborted() const { return m_aborted; }
    bool shutdownRequested() const { return m_shutdownRequested; }

    Q_INVOKABLE void Abort();
    Q_INVOKABLE void Shutdown();
    Q_INVOKABLE void ConfirmAbort();

    bool processing() const { return m_processing; }
    void setProcessing(bool value);
    // The store files that a run gave up after waiting its whole bound for another program's lock:
    // the runs of one tick (every agent's) share them and wait for none of them again; a run outside
    // a tick has its own.
    using GivenUpFiles = std::shared_ptr<QSet<QString>>;
    GivenUpFiles givenUpFiles();
    bool filing() const { return m_filing; }
    void setFiling(bool value);
    bool backingUp() const { return m_backingUp; }
    void setBackingUp(bool value);
    bool purging() const { return m_purging; }
    void setPurging(bool value);
    bool importing() const { return m_importing; }
    void setImporting(bool value);

    ObjectHandle currentAgent() const { return m_currentAgent; }
    void setCurrentAgent(const ObjectHandle& agent);
    QString currentFile() const { return m_currentFile; }
    void setCurrentFile(const QString& file);
    QString currentError() const { return m_currentError; }
    void setCurrentError(const QString& error);
    std::shared_ptr<outlook::Folder> currentFolder() const { return m_currentFolder; }
    void setCurrentFolder(const std::shared_ptr<outlook::Folder>& folder);
    // An Outlook item (OutlookItemVariant), any automation object, or Nothing.
    QVariant currentItem() const { return m_currentItem; }
    void setCurrentItem(const QVariant& item);
    void setCurrentItem(const std::shared_ptr<outlook::Item>& item);
    QString currentStore() const { return m_currentStore; }
    void setCurrentStore(const QString& store);
    QString statusEventMode() const { return QString(); }
    void setStatusEventMode(const QString&) { }

    Q_INVOKABLE void AttentionFileMoreRecent() { }
    Q_INVOKABLE void AttentionDuplicate() { }
    Q_INVOKABLE void AttentionInconsistantFileItems() { }
    Q_INVOKABLE void AttentionContactOutOfDate() { }

    // The two counter sets. Every argument is a name or a whole number as a variant.
    Q_INVOKABLE void ProgressCounterSet(const QVariant& pstrName, const QVariant& plngValue);
    Q_INVOKABLE void ProgressCounterClear(const QVariant& pstrName);
    Q_INVOKABLE void ProgressCountersReset();
    Q_INVOKABLE void ProgressCounterIncrement(const QVariant& pstrName);
    Q_INVOKABLE qint32 ForecastCounterExists(const QVariant& pstrName);
    Q_INVOKABLE qint32 ProgressCounterExists(const QVariant& pstrName);
    Q_INVOKABLE qint32 ProgressCounterRead(const QVariant& pstrName);
    Q_INVOKABLE void ForecastCounterSet(const QVariant& pstrName, const QVariant& plngValue);
    Q_INVOKABLE void ForecastCounterClear(const QVariant& pstrName);
    Q_INVOKABLE void ForecastCountersReset();
    Q_INVOKABLE void ForecastCounterIncrement(const QVariant& pstrName);
    Q_INVOKABLE qint32 ForecastCounterRead(const QVariant& pstrName);

    // What a line of a client's progress log shows for a ProcessingStatus event, read in one call
    // while the event is raised: { name, counters }. The name is the current agent's name for an
    // agent event, the folder's path, the item (as CurrentItem reads), the store or the file for
    // theirs, the item for osProcessingError, and Empty for the others; the counters are the
    // forecast set for an event that starts something and the progress set for the others, as
    // Counter records in the set's order.
    Q_INVOKABLE QVariantList EventDetails(qint32 penmEvent);

    // The live collections (a reset replaces them).
    std::shared_ptr<CounterCollection> progressCounters() const { return m_progress; }
    std::shared_ptr<CounterCollection> forecastCounters() const { return m_forecast; }

private:
    enum class Set { Progress, Forecast };

    QVariant currentFolderValue() const;
    void setCurrentFolderValue(const QVariant& folder);
    QVariant currentItemValue() const;
    void setCurrentItemValue(const QVariant& item) { setCurrentItem(item); }
    ObjectHandle progressCountersHandle() const { return m_progress->handle(); }
    ObjectHandle forecastCountersHandle() const { return m_forecast->handle(); }

    QVariant eventName(osProcessingEvents event) const;

    void counterSet(Set set, const char* routine, const QVariant& name, const QVariant& value);
    void counterClear(Set set, const char* routine, const QVariant& name);
    void countersReset(Set set, const char* routine);
    void counterIncrement(Set set, const char* routine, const QVariant& name);
    qint32 counterExists(Set set, const char* routine, const QVariant& name);
    qint32 counterRead(Set set, const char* routine, const QVariant& name);
    std::shared_ptr<CounterCollection>& counters(Set set) { return set == Set::Progress ? m_progress : m_forecast; }

    // Raises a progress event; passes with start and complete events only if the level allows.
    void raiseProgress(osProcessingEvents event);
    void raiseStatus(osStatusEvents event);
    bool levelAllows() const { return m_logging != QLatin1String("Off"); }
    bool verbose() const { return m_logging == QLatin1String("Verbose"); }
    void setPassFlag(bool& flag, bool value, osProcessingEvents started, osProcessingEvents complete);

    ClassRegistration m_registration { QStringLiteral("Monitor"), QStringLiteral("Stowlet") };
    QString m_logging;
    bool m_running = false;
    bool m_processing = false;
    bool m_filing = false;
    bool m_purging = false;
    bool m_backingUp = false;
    bool m_importing = false;
    bool m_aborted = false;
    bool m_shutdownRequested = false;
    GivenUpFiles m_givenUpInTick;
    ObjectHandle m_currentAgent;
    std::shared_ptr<outlook::Folder> m_currentFolder;
    QVariant m_currentItem;
    QString m_currentFile;
    QString m_currentError;
    QString m_currentStore;
    qint32 m_errorsSeen = 0;
    std::shared_ptr<CounterCollection> m_progress;
    std::shared_ptr<CounterCollection> m_forecast;
};

} // namespace qv
