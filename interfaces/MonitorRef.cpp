/*
 * Reads the monitor's state through the helpers of AutomationRef: flags, texts and objects by
 * property name, single counters and event details by method call. Both counter sets take the same
 * path, from collection to raw records to typed counters. The details of an event are built by one
 * routine, whether they were asked for here or came with the event.
 */
#include "interfaces/MonitorRef.h"

#include "interfaces/AgentRef.h"

namespace qv {

bool MonitorRef::Processing() const
{
    return flag("Processing");
}

bool MonitorRef::Running() const
{
    return flag("Running");
}

bool MonitorRef::Aborted() const
{
    return flag("Aborted");
}

bool MonitorRef::Filing() const
{
    return flag("Filing");
}

bool MonitorRef::Importing() const
{
    return flag("Importing");
}

bool MonitorRef::Purging() const
{
    return flag("Purging");
}

bool MonitorRef::BackingUp() const
{
    return flag("BackingUp");
}

QString MonitorRef::Logging() const
{
    return text("Logging");
}

AgentRef MonitorRef::CurrentAgent() const
{
    return AgentRef(object("CurrentAgent"));
}

QString MonitorRef::CurrentFolder() const
{
    return text("CurrentFolder");
}

QVariant MonitorRef::CurrentItem() const
{
    return read("CurrentItem");
}

QString MonitorRef::CurrentStore() const
{
    return text("CurrentStore");
}

QString MonitorRef::CurrentFile() const
{
    return text("CurrentFile");
}

QString MonitorRef::CurrentError() const
{
    return text("CurrentError");
}

QList<Counter> MonitorRef::ProgressCounters() const
{
    return counters("ProgressCounters");
}

QList<Counter> MonitorRef::ForecastCounters() const
{
    return counters("ForecastCounters");
}

// A counter standing at 0 reads the same as a missing one; ProgressCounterExists tells them apart.
qint32 MonitorRef::ProgressCounterRead(const QString& name) const
{
    return call("ProgressCounterRead", { name }).toInt();
}

qint32 MonitorRef::ForecastCounterRead(const QString& name) const
{
    return call("ForecastCounterRead", { name }).toInt();
}

bool MonitorRef::ProgressCounterExists(const QString& name) const
{
    // The answer is taken as a number, so -1 and 1 both mean that the counter exists.
    return call("ProgressCounterExists", { name }).toInt() != 0;
}

bool MonitorRef::ForecastCounterExists(const QString& name) const
{
    return call("ForecastCounterExists", { name }).toInt() != 0;
}

MonitorRef::Details MonitorRef::EventDetails(osProcessingEvents event) const
{
    const QVariantList details = call("EventDetails", { qint32(event) }).toList();
    // An answer that is no list, or is too short, gives an Empty name and no counters instead of
    // an access out of range.
    return detailsOf(details.value(0), details.value(1));
}

MonitorRef::Details MonitorRef::detailsOf(const QVariant& name, const QVariant& counters)
{
    return { name, countersOf(counters.toList()) };
}

QList<Counter> MonitorRef::counters(const char* property) const
{
    const ObjectHandle collection = object(property);
    // Without a collection the caller gets an empty list, the same as for a collection without
    // counters.
    if (collection.isNull())
        return {};
    return countersOf(collection.call(QStringLiteral("Items")).toList());
}

QList<Counter> MonitorRef::countersOf(const QVariantList& records)
{
    QList<Counter> out;
    for (const QVariant& value : records) {
        Counter counter;
        // A record that cannot be read as a counter is left out and the rest keep their order:
        // three records with a bad second one give two counters.
        if (Counter::fromVariant(value, counter))
            out.append(counter);
    }
    return out;
}

} // namespace qv
