/*
 * Answers a set of period operations (finding, adding, importing and deleting items, agent store
 * figures, resets and the folder format) by throwing AutomationError::invalidCall. No body reads
 * an argument or changes any state, so a call that lands here leaves the period as it was and
 * gives its caller an error instead of a result.
 */
#include "engine/history/HistoryPeriod.h"

#include "platform/automation/AutomationError.h"

namespace qv {

FoundItems HistoryPeriod::findItem(
    ItemFamily, const QString&, const std::shared_ptr<outlook::Item>&, const std::optional<FileSpan>&)
{
    throw AutomationError::invalidCall();
}

bool HistoryPeriod::addItem(ItemFamily, const QString&, const std::shared_ptr<outlook::Item>&, const QString&,
    const std::optional<FileSpan>&)
{
    throw AutomationError::invalidCall();
}

bool HistoryPeriod::importItem(ItemFamily, const QString&, const std::shared_ptr<outlook::Item>&, const QString&,
    const std::optional<FileSpan>&)
{
    throw AutomationError::invalidCall();
}

bool HistoryPeriod::deleteItem(
    ItemFamily, const QString&, const std::shared_ptr<outlook::Item>&, const std::optional<FileSpan>&)
{
    throw AutomationError::invalidCall();
}

FoundItems HistoryPeriod::extendedRecurences(ItemFamily)
{
    throw AutomationError::invalidCall();
}

ObjectHandle HistoryPeriod::namedAgentStore(const QString&)
{
    throw AutomationError::invalidCall();
}

// A returned 0 would pass for an empty period: in a sum over periods of 120, 80 and this one, the
// total would read 200 with no sign that one was not counted.
qint64 HistoryPeriod::itemsCount()
{
    throw AutomationError::invalidCall();
}

AutomationDate HistoryPeriod::mostRecentStore()
{
    throw AutomationError::invalidCall();
}

AutomationDate HistoryPeriod::earliestStore()
{
    throw AutomationError::invalidCall();
}

void HistoryPeriod::resetWatermark()
{
    throw AutomationError::invalidCall();
}

void HistoryPeriod::resetSearchItems()
{
    throw AutomationError::invalidCall();
}

QString HistoryPeriod::folderFormat()
{
    throw AutomationError::invalidCall();
}

// Throwing keeps this apart from false, which a caller could take for a period that refused the
// template.
bool HistoryPeriod::changeFolderFormat(const QString&)
{
    throw AutomationError::invalidCall();
}

} // namespace qv
