#include "interfaces/MonitorRef.h"

namespace qv {

bool MonitorRef::Processing() const
{
    return m_handle.get(QStringLiteral("Processing")).toBool();
}

bool MonitorRef::Running() const
{
    return m_handle.get(QStringLiteral("Running")).toBool();
}

bool MonitorRef::Aborted() const
{
    return m_handle.get(QStringLiteral("Aborted")).toBool();
}

QString MonitorRef::Logging() const
{
    return m_handle.get(QStringLiteral("Logging")).toString();
}

ObjectHandle MonitorRef::CurrentAgent() const
{
    return toHandle(m_handle.get(QStringLiteral("CurrentAgent")));
}

QString MonitorRef::CurrentFolder() const
{
    return m_handle.get(QStringLiteral("CurrentFolder")).toString();
}

QVariant MonitorRef::CurrentItem() const
{
    return m_handle.get(QStringLiteral("CurrentItem"));
}

QString MonitorRef::CurrentStore() const
{
    return m_handle.get(QStringLiteral("CurrentStore")).toString();
}

QList<Counter> MonitorRef::ProgressCounters() const
{
    return counters(QStringLiteral("ProgressCounters"));
}

QList<Counter> MonitorRef::ForecastCounters() const
{
    return counters(QStringLiteral("ForecastCounters"));
}

QList<Counter> MonitorRef::counters(const QString& property) const
{
    const ObjectHandle collection = toHandle(m_handle.get(property));
    QList<Counter> out;
    if (collection.isNull())
        return out;
    for (const QVariant& value : collection.call(QStringLiteral("Items")).toList()) {
        Counter counter;
        if (Counter::fromVariant(value, counter))
            out.append(counter);
    }
    return out;
}

} // namespace qv
