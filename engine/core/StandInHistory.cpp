/*
 * Keeps the configuration key of a history and looks up the backup path beneath it on each call,
 * so setMyRoot has to run before backupPath.
 */
#include "engine/core/StandInHistory.h"

#include "interfaces/ConfigClient.h"
#include "engine/core/EngineTrap.h"
#include "engine/core/EngineVariant.h"

namespace qv {

namespace {
    const QString s_component = QStringLiteral("Stowlet");
    const QString s_module = QStringLiteral("History");
} // namespace

StandInHistory::StandInHistory() = default;

void StandInHistory::setMyRoot(const QString& key)
{
    // Stored before the lookup, so the key stays set even when no entry exists for it; that case
    // is only logged.
    m_myRoot = key;
    EngineTrap::run(s_module, "MyRoot", [&] {
        if (ConfigClient::root().Entry(key).isNull())
            ErrorLogClient::log(s_component, s_module, QStringLiteral("MyRoot"), QStringLiteral("No History Config"));
    });
}

QString StandInHistory::backupPath()
{
    return EngineTrap::value(s_module, "BackupPath", QString(), [&] {
        const ConfigEntryRef entry = ConfigClient::root().Entry(
            m_myRoot + QStringLiteral(".BackupPath"), true, QStringLiteral("String"), QString());
        // A null entry yields an empty path, so callers must expect one.
        return entry ? EngineVariant::toText(entry.GetContent()) : QString();
    });
}

} // namespace qv
