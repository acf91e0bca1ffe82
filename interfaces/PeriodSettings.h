#pragma once

#include "interfaces/ConfigSetting.h"

namespace qv {

// An engine period's settings: the entries below the period's key that the engine reads, declared
// once for the engine and its clients. Every one is made by its first read; a new date key holds
// the Integer 0 until a date is stored, a key made without content type or default holds Empty.
struct PeriodSettings
{
    static inline const ConfigSetting<AutomationDate> firstEntry { "FirstEntry", "Date", qint16(0), MissingKey::Create,
        &SettingVariant::toDate };
    static inline const ConfigSetting<AutomationDate> lastEntry { "LastEntry", "Date", qint16(0), MissingKey::Create,
        &SettingVariant::toDate };
    static inline const ConfigSetting<AutomationDate> backupRecorded { "BackupRecorded", "Date", qint16(0),
        MissingKey::Create, &SettingVariant::toDate };
    static inline const ConfigSetting<bool> connected { "Connected", "Boolean", true, MissingKey::Create,
        &SettingVariant::toBoolean };
    static inline const ConfigSetting<QString> folderFormat { "FolderFormat", "", QVariant(), MissingKey::Create,
        &SettingVariant::toText };
    static inline const ConfigSetting<QString> fileName { "FileName", "String", QVariant(), MissingKey::Create,
        &SettingVariant::toText };
};

} // namespace qv
