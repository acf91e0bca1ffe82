/*
 * Turns variants into typed values by handing the coercion to VariantConversion and raising its
 * error number and text when it fails. The numeric, Boolean and date readers share one helper,
 * while text has a conversion of its own; the stored forms convert nothing and so cannot fail that
 * way.
 */
#include "interfaces/SettingVariant.h"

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

bool SettingVariant::toBoolean(const QVariant& value)
{
    return converted(value, VariantKind::Boolean).toBool();
}

qint16 SettingVariant::toInteger(const QVariant& value)
{
    // A value too large for the kind, such as 40000, has already thrown overflow, so the narrowing
    // loses nothing.
    return qint16(converted(value, VariantKind::Integer).toInt());
}

qint32 SettingVariant::toLong(const QVariant& value)
{
    return qint32(converted(value, VariantKind::Long).toInt());
}

QString SettingVariant::toText(const QVariant& value)
{
    const Converted<QString> text = VariantConversion::toText(value);
    if (!text)
        throw AutomationError(text.errorNumber(), text.errorText());
    return text.value;
}

QString SettingVariant::toOptionalText(const QVariant& value)
{
    // Only an invalid variant is excused; a valid one that does not convert still throws.
    return value.isValid() ? toText(value) : QString();
}

double SettingVariant::toDouble(const QVariant& value)
{
    return converted(value, VariantKind::Double).toDouble();
}

AutomationDate SettingVariant::toDate(const QVariant& value)
{
    return converted(value, VariantKind::Date).value<AutomationDate>();
}

AutomationDate SettingVariant::toStoredDate(const QVariant& value)
{
    // Compares the exact type instead of converting, so a mismatch gives a default date and no
    // exception.
    return value.metaType() == QMetaType::fromType<AutomationDate>() ? value.value<AutomationDate>()
                                                                     : AutomationDate {};
}

QVariant SettingVariant::asStored(const QVariant& value)
{
    return value;
}

} // namespace qv
