/*
 * Reads object numbers out of dotted references and finds objects by number or name. lookUp tries
 * the key first and walks the names only for a text, so a held key wins over an equal name.
 */
#include "engine/core/ModelKey.h"

#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ObjectHandle.h"

namespace qv {

namespace {
    bool isNumber(const QVariant& value)
    {
        switch (value.metaType().id()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::UChar:
        case QMetaType::Float:
        case QMetaType::Double:
            return true;
        default:
            return false;
        }
    }
} // namespace

qint16 ModelKey::indexOfReference(const QString& reference)
{
    if (reference.isEmpty())
        throw AutomationError(AutomationCollection::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    // "4.12" gives 12 and "4.12b" also 12, while "4." leaves an empty segment and gives 0.
    const QString segment = reference.section(QLatin1Char('.'), -1).trimmed();
    qsizetype digits = 0;
    while (digits < segment.size() && segment.at(digits) >= QLatin1Char('0') && segment.at(digits) <= QLatin1Char('9'))
        ++digits;
    if (digits == 0)
        return 0;
    bool ok = false;
    const qlonglong number = segment.left(digits).toLongLong(&ok);
    // 32767 is the last number accepted; a run of digits too long for 64 bits leaves ok false and
    // overflows too.
    if (!ok || number > 32767)
        throw AutomationError::overflow();
    return qint16(number);
}

bool ModelKey::isKeyText(const QString& text)
{
    // "0" fails with the leading zeros. Five characters admit up to "99999", which is harmless as
    // the text is compared and not converted.
    if (text.isEmpty() || text.size() > 5 || text.at(0) == QLatin1Char('0'))
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

std::shared_ptr<AutomationObject> ModelKey::lookUp(
    const std::shared_ptr<AutomationCollection>& collection, const QVariant& key, const NameOf& nameOf)
{
    if (!collection)
        throw AutomationError::objectNotSet();
    if (isNumber(key)) {
        // A number is a collection key, never a name.
        const QString text = QString::number(SettingVariant::toLong(key));
        if (auto held = toHandle(collection->find(text)).local())
            return held;
        throw AutomationError::invalidCall();
    }
    const QString text = SettingVariant::toText(key);
    if (isKeyText(text)) {
        if (auto held = toHandle(collection->find(text)).local())
            return held;
    }
    // A key text that no object is held under is still tried as a name, so "2024" finds an object
    // of that name. Only after this walk does it count as a failed key.
    for (const std::shared_ptr<AutomationObject>& object : collection->objectsAs<AutomationObject>()) {
        if (nameOf(object) == text)
            return object;
    }
    if (isKeyText(text))
        throw AutomationError::invalidCall();
    return nullptr;
}

} // namespace qv
