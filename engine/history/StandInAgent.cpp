/*
 * Serves an agent's key, number, texts and owner. A key must be set first, since the number and
 * the texts are looked up by it, and a rename through setIndex replaces it. The configuration work
 * runs inside s_trap, which is given the routine's name and, for reads, the value to fall back on.
 */
#include "engine/history/StandInAgent.h"

#include "interfaces/ErrorTrap.h"
#include "engine/core/EngineVariant.h"
#include "engine/history/ModelCollection.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationError.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));
} // namespace

StandInAgent::StandInAgent()
{
    setClassName(QStringLiteral("Agent"));
}

void StandInAgent::setMyRoot(const QString& key)
{
    s_trap.run("MyRoot", [&] {
        if (ConfigClient::root().Entry(key))
            m_myRoot = key;
    });
}

qint16 StandInAgent::index()
{
    return s_trap.value("Index", qint16(0), [&] { return ModelCollection::indexOfReference(m_myRoot); });
}

void StandInAgent::setIndex(qint16 number)
{
    s_trap.run("Index", [&] {
        const ConfigEntryRef entry = ConfigClient::root().Entry(m_myRoot);
        if (!entry)
            throw AutomationError::objectNotSet();
        // The key is taken again after a successful rename, because later reads build their paths
        // from it; a refused rename leaves it as it was.
        if (entry.SetName(QString::number(number), false))
            m_myRoot = entry.SubReference();
    });
}

QString StandInAgent::readText(const char* routine, const QString& key)
{
    return s_trap.value(routine, QString(), [&] {
        // Without this check an empty key would give a path that begins at the dot, such as
        // ".Name".
        if (m_myRoot.isEmpty())
            throw AutomationError::objectNotSet();
        const ConfigEntryRef entry
            = ConfigClient::root().Entry(m_myRoot + QLatin1Char('.') + key, true, QStringLiteral("String"), QString());
        return entry ? EngineVariant::toText(entry.GetContent()) : QString();
    });
}

QString StandInAgent::name()
{
    return readText("Name", QStringLiteral("Name"));
}

QString StandInAgent::monitorType()
{
    return readText("MonitorType", QStringLiteral("MonitorType"));
}

ObjectHandle StandInAgent::parentHandle()
{
    const std::shared_ptr<AutomationObject> owner = m_owner.lock();
    return owner ? owner->handle() : ObjectHandle();
}

} // namespace qv
