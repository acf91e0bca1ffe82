#include "VariantKind.h"

#include "AutomationTypes.h"
#include "ObjectHandle.h"
#include "Record.h"

namespace qv {

VariantKind kindOf(const QVariant& value)
{
    if (!value.isValid())
        return VariantKind::Empty;
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::Nullptr:
        return VariantKind::Null;
    case QMetaType::Bool:
        return VariantKind::Boolean;
    case QMetaType::UChar:
        return VariantKind::Byte;
    case QMetaType::Short:
        return VariantKind::Integer;
    case QMetaType::Int:
        return VariantKind::Long;
    case QMetaType::Float:
        return VariantKind::Single;
    case QMetaType::Double:
        return VariantKind::Double;
    case QMetaType::QString:
        return VariantKind::String;
    case QMetaType::QVariantList:
        return VariantKind::Array;
    default:
        break;
    }
    if (type == QMetaType::fromType<AutomationDate>())
        return VariantKind::Date;
    if (type == QMetaType::fromType<Currency>())
        return VariantKind::Currency;
    if (type == QMetaType::fromType<Decimal>())
        return VariantKind::Decimal;
    if (type == QMetaType::fromType<ObjectHandle>())
        return VariantKind::Object;
    if (type == QMetaType::fromType<Record>())
        return VariantKind::Record;
    return VariantKind::Other;
}

} // namespace qv
