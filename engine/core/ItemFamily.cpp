/*
 * Turns lookup results into a collection for automation clients and checks an item's type before a
 * typed operation uses it.
 */
#include "engine/core/ItemFamily.h"

#include "engine/core/OutlookItemVariant.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/outlook/Item.h"

namespace qv {

ObjectHandle foundItemsCollection(const FoundItems& found)
{
    // An empty list passes on and becomes an empty collection, distinct from Nothing.
    if (!found)
        return ObjectHandle();
    const auto collection = AutomationCollection::make();
    for (const std::shared_ptr<outlook::Item>& item : *found)
        collection->add(OutlookItemVariant::wrap(item));
    return collection->handle();
}

const outlook::Item& requireItemOfType(const std::shared_ptr<outlook::Item>& item, const QString& typeName)
{
    // Runs first, so a missing item raises 91, not 13.
    const outlook::Item& required = requireObject(item);
    if (!typeName.isEmpty() && required.typeName() != typeName)
        throw AutomationError::typeMismatch();
    return required;
}

} // namespace qv
