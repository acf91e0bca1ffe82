/*
 * Builds filters on LastModificationTime from a watermark and tests single times against it. The
 * two texts share one builder, so they differ only in their operator, while newerFilter and
 * isNewer work to the second and must keep selecting alike.
 */
#include "engine/core/WatermarkFilter.h"

#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"

namespace qv {

namespace {
    QString filterText(const QString& comparison, AutomationDate watermark)
    {
        // A watermark of 14:05:59 is written as 14:05, so the newer text can admit items of that
        // same minute, which isNewer then sorts out.
        return QStringLiteral("[LastModificationTime] ") + comparison + QStringLiteral(" '")
            + DatePattern::format(watermark, QStringLiteral("SHORT DATE"))
            + DatePattern::format(watermark, QStringLiteral(" hh:MM")) + QLatin1Char('\'');
    }
} // namespace

QString WatermarkFilter::text(AutomationDate watermark)
{
    return filterText(QStringLiteral(">"), watermark);
}

QString WatermarkFilter::notAfterText(AutomationDate watermark)
{
    return filterText(QStringLiteral("<="), watermark);
}

outlook::Filter WatermarkFilter::newerFilter(AutomationDate watermark)
{
    const QDateTime moment = AutomationDateTime::toDateTime(watermark);
    if (!moment.isValid())
        throw AutomationError::typeMismatch();
    // Stored times are whole seconds: later than the watermark's second is past its last moment.
    const QDateTime second = moment.addMSecs(-(moment.time().msec()));
    return outlook::Filter::compare(QStringLiteral("LastModificationTime"), QStringLiteral(">"), second);
}

bool WatermarkFilter::isNewer(AutomationDate lastModificationTime, AutomationDate watermark)
{
    // The difference runs from the item to the watermark: 10:00:06 against 10:00:05 gives -1 and
    // is newer, the same second gives 0 and is not.
    return AutomationDateTime::diff(DateUnit::Second, lastModificationTime, watermark) < 0;
}

bool WatermarkFilter::isNewer(const QDateTime& lastModificationTime, AutomationDate watermark)
{
    const std::optional<AutomationDate> modified = AutomationDateTime::fromDateTime(lastModificationTime);
    if (!modified)
        throw AutomationError::typeMismatch();
    return isNewer(*modified, watermark);
}

} // namespace qv
