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

private:
    QList<Counter> counters(const char* property) const;
};

} // namespace qv
