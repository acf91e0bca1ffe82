/*
 * Recognises ObjectHandle as Object itself and leaves other values to VariantConversion.
 */
#include "platform/automation/VariantKind.h"

#include "platform/automation/ObjectHandle.h"

namespace qv {

VariantKind kindOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<ObjectHandle>())
        return VariantKind::Object;
    return VariantConversion::kindOf(value);
}

} // namespace qv
