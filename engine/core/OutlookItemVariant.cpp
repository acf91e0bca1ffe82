#include "OutlookItemVariant.h"

#include "AutomationError.h"
#include "Item.h"
#include "ObjectHandle.h"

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
    if (value.metaType() == QMetaType::fromType<ObjectHandle>() && value.value<ObjectHandle>().isNull())
        return nullptr;
    throw AutomationError(AutomationError::TypeMismatch, QStringLiteral("Type mismatch"));
}

} // namespace qv
