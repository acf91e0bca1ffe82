#pragma once

#include "platform/runtime/VariantConversion.h"

namespace qv {

// The kind of an automation value, object references included.
VariantKind kindOf(const QVariant& value);

// The automation Null value.
inline QVariant nullVariant()
{
    return VariantConversion::makeNull();
}

} // namespace qv
