#pragma once

#include "interfaces/ConfigSetting.h"
#include "interfaces/EngineTypes.h"

namespace qv {

// The engine history's settings: the entries below the history's key ("Componants.Stowlet.History")
// that the engine reads, declared once for the engine and its clients.
struct HistorySettingKeys
{
    // Read without making the key; a key made without content type or default holds Empty.
    static inline const ConfigSetting<QString> name { "Name", "", QVariant(), MissingKey::Leave,
        &SettingVariant::toText };
    static inline const ConfigSetting<QString> periodUnits { "PeriodUnits", "", QVariant(), MissingKey::Leave,
        &SettingVariant::toText };
    static inline const ConfigSetting<qint16> periodCount { "PeriodCount", "", QVariant(), MissingKey::Leave,
        &SettingVariant::toInteger };
    static inline const ConfigSetting<QString> periodFormat { "PeriodFormat", "", QVariant(), MissingKey::Leave,
        &SettingVariant::toText };
    static inline const ConfigSetting<QString> storeFormat { "StoreFormat", "", QVariant(), MissingKey::Leave,
        &SettingVariant::toText };

    // Made by the first read. Only a stored date counts as the reference date.
    static inline const ConfigSetting<AutomationDate> periodReferenceDate { "PeriodReferenceDate", "", QVariant(),
        MissingKey::Create, &SettingVariant::toStoredDate };
    static inline const ConfigSetting<QString> storePath { "StorePath", "String", QString(), MissingKey::Create,
        &SettingVariant::toText };
    static inline const ConfigSetting<QString> backupPath { "BackupPath", "String", QString(), MissingKey::Create,
        &SettingVariant::toText };
    static inline const ConfigSetting<QString> backupEveryUnits { "BackupEveryUnits", "String", QStringLiteral("Days"),
        MissingKey::Create, &SettingVariant::toText };
    static inline const ConfigSetting<qint32> backupEveryCount { "BackupEveryCount", "Integer", qint16(1),
        MissingKey::Create, &SettingVariant::toLong };
    // Made empty; the engine's first read stores the time of that read.
    static inline const ConfigSetting<AutomationDate> nextBackup { "NextBackup", "Date", QVariant(), MissingKey::Create,
        &SettingVariant::toDate };
    static inline const ConfigSetting<qint32> backupPolicy { "BackupPolicy", "Integer",
        qint32(osBackupPolicy::BPCheckStore), MissingKey::Create, &SettingVariant::toLong };
    // A new date key holds the Integer 0 until a date is stored.
    static inline const ConfigSetting<AutomationDate> backupRecorded { "BackupRecorded", "Date", qint16(0),
        MissingKey::Create, &SettingVariant::toDate };
    static inline const ConfigSetting<bool> backupUnattended { "BackupUnattended", "Boolean", true, MissingKey::Create,
        &SettingVariant::toBoolean };
    // The zone the archive's dates are wall-clock times of, as a TZ value; written once, by the
    // engine's first load of the archive.
    static inline const ConfigSetting<QString> timeZone { "TimeZone", "String", QString(), MissingKey::Leave,
        &SettingVariant::toText };
};

} // namespace qv
