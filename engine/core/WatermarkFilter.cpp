#include "engine/core/WatermarkFilter.h"

#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"

namespace qv {

QString WatermarkFilter::text(AutomationDate watermark)
{
    return QStringLiteral("[LastModificationTime] > '") + DatePattern::format(watermark, QStringLiteral("SHORT DATE"))
        + DatePattern::format(watermark, QStringLiteral(" hh:MM")) + QLatin1Char('\'');
}

bool WatermarkFilter::isNewer(const QDateTime& lastModificationTime, AutomationDate watermark)
{
    const std::optional<AutomationDate> modified = AutomationDateTime::fromDateTime(lastModificationTime);
    if (!modified)
        throw AutomationError::typeMismatch();
    return AutomationDateTime::diff(DateUnit::Second, *modified, watermark) < 0;
}

} // namespace qv
