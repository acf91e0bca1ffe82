#pragma once

#include "archiveutils/FolderRefusal.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/ConfigSection.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>

namespace qv {

// The history's settings as they stand in the configuration below its key
// ("Componants.Stowlet.History"): read and written there at every access, so that a change made
// by any client holds at once.
//
// Reads and writes trap their own failures under the setting's name (component "Stowlet", module
// "History") and then give the empty value of their type or leave the tree as it is.
class HistorySettings
{
public:
    static inline const QString defaultPeriodFormat = QStringLiteral("File-'@yyyy'");

    HistorySettings();

    // Empty until the history's entry is found; every read and write fails until then.
    const QString& key() const { return m_section.key(); }
    void setKey(const QString& key) { m_section.setKey(key); }
    // The full key of an entry below the history's; throws AutomationError while there is no key.
    QString keyOf(QAnyStringView below) const { return m_section.keyOf(below); }
    // The entry below the history's, made when missing; throws AutomationError.
    ConfigEntryRef entry(QAnyStringView below) const { return m_section.entry(below); }

    // The archive's dates are wall-clock times of the zone it was started in, recorded then
    // ("TimeZone"): the process reads every date in that zone, so that a later change of the
    // machine's zone moves neither an item's period nor its identity. A machine in another zone
    // is logged.
    void pinArchiveZone();

    QString name();
    void setName(const QString& value);

    // Period settings.
    QString periodUnits();
    void setPeriodUnits(const QString& value);
    qint16 periodCount();
    void setPeriodCount(qint16 value);
    AutomationDate periodReferenceDate();
    void setPeriodReferenceDate(AutomationDate value);
    // The period folder-name template; a missing or empty one is stored as the default.
    QString periodFormat();
    // The stored template, its key made holding the default when missing; throws AutomationError.
    QString storedPeriodFormat();
    // Stores the template as it is (the caller has checked it); the store logs its own failure.
    void writePeriodFormat(const QString& value);

    // The archive folder and the stores' format.
    QString storePath() const;
    // A folder that can never hold the files, or that is the backup folder, is refused (logged)
    // and the stored one stays: the refusal is returned, for the asker to be told.
    FolderRefusal setStorePath(const QString& value);
    QString storeFormat();
    void setStoreFormat(const QString& value);

    // Backup settings. An empty backup folder means no backups. A backup folder that is the store
    // folder is refused as setStorePath refuses.
    QString backupPath();
    FolderRefusal setBackupPath(const QString& value);
    QString backupEveryUnits();
    void setBackupEveryUnits(const QString& value);
    qint32 backupEveryCount();
    void setBackupEveryCount(qint32 value);
    // A missing or empty key is stored as the time of the read.
    AutomationDate nextBackup();
    void setNextBackup(AutomationDate value);
    qint32 backupPolicy();
    void setBackupPolicy(qint32 value);
    AutomationDate backupRecorded();
    // Writes without a trap; throws AutomationError.
    void writeBackupRecorded(AutomationDate value);
    bool backupUnattended();
    void setBackupUnattended(bool value);

private:
    // Stores a folder's path unless FolderPathCheck refuses it, or it is the other folder's (the
    // store folder's for the backup folder, and the other way round): that refusal is logged and
    // returned.
    FolderRefusal setFolderPath(const ConfigSetting<QString>& setting, FolderRefusal::Folder folder,
        const QString& value, const ConfigSetting<QString>& otherFolder);
    // Stores text through the root's SetContent, under the setting's name.
    void setThroughRoot(const char* name, const QString& value);

    ConfigSection m_section;
};

} // namespace qv
