/*
 * Turns a count of named time units into seconds, refusing results that do not fit 32 bits.
 */
#include "engine/history/BackupInterval.h"

#include "platform/automation/AutomationError.h"

#include <limits>

namespace qv {

qint32 BackupInterval::unitSeconds(const QString& units)
{
    if (units == QLatin1String("Weeks"))
        return 604800;
    if (units == QLatin1String("Days"))
        return 86400;
    if (units == QLatin1String("Hours"))
        return 3600;
    if (units == QLatin1String("Minutes"))
        return 60;
    // An unknown unit, or one in different case, makes the interval 0.
    return 0;
}

qint32 BackupInterval::seconds(const QString& units, qint32 count)
{
    // Multiplied in 64 bits: 3550 weeks give 2147040000 and fit, 3551 give 2147644800 and throw.
    const qint64 product = qint64(unitSeconds(units)) * count;
    if (product < std::numeric_limits<qint32>::min() || product > std::numeric_limits<qint32>::max())
        throw AutomationError::overflow();
    return qint32(product);
}

} // namespace qv
