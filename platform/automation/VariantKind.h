#pragma once

#include <QVariant>

namespace qv {

// The kinds an automation value can have.
enum class VariantKind {
    Empty,
    Null,
    Boolean,
    Byte,
    Integer,
    Long,
    Single,
    Double,
    Currency,
    Decimal,
    Date,
    String,
    Object,
    Array,
    Record,
    Other,
};

VariantKind kindOf(const QVariant& value);

// The automation Null value.
inline QVariant nullVariant()
{
    return QVariant::fromValue(nullptr);
}

} // namespace qv
