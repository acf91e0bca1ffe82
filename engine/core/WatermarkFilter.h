#pragma once

#include "platform/outlook/Filter.h"
#include "platform/runtime/AutomationTypes.h"

#include <QDateTime>
#include <QString>

namespace qv {

// The items of a folder modified after a watermark, selected in two steps: the mail client
// narrows the items with a filter that stops at the minute, then each item that passes is tested
// to the whole second. The filing run and the agent's count of unfiled items select alike, so
// that what is counted as waiting is what the next run files.
class WatermarkFilter
{
public:
    // "[LastModificationTime] > '<regional short date> <hh:mm>'": the seconds of the watermark do
    // not reach the filter.
    static QString text(AutomationDate watermark);
    // The other side of the same filter: "[LastModificationTime] <= '…'". An item that neither
    // admits has no modification time.
    static QString notAfterText(AutomationDate watermark);
    // The same selection in one step, to the second, for a count that reads no item: the items
    // that isNewer admits. Throws for a watermark that is no date.
    static outlook::Filter newerFilter(AutomationDate watermark);
    // Whether the item modified at that moment is newer than the watermark by a whole second or
    // more; an item of the watermark's second, or earlier, is not.
    // A time that is no date of the archive's range (an item whose times were written by another
    // program, say) fails as a type mismatch.
    static bool isNewer(const QDateTime& lastModificationTime, AutomationDate watermark);
    static bool isNewer(AutomationDate lastModificationTime, AutomationDate watermark);
};

} // namespace qv
