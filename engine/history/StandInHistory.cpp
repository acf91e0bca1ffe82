/*
 * Keeps the history's configuration key and reads the backup folder through it, from a setting
 * that is created when missing.
 */
#include "engine/history/StandInHistory.h"

#include "engine/core/EngineVariant.h"
#include "interfaces/ConfigClient.h"

namespace qv {

namespace {
    const ConfigSetting<QString> s_backupPath { "BackupPath", "String", QString(), MissingKey::Create,
        &EngineVariant::toText };
} // namespace

StandInHistory::StandInHistory()
    : m_settings(ErrorTrap(QStringLiteral("Stowlet"), QStringLiteral("History")), QString())
{
}

void StandInHistory::setMyRoot(const QString& key)
{
    // Stored before the entry is looked up, so a key without an entry is still kept and only
    // logged.
    m_settings.setKey(key);
    m_settings.trap().run("MyRoot", [&] {
        if (ConfigClient::requiredRoot().Entry(key).isNull())
            m_settings.trap().log("MyRoot", QStringLiteral("No History Config"));
    });
}

QString StandInHistory::backupPath()
{
    return m_settings.get(s_backupPath);
}

} // namespace qv
