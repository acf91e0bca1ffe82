#pragma once

#include "interfaces/ConfigSetting.h"

#include <QString>

namespace qv {

// The engine root's settings: the entries below "Componants.Stowlet" that the engine reads,
// declared once for the engine and its clients, which read and write them through a ConfigSection
// of `section`.
struct StowletSettings
{
    static inline const QString section = QStringLiteral("Componants.Stowlet");

    // The file timer's interval when none is set, in milliseconds; the last year of the engine's
    // dates when WorldEnds is not set.
    static constexpr qint16 defaultTimerInterval = 5000;
    static constexpr qint16 defaultWorldEnds = 3000;

    // The state machine's stored flags and the file timer's interval.
    static inline const ConfigSetting<bool> configured { "Configured", "Boolean", false, MissingKey::Create,
        &SettingVariant::toBoolean };
    static inline const ConfigSetting<bool> run { "Run", "Boolean", false, MissingKey::Create,
        &SettingVariant::toBoolean };
    static inline const ConfigSetting<qint32> timerInterval { "TimerInterval", "Integer", defaultTimerInterval,
        MissingKey::Create, &SettingVariant::toLong };

    // The root's properties. The switches are made empty by their first read.
    static inline const ConfigSetting<QString> logging { "Logging", "String", QStringLiteral("Off"), MissingKey::Create,
        &SettingVariant::toText };
    static inline const ConfigSetting<qint16> maxBackupConfigFiles { "MaxBackupConfigFiles", "Integer", qint16(5),
        MissingKey::Create, &SettingVariant::toInteger };
    static inline const ConfigSetting<bool> fileDisabled { "FileDisabled", "", QVariant(), MissingKey::Create,
        &SettingVariant::toBoolean };
    static inline const ConfigSetting<bool> importDisabled { "ImportDisabled", "", QVariant(), MissingKey::Create,
        &SettingVariant::toBoolean };
    static inline const ConfigSetting<bool> purgeDisabled { "PurgeDisabled", "Boolean", false, MissingKey::Create,
        &SettingVariant::toBoolean };
    // The history's paths as the root reads them before a history is loaded.
    static inline const ConfigSetting<QString> historyBackupPath { "History.BackupPath", "String", QString(),
        MissingKey::Create, &SettingVariant::toText };
    static inline const ConfigSetting<QString> historyStorePath { "History.StorePath", "String", QString(),
        MissingKey::Create, &SettingVariant::toText };

    // Read once per engine process; the texts come from the boot configuration and have no default.
    static inline const ConfigSetting<QString> identityName { "Strings.StowletID", "String", QString(),
        MissingKey::Leave, &SettingVariant::toText };
    static inline const ConfigSetting<QString> modStampName { "Strings.StowletModStamp", "String", QString(),
        MissingKey::Leave, &SettingVariant::toText };
    static inline const ConfigSetting<QString> modStampFormat { "Strings.ModStampFormat", "String", QString(),
        MissingKey::Leave, &SettingVariant::toText };
    static inline const ConfigSetting<qint16> worldEnds { "WorldEnds", "Integer", defaultWorldEnds, MissingKey::Create,
        &SettingVariant::toInteger };
    // The subject of every period store's structure record.
    static inline const ConfigSetting<QString> structureSubject { "Strings.StructureSubject", "String", QString(),
        MissingKey::Leave, &SettingVariant::toText };
};

} // namespace qv
