/*
 * Turns loosely typed variants into plain typed values for the engine. The number, Boolean and
 * date readers go through one helper that converts to the wanted kind and throws on failure, while
 * text has its own conversion with the same error handling.
 */
#include "engine/core/EngineVariant.h"

#include "platform/automation/AutomationError.h"
#include "platform/runtime/VariantConversion.h"

namespace qv {

namespace {

    QVariant converted(const QVariant& value, VariantKind kind)
    {
        const Converted<QVariant> result = VariantConversion::convert(value, kind);
        if (!result)
            throw AutomationError(result.errorNumber(), result.errorText());
        return result.value;
    }

} // namespace

bool EngineVariant::toBoolean(const QVariant& value)
{
    return converted(value, VariantKind::Boolean).toBool();
}

qint16 EngineVariant::toInteger(const QVariant& value)
{
    // The cast checks no range itself; it relies on the conversion to the Integer kind having
    // thrown for a value that does not fit.
    return qint16(converted(value, VariantKind::Integer).toInt());
}

qint32 EngineVariant::toLong(const QVariant& value)
{
    return qint32(converted(value, VariantKind::Long).toInt());
}

QString EngineVariant::toText(const QVariant& value)
{
    const Converted<QString> text = VariantConversion::toText(value);
    if (!text)
        throw AutomationError(text.errorNumber(), text.errorText());
    return text.value;
}

QString EngineVariant::toOptionalText(const QVariant& value)
{
    // Only an invalid variant counts as left out; a valid one that cannot become text still
    // throws.
    return value.isValid() ? toText(value) : QString();
}

double EngineVariant::toDouble(const QVariant& value)
{
    return converted(value, VariantKind::Double).toDouble();
}

AutomationDate EngineVariant::toDate(const QVariant& value)
{
    return converted(value, VariantKind::Date).value<AutomationDate>();
}

} // namespace qv
