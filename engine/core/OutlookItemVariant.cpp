/*
 * Stores an item pointer in a variant under its exact shared pointer type and gets it back by
 * comparing that type.
 */
#include "engine/core/OutlookItemVariant.h"

#include "platform/automation/AutomationError.h"
#include "platform/outlook/Item.h"
#include "platform/automation/ObjectHandle.h"

namespace qv {

QVariant OutlookItemVariant::wrap(const std::shared_ptr<outlook::Item>& item)
{
    return QVariant::fromValue(item);
}

std::shared_ptr<outlook::Item> OutlookItemVariant::unwrap(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<std::shared_ptr<outlook::Item>>())
        return value.value<std::shared_ptr<outlook::Item>>();
    if (!value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>())
        return nullptr;
    // A null object handle stands for Nothing; a handle to an object goes on to the type mismatch
    // below.
    if (value.metaType() == QMetaType::fromType<ObjectHandle>() && value.value<ObjectHandle>().isNull())
        return nullptr;
    throw AutomationError::typeMismatch();
}

} // namespace qv
