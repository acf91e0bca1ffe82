#pragma once

#include "interfaces/EngineTypes.h"
#include "platform/automation/ObjectHandle.h"

#include <QList>

namespace qv {

// A typed reference to the engine's processing monitor. Events arrive through an EventConnection
// on handle(): ProcessingStatus(osProcessingEvents) and Status(osStatusEvents). CurrentFolder
// reads as the folder's path and an item in CurrentItem as its subject.
class MonitorRef
{
public:
    MonitorRef() = default;
    explicit MonitorRef(ObjectHandle handle)
        : m_handle(std::move(handle))
    {
    }

    bool isNull() const { return m_handle.isNull(); }
    const ObjectHandle& handle() const { return m_handle; }

    bool Processing() const;
    bool Running() const;
    bool Aborted() const;
    QString Logging() const;
    ObjectHandle CurrentAgent() const;
    QString CurrentFolder() const;
    QVariant CurrentItem() const;
    QString CurrentStore() const;
    // The counters of each set in their order, read in one call.
    QList<Counter> ProgressCounters() const;
    QList<Counter> ForecastCounters() const;

private:
    QList<Counter> counters(const QString& property) const;

    ObjectHandle m_handle;
};

} // namespace qv
