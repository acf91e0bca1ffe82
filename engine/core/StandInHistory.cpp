#include "StandInHistory.h"

#include "ConfigClient.h"
#include "EngineVariant.h"

namespace qv {

namespace {
    const QString s_component = QStringLiteral("Stowlet");
    const QString s_module = QStringLiteral("History");
} // namespace

StandInHistory::StandInHistory() = default;

void StandInHistory::setMyRoot(const QString& key)
{
    m_myRoot = key;
    try {
        if (ConfigClient::root().Entry(key).isNull())
            ErrorLogClient::log(s_component, s_module, QStringLiteral("MyRoot"), QStringLiteral("No History Config"));
    } catch (const std::exception& failure) {
        ErrorLogClient::logFailure(s_component, s_module, QStringLiteral("MyRoot"), failure);
    }
}

QString StandInHistory::backupPath()
{
    try {
        const ConfigEntryRef entry = ConfigClient::root().Entry(
            m_myRoot + QStringLiteral(".BackupPath"), true, QStringLiteral("String"), QString());
        return entry ? EngineVariant::toText(entry.GetContent()) : QString();
    } catch (const std::exception& failure) {
        ErrorLogClient::logFailure(s_component, s_module, QStringLiteral("BackupPath"), failure);
    }
    return {};
}

} // namespace qv
