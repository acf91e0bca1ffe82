#pragma once

#include "interfaces/ConfigSetting.h"

namespace qv {

// An engine agent's settings: the entries below the agent's key that the engine reads, declared
// once for the engine and its clients. A key made without content type or default holds Empty.
struct AgentSettingKeys
{
    static inline const ConfigSetting<QString> name { "Name", "", QVariant(), MissingKey::Create,
        &SettingVariant::toText };
    static inline const ConfigSetting<QString> monitorType { "MonitorType", "", QVariant(), MissingKey::Create,
        &SettingVariant::toText };
    static inline const ConfigSetting<QString> storeFormat { "StoreFormat", "", QVariant(), MissingKey::Create,
        &SettingVariant::toText };
    static inline const ConfigSetting<QString> storeUnits { "StoreUnits", "", QVariant(), MissingKey::Create,
        &SettingVariant::toText };
    static inline const ConfigSetting<QString> fileAfterUnits { "FileAfterUnits", "", QVariant(), MissingKey::Create,
        &SettingVariant::toText };
    static inline const ConfigSetting<QString> runPurgeAfterUnits { "RunPurgeAfterUnits", "String",
        QStringLiteral("Hours"), MissingKey::Create, &SettingVariant::toText };
    static inline const ConfigSetting<qint16> runPurgeAfterCount { "RunPurgeAfterCount", "Integer", qint16(24),
        MissingKey::Create, &SettingVariant::toInteger };
    static inline const ConfigSetting<qint16> storeBoundary { "StoreBoundary", "", QVariant(), MissingKey::Create,
        &SettingVariant::toInteger };
    static inline const ConfigSetting<qint16> storeCount { "StoreCount", "", QVariant(), MissingKey::Create,
        &SettingVariant::toInteger };
    static inline const ConfigSetting<qint16> fileAfterCount { "FileAfterCount", "", QVariant(), MissingKey::Create,
        &SettingVariant::toInteger };
    static inline const ConfigSetting<qint16> removePeriod { "RemovePeriod", "", QVariant(), MissingKey::Create,
        &SettingVariant::toInteger };
    static inline const ConfigSetting<bool> importDisabled { "ImportDisabled", "", QVariant(), MissingKey::Create,
        &SettingVariant::toBoolean };
    static inline const ConfigSetting<bool> fileDisabled { "FileDisabled", "", QVariant(), MissingKey::Create,
        &SettingVariant::toBoolean };
    static inline const ConfigSetting<bool> purgeDisabled { "PurgeDisabled", "Boolean", false, MissingKey::Create,
        &SettingVariant::toBoolean };
    static inline const ConfigSetting<bool> subFolders { "SubFolders", "Boolean", false, MissingKey::Create,
        &SettingVariant::toBoolean };
    // A new date key holds the Integer 0 until the first let stores a date.
    static inline const ConfigSetting<AutomationDate> oldestItem { "OldestItem", "Date", qint16(0), MissingKey::Create,
        &SettingVariant::toDate };
    static inline const ConfigSetting<AutomationDate> importTime { "ImportTime", "Date", qint16(0), MissingKey::Create,
        &SettingVariant::toDate };
    static inline const ConfigSetting<AutomationDate> lastPurge { "LastPurge", "Date", qint16(0), MissingKey::Create,
        &SettingVariant::toDate };
    static inline const ConfigSetting<AutomationDate> lastFile { "LastFile", "Date", qint16(0), MissingKey::Create,
        &SettingVariant::toDate };
    // slPurgeNotify, read as a 32-bit number; PNAsk (0) by default.
    static inline const ConfigSetting<qint32> purgeNotify { "PurgeNotify", "Integer", qint16(0), MissingKey::Create,
        &SettingVariant::toLong };
    // The highest watermark the next filing run may use: the second before the start of the last
    // run that filed everything it met, or the watermark of a run that did not. Missing: no limit.
    // Read as stored, so that a missing key (no limit) differs from a limit at the zero date.
    static inline const ConfigSetting<QVariant> watermarkLimit { "WatermarkLimit", "Date", QVariant(),
        MissingKey::Leave, &SettingVariant::asStored };
};

} // namespace qv
