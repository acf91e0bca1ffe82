/*
 * Holds the state of a run and announces its changes as ProcessingStatus and Status events. The
 * setters of the current agent, folder, item, file and store share one order: return when nothing
 * changed, raise the completion of the old value, store the new one, raise its start. That order
 * matters because EventDetails reads the stored state while an event is being raised. Two counter
 * sets run alongside, the forecast going out with start events and the progress with the others.
 */
#include "engine/core/Monitor.h"

#include "platform/automation/AutomationError.h"
#include "engine/core/EngineCoreLog.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/SettingVariant.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "engine/core/OutlookItemVariant.h"

namespace qv {

namespace {

    const QString s_component = QStringLiteral("Stowlet");
    const QString s_module = QStringLiteral("Monitor");
    // Must stay below the two names: statics of one file are initialised from top to bottom, and
    // the trap takes both when it is constructed.
    const ErrorTrap s_trap(s_component, s_module);

    std::shared_ptr<outlook::Item> outlookItemOf(const QVariant& value)
    {
        // Null comes back both for another type and for an empty item pointer. Callers that must
        // tell these apart ask isNothing first.
        if (value.metaType() == QMetaType::fromType<std::shared_ptr<outlook::Item>>())
            return value.value<std::shared_ptr<outlook::Item>>();
        return nullptr;
    }

    bool isNothing(const QVariant& value)
    {
        // Nothing has three forms: an invalid variant, a null handle and an empty item pointer. An
        // empty string is none of them, so asCurrentItem rejects it as a type mismatch.
        if (!value.isValid())
            return true;
        if (value.metaType() == QMetaType::fromType<ObjectHandle>())
            return value.value<ObjectHandle>().isNull();
        if (value.metaType() == QMetaType::fromType<std::shared_ptr<outlook::Item>>())
            return !value.value<std::shared_ptr<outlook::Item>>();
        return false;
    }

    bool sameItem(const QVariant& a, const QVariant& b)
    {
        if (isNothing(a) || isNothing(b))
            return isNothing(a) && isNothing(b);
        const auto itemA = outlookItemOf(a);
        const auto itemB = outlookItemOf(b);
        // Items are equal only as the same object, so two objects for one stored item count as a
        // change. An item set against an automation object also ends here, as unequal, because one
        // of the pointers is null.
        if (itemA || itemB)
            return itemA == itemB;
        if (a.metaType() == QMetaType::fromType<ObjectHandle>() && b.metaType() == QMetaType::fromType<ObjectHandle>())
            return a.value<ObjectHandle>().isSameObject(b.value<ObjectHandle>());
        return false;
    }

    // An item or object as a current item: an Outlook item, an automation object, or Nothing.
    QVariant asCurrentItem(const QVariant& value)
    {
        if (isNothing(value))
            return QVariant();
        if (outlookItemOf(value) || value.metaType() == QMetaType::fromType<ObjectHandle>())
            return value;
        throw AutomationError::typeMismatch();
    }

    bool sameFolder(const std::shared_ptr<outlook::Folder>& a, const std::shared_ptr<outlook::Folder>& b)
    {
        if (a == b)
            return true;
        if (!a || !b)
            return false;
        // Two objects can stand for one folder, so the entry IDs decide. When an ID can't be read
        // the folders count as different, and setCurrentFolder then announces a change instead of
        // failing.
        try {
            return a->entryID() == b->entryID();
        } catch (const std::exception&) {
            return false;
        }
    }

    // A start shows what is foreseen, anything else what has been done.
    bool startsSomething(osProcessingEvents event)
    {
        using E = osProcessingEvents;
        switch (event) {
        case E::osProcessingStarted:
        case E::osAgentStarted:
        case E::osFilingStarted:
        case E::osFolderStarted:
        case E::osItemStarted:
        case E::osImportingStarted:
        case E::osBackupStarted:
        case E::osPurgingStarted:
        case E::osStoreStarted:
        case E::osFileStarted:
            return true;
        default:
            return false;
        }
    }

} // namespace

// Both sets exist from the start, because setProcessing and the counter methods dereference them
// without a test.
Monitor::Monitor()
    : m_progress(std::make_shared<CounterCollection>())
    , m_forecast(std::make_shared<CounterCollection>())
{
}

Monitor::~Monitor() = default;

// With a listener attached the event number is followed by the name and the counters from
// EventDetails. Without one only the number is passed, which saves building the details.
void Monitor::raiseProgress(osProcessingEvents event)
{
    QVariantList args { QVariant::fromValue(qint32(event)) };
    // What a line shows of the event, as it is now: a listener handles it after the run moved on.
    if (sinkCount() > 0)
        args += EventDetails(qint32(event));
    raise(QStringLiteral("ProcessingStatus"), args);
}

void Monitor::raiseStatus(osStatusEvents event)
{
    QVariantList args { QVariant::fromValue(qint32(event)) };
    raise(QStringLiteral("Status"), args);
}

void Monitor::setRunning(bool value)
{
    // There is no test for a change here, so setting the same value twice raises the same status
    // twice.
    s_trap.run("Running", [&] {
        m_running = value;
        raiseStatus(value ? osStatusEvents::osStowletStart : osStatusEvents::osStowletStop);
    });
}

void Monitor::Abort()
{
    // Only asks: the pass flags and current objects stay as they are until ConfirmAbort clears
    // them.
    s_trap.run("Abort", [&] { raiseStatus(osStatusEvents::osAbortRequested); });
}

void Monitor::Shutdown()
{
    s_trap.run("Shutdown", [&] {
        // Set before the request goes out, so that a ConfirmAbort made in answer to it reports
        // osShutdownNow and not osAbortConfirmed.
        m_shutdownRequested = true;
        raiseStatus(osStatusEvents::osAbortRequested);
    });
}

void Monitor::ConfirmAbort()
{
    s_trap.run("ConfirmAbort", [&] {
        // Cleared without completion events: the run did not complete.
        m_currentAgent = ObjectHandle();
        m_currentFolder.reset();
        m_currentItem = QVariant();
        // With the flags already false, a later setProcessing(false) or setFiling(false) finds no
        // change and returns, so no completion event follows an abort. The given-up set can stay,
        // since givenUpFiles ignores it while m_processing is false and the next
        // setProcessing(true) drops it.
        m_filing = m_purging = m_importing = m_processing = false;
        m_aborted = true;
        // The level governs only the progress event; the status below is raised whatever the
        // level.
        if (levelAllows())
            raiseProgress(osProcessingEvents::osProcessingStopped);
        raiseStatus(m_shutdownRequested ? osStatusEvents::osShutdownNow : osStatusEvents::osAbortConfirmed);
    });
}

Monitor::GivenUpFiles Monitor::givenUpFiles()
{
    // Outside a run each call gets an empty set of its own, so nothing is remembered from one
    // caller to the next. During a run the callers share one set, made at the first call.
    if (!m_processing)
        return std::make_shared<QSet<QString>>();
    if (!m_givenUpInTick)
        m_givenUpInTick = std::make_shared<QSet<QString>>();
    return m_givenUpInTick;
}

void Monitor::setProcessing(bool value)
{
    s_trap.run("Processing", [&] {
        // A repeated true must not get past this line, or it would zero the counters in the middle
        // of a run.
        if (value == m_processing)
            return;
        m_processing = value;
        // Dropped at both the start and the end of a run. A caller that still holds the shared
        // pointer keeps the old set alive, but it is no longer handed out.
        m_givenUpInTick.reset();
        if (value) {
            m_aborted = false;
            // Both sets are renewed before the start events, since osProcessingStarted carries the
            // forecast counters and would otherwise show those of the run before.
            m_progress = m_progress->zeroedCopy();
            m_forecast = m_forecast->zeroedCopy();
            raiseStatus(osStatusEvents::osActivityStarted);
            if (levelAllows())
                raiseProgress(osProcessingEvents::osProcessingStarted);
        } else {
            raiseStatus(osStatusEvents::osActivityComplete);
            if (levelAllows())
                raiseProgress(osProcessingEvents::osProcessingComplete);
        }
    });
}

void Monitor::setPassFlag(bool& flag, bool value, osProcessingEvents started, osProcessingEvents complete)
{
    if (flag == value)
        return;
    // Stored even when the level holds the event back, so the flag stays right for the next
    // comparison.
    flag = value;
    if (levelAllows())
        raiseProgress(value ? started : complete);
}

void Monitor::setFiling(bool value)
{
    s_trap.run("Filing", [&] {
        setPassFlag(m_filing, value, osProcessingEvents::osFilingStarted, osProcessingEvents::osFilingComplete);
    });
}

void Monitor::setBackingUp(bool value)
{
    s_trap.run("BackingUp", [&] {
        setPassFlag(m_backingUp, value, osProcessingEvents::osBackupStarted, osProcessingEvents::osBackupComplete);
    });
}

void Monitor::setPurging(bool value)
{
    s_trap.run("Purging", [&] {
        setPassFlag(m_purging, value, osProcessingEvents::osPurgingStarted, osProcessingEvents::osPurgingComplete);
    });
}

void Monitor::setImporting(bool value)
{
    s_trap.run("Importing", [&] {
        setPassFlag(
            m_importing, value, osProcessingEvents::osImportingStarted, osProcessingEvents::osImportingComplete);
    });
}

void Monitor::setCurrentAgent(const ObjectHandle& agent)
{
    s_trap.run("CurrentAgent", [&] {
        // Two null handles are tested for separately, so that clearing an agent already cleared
        // raises nothing.
        if (agent.isSameObject(m_currentAgent) || (agent.isNull() && m_currentAgent.isNull()))
            return;
        // Raised while the old agent is still stored, because eventName asks m_currentAgent for
        // its Name. Moving the assignment up would report the new agent as complete.
        if (!m_currentAgent.isNull())
            raiseProgress(osProcessingEvents::osAgentComplete);
        m_currentAgent = agent;
        if (!agent.isNull())
            raiseProgress(osProcessingEvents::osAgentStarted);
    });
}

void Monitor::setCurrentFolder(const std::shared_ptr<outlook::Folder>& folder)
{
    s_trap.run("CurrentFolder", [&] {
        // A second object for the folder already current changes nothing, and the object held
        // first is kept.
        if (sameFolder(folder, m_currentFolder))
            return;
        if (m_currentFolder)
            raiseProgress(osProcessingEvents::osFolderComplete);
        m_currentFolder = folder;
        if (folder)
            raiseProgress(osProcessingEvents::osFolderStarted);
    });
}

QVariant Monitor::currentFolderValue() const
{
    // The path is read anew from the folder at each call; with no folder the answer is an invalid
    // variant.
    return s_trap.value("CurrentFolder", QVariant(),
        [&] { return m_currentFolder ? QVariant(m_currentFolder->folderPath()) : QVariant(); });
}

void Monitor::setCurrentFolderValue(const QVariant& folder)
{
    // Has to come before the isNothing test, which doesn't know folder pointers: an empty one
    // clears the folder here, but would be logged as a type mismatch below.
    if (folder.metaType() == QMetaType::fromType<std::shared_ptr<outlook::Folder>>()) {
        setCurrentFolder(folder.value<std::shared_ptr<outlook::Folder>>());
    } else if (isNothing(folder)) {
        setCurrentFolder(std::shared_ptr<outlook::Folder>());
    } else {
        // Logged directly, as this branch runs outside a trap; the current folder stays as it was.
        ErrorLogClient::log(s_component, s_module, QStringLiteral("CurrentFolder"), QStringLiteral("Type mismatch"),
            AutomationError::TypeMismatch);
    }
}

void Monitor::setCurrentItem(const std::shared_ptr<outlook::Item>& item)
{
    setCurrentItem(item ? OutlookItemVariant::wrap(item) : QVariant());
}

void Monitor::setCurrentItem(const QVariant& item)
{
    s_trap.run("CurrentItem", [&] {
        // Converted first, so that a value of the wrong type throws before the error count or the
        // current item is touched.
        const QVariant next = asCurrentItem(item);
        // An error counted while an item was current is reported once, against that item.
        const qint32 errors = m_progress->read(QStringLiteral("Errors"));
        // With item A current and Errors gone from 0 to 2, the next call raises one
        // osProcessingError for A and remembers 2. The call after that finds 2 again and raises
        // nothing. A count back at 0, as after a reset, starts the comparison afresh.
        if (errors == 0) {
            m_errorsSeen = 0;
        } else if (m_errorsSeen < errors) {
            // Advanced even with no item current, so that errors counted between items aren't
            // blamed on the next one.
            m_errorsSeen = errors;
            if (!isNothing(m_currentItem))
                raiseProgress(osProcessingEvents::osProcessingError);
        }
        // Comes after the error check, so setting the same item again still reports new errors
        // against it.
        if (sameItem(next, m_currentItem))
            return;
        if (!isNothing(m_currentItem) && verbose())
            raiseProgress(osProcessingEvents::osItemComplete);
        m_currentItem = next;
        if (!isNothing(next) && verbose())
            raiseProgress(osProcessingEvents::osItemStarted);
    });
}

QVariant Monitor::currentItemValue() const
{
    return s_trap.value("CurrentItem", QVariant(), [&] {
        const auto item = outlookItemOf(m_currentItem);
        // An Outlook item is shown by its subject; an automation object is returned as it is, and
        // no item as an invalid variant.
        return item ? QVariant(item->subject()) : m_currentItem;
    });
}

void Monitor::setCurrentFile(const QString& file)
{
    s_trap.run("CurrentFile", [&] {
        if (file == m_currentFile)
            return;
        // An empty text means no file. Going from "a" to "b" raises osFileComplete with the name
        // "a", then osFileStarted with "b"; going from "a" to empty raises only the first.
        if (!m_currentFile.isEmpty())
            raiseProgress(osProcessingEvents::osFileComplete);
        m_currentFile = file;
        if (!file.isEmpty())
            raiseProgress(osProcessingEvents::osFileStarted);
    });
}

void Monitor::setCurrentStore(const QString& store)
{
    s_trap.run("CurrentStore", [&] {
        if (store == m_currentStore)
            return;
        // The old store is still in m_currentStore here, which is where eventName takes the
        // completion's name from.
        if (!m_currentStore.isEmpty())
            raiseProgress(osProcessingEvents::osStoreComplete);
        m_currentStore = store;
        if (!store.isEmpty())
            raiseProgress(osProcessingEvents::osStoreStarted);
    });
}

void Monitor::setCurrentError(const QString& error)
{
    s_trap.run("CurrentError", [&] {
        // The same text twice in a row raises one event; set an empty text in between to have it
        // raised again.
        if (error == m_currentError)
            return;
        m_currentError = error;
        // The event's details name the current item and not this text, because eventName answers
        // osProcessingError with currentItemValue.
        if (!error.isEmpty())
            raiseProgress(osProcessingEvents::osProcessingError);
    });
}

QVariant Monitor::eventName(osProcessingEvents event) const
{
    using E = osProcessingEvents;
    // The name is whatever is current at the time of the call, so a start must be raised after its
    // value is stored and a completion before it is replaced.
    switch (event) {
    case E::osAgentStarted:
    case E::osAgentComplete:
        return m_currentAgent.isNull() ? QVariant() : m_currentAgent.get(QStringLiteral("Name"));
    case E::osFolderStarted:
    case E::osFolderComplete:
        return currentFolderValue();
    case E::osItemStarted:
    case E::osItemComplete:
    case E::osProcessingError:
        return currentItemValue();
    case E::osStoreStarted:
    case E::osStoreComplete:
        return m_currentStore;
    case E::osFileStarted:
    case E::osFileComplete:
        return m_currentFile;
    default:
        return QVariant();
    }
}

QVariantList Monitor::EventDetails(qint32 penmEvent)
{
    return s_trap.value("EventDetails", QVariantList(), [&] {
        const auto event = osProcessingEvents(penmEvent);
        // osFolderStarted thus comes with the forecast counters and osFolderComplete with the
        // progress counters. A number that neither switch lists gets an invalid name and the
        // progress counters.
        const Set set = startsSomething(event) ? Set::Forecast : Set::Progress;
        return QVariantList { eventName(event), counters(set)->Items() };
    });
}

// Counters: an empty name changes nothing; a missing name is never a failure.

void Monitor::counterSet(Set set, const char* routine, const QVariant& name, const QVariant& value)
{
    s_trap.run(routine, [&] {
        const QString key = SettingVariant::toText(name);
        if (key.isEmpty())
            return;
        // Both conversions run inside the trap, so a name or value that can't be converted is
        // reported under the routine's name.
        counters(set)->set(key, SettingVariant::toLong(value));
    });
}

void Monitor::counterClear(Set set, const char* routine, const QVariant& name)
{
    s_trap.run(routine, [&] {
        const QString key = SettingVariant::toText(name);
        if (!key.isEmpty())
            counters(set)->clear(key);
    });
}

void Monitor::countersReset(Set set, const char* routine)
{
    // Assigns through the reference that counters returns, so the member itself now points to the
    // zeroed set.
    s_trap.run(routine, [&] { counters(set) = counters(set)->zeroedCopy(); });
}

void Monitor::counterIncrement(Set set, const char* routine, const QVariant& name)
{
    s_trap.run(routine, [&] { counters(set)->increment(SettingVariant::toText(name)); });
}

qint32 Monitor::counterExists(Set set, const char* routine, const QVariant& name)
{
    // True is -1, as automation clients expect of a Boolean; the trap's fallback is 0, the same as
    // a counter that doesn't exist.
    return s_trap.value(routine, qint32(0),
        [&] { return counters(set)->exists(SettingVariant::toText(name)) ? qint32(-1) : qint32(0); });
}

qint32 Monitor::counterRead(Set set, const char* routine, const QVariant& name)
{
    // A result of 0 can be a counter at zero or the fallback after a failure.
    return s_trap.value(routine, qint32(0), [&] { return counters(set)->read(SettingVariant::toText(name)); });
}

void Monitor::ProgressCounterSet(const QVariant& pstrName, const QVariant& plngValue)
{
    counterSet(Set::Progress, "ProgressCounterSet", pstrName, plngValue);
}

void Monitor::ProgressCounterClear(const QVariant& pstrName)
{
    counterClear(Set::Progress, "ProgressCounterClear", pstrName);
}

// Zeroes this set alone, whereas the start of a run zeroes both. With Errors back at 0, the next
// setCurrentItem also forgets the errors it had seen.
void Monitor::ProgressCountersReset()
{
    countersReset(Set::Progress, "ProgressCountersReset");
}

// Counting under "Errors" raises nothing by itself; setCurrentItem notices the higher count at its
// next call.
void Monitor::ProgressCounterIncrement(const QVariant& pstrName)
{
    counterIncrement(Set::Progress, "ProgressCounterIncrement", pstrName);
}

qint32 Monitor::ForecastCounterExists(const QVariant& pstrName)
{
    return counterExists(Set::Forecast, "ForecastCounterExists", pstrName);
}

qint32 Monitor::ProgressCounterExists(const QVariant& pstrName)
{
    return counterExists(Set::Progress, "ProgressCounterExists", pstrName);
}

qint32 Monitor::ProgressCounterRead(const QVariant& pstrName)
{
    return counterRead(Set::Progress, "ProgressCounterRead", pstrName);
}

// What is set here reaches listeners with the start events, so a forecast has to be in place
// before the start it belongs to is raised.
void Monitor::ForecastCounterSet(const QVariant& pstrName, const QVariant& plngValue)
{
    counterSet(Set::Forecast, "ForecastCounterSet", pstrName, plngValue);
}

void Monitor::ForecastCounterClear(const QVariant& pstrName)
{
    counterClear(Set::Forecast, "ForecastCounterClear", pstrName);
}

// Leaves the progress counters alone, so a forecast can be renewed during a run without losing
// what was counted.
void Monitor::ForecastCountersReset()
{
    countersReset(Set::Forecast, "ForecastCountersReset");
}

void Monitor::ForecastCounterIncrement(const QVariant& pstrName)
{
    counterIncrement(Set::Forecast, "ForecastCounterIncrement", pstrName);
}

qint32 Monitor::ForecastCounterRead(const QVariant& pstrName)
{
    return counterRead(Set::Forecast, "ForecastCounterRead", pstrName);
}

} // namespace qv
