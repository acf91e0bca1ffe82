/*
 * Refuses the item calls by default: finding, adding, importing, deleting and gathering
 * recurrences throw an invalid-call error whatever they are given, without touching an item.
 * Counting is the exception, since the fallback can put that question to the object through its
 * automation handle.
 */
#include "engine/periods/PeriodAgentStore.h"

#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationError.h"

namespace qv {

FoundItems PeriodAgentStore::findItem(
    ItemFamily, const std::shared_ptr<outlook::Item>&, const std::optional<FileSpan>&)
{
    throw AutomationError::invalidCall();
}

bool PeriodAgentStore::addItem(
    ItemFamily, const std::shared_ptr<outlook::Item>&, const QString&, const std::optional<FileSpan>&)
{
    throw AutomationError::invalidCall();
}

bool PeriodAgentStore::importItem(
    ItemFamily, const std::shared_ptr<outlook::Item>&, const QString&, const std::optional<FileSpan>&)
{
    throw AutomationError::invalidCall();
}

bool PeriodAgentStore::deleteItem(
    ItemFamily, const std::shared_ptr<outlook::Item>&, const std::optional<FileSpan>&)
{
    throw AutomationError::invalidCall();
}

QList<std::shared_ptr<outlook::Item>> PeriodAgentStore::extendedRecurences(ItemFamily)
{
    throw AutomationError::invalidCall();
}

qint64 PeriodAgentStore::itemsCount()
{
    // The automation answer arrives as a variant and is widened here to 64 bits.
    return SettingVariant::toLong(automationHandle().call(QStringLiteral("ItemsCount")));
}

} // namespace qv
