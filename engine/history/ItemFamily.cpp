/*
 * Turns a find's result into the collection that automation callers receive, keeping no answer (an
 * empty handle) apart from nothing found (a collection without items).
 */
#include "engine/history/ItemFamily.h"

#include "engine/core/OutlookItemVariant.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/ObjectHandle.h"

namespace qv {

ObjectHandle foundItemsCollection(const FoundItems& found)
{
    if (!found)
        return ObjectHandle();
    const auto collection = AutomationCollection::make();
    for (const std::shared_ptr<outlook::Item>& item : *found)
        collection->add(OutlookItemVariant::wrap(item));
    return collection->handle();
}

} // namespace qv
