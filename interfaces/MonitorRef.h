#pragma once

#include "interfaces/AutomationRef.h"
#include "interfaces/EngineTypes.h"

#include <QList>

namespace qv {

class AgentRef;

// A typed reference to the engine's processing monitor. Its events arrive through MonitorEvents.
// CurrentFolder reads as the folder's path and an item in CurrentItem as its subject. The engine's
// runs write its flags and current objects; a client reads them and sets the logging level
// through Stowlet.Logging.
class MonitorRef : public AutomationRef
{
public:
    using AutomationRef::AutomationRef;

    // What a progress log's line shows for an event.
    struct Details
    {
        // The current agent's name, the folder's path, the item, the store or the file, as the
        // event concerns them; Empty for an event that names nothing.
        QVariant Name;
        // The forecast counters for an event that starts something, else the progress counters.
        QList<Counter> Counters;
    };

    bool Processing() const;
    bool Running() const;
    bool Aborted() const;
    bool Filing() const;
    bool Importing() const;
    bool Purging() const;
    bool BackingUp() const;
    QString Logging() const;
    AgentRef CurrentAgent() const;
    QString CurrentFolder() const;
    QVariant CurrentItem() const;
    QString CurrentStore() const;
    QString CurrentFile() const;
    QString CurrentError() const;
    // The counters of each set in their order, read in one call.
    QList<Counter> ProgressCounters() const;
    QList<Counter> ForecastCounters() const;
    // One counter's value, 0 when it does not exist.
    qint32 ProgressCounterRead(const QString& name) const;
    qint32 ForecastCounterRead(const QString& name) const;
    bool ProgressCounterExists(const QString& name) const;
    bool ForecastCounterExists(const QString& name) const;
    // The event's name and counters in one call, as the monitor has them while it raises the event.
    Details EventDetails(osProcessingEvents event) const;
    // The details a ProcessingStatus event carries after its number: its name and its counters.
    static Details detailsOf(const QVariant& name, const QVariant& counters);

private:
    QList<Counter> counters(const char* property) const;
    static QList<Counter> countersOf(const QVariantList& records);
};

} // namespace qv
