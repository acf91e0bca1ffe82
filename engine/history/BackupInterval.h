#pragma once

#include <QString>

namespace qv {

// The interval between backups in seconds: the count times the seconds of one unit. Only
// "Weeks", "Days", "Hours" and "Minutes" (exact text) count; any other units give 0.
class BackupInterval
{
public:
    static qint32 unitSeconds(const QString& units);
    // Throws AutomationError (6, overflow) when the product leaves the 32-bit range.
    static qint32 seconds(const QString& units, qint32 count);
};

} // namespace qv
