#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>

namespace qv {

// The name rule of a dated configuration backup, shared by the engine's BackupConfigFile and the
// control panel's recovery dialog: "yyyyMMdd-hhmmss-" followed by the configuration file's name
// (in any letter case). Only a name whose prefix has digits where the pattern has letters and
// hyphens where it has hyphens counts, so that a folder's other files are never taken for a backup.
class BackupFileName
{
public:
    static inline const QString dateFormat = QStringLiteral("yyyyMMdd-hhmmss-");

    // The moment a backup's name encodes, or the zero date when the name is no backup's. Fields
    // compose with carry (a month of 13 is January of the next year, a day of 0 the last day of
    // the month before, an hour of 24 midnight of the next day). Throws AutomationError (overflow)
    // when the moment lies outside the date range.
    static AutomationDate dateOf(const QString& fileName, const QString& configName);
    // A backup's moment in the regional long date and long time formats.
    static QString displayDate(AutomationDate date);
};

} // namespace qv
