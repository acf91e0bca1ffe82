/*
 * Serves a keyed, 1-based collection by turning each index into a position first and raising a
 * numbered error when it names nothing. Reads that must succeed, removals and anchors share that
 * lookup, while find reports a miss as an invalid variant.
 */
#include "platform/automation/AutomationCollection.h"

#include "platform/automation/AutomationError.h"

namespace qv {

AutomationCollection::AutomationCollection(Qt::CaseSensitivity keySensitivity)
    : m_elements(keySensitivity)
{
    // Without this, className() would give clients the C++ name, "AutomationCollection".
    setClassName(QStringLiteral("Collection"));
}

qsizetype AutomationCollection::positionOrThrow(const QVariant& index) const
{
    const qsizetype position = m_elements.positionOf(index);
    // Positions start at 1, so 0 means no element matched.
    if (position != 0)
        return position;
    // A text index is a key even when it reads "3", so its miss is error 5, not 9.
    if (index.metaType().id() == QMetaType::QString)
        throw AutomationError::invalidCall();
    throw AutomationError(SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}

QVariant AutomationCollection::Item(const QVariant& index) const
{
    return *m_elements.find(positionOrThrow(index));
}

QVariant AutomationCollection::find(const QVariant& index) const
{
    const QVariant* value = m_elements.find(index);
    return value ? *value : QVariant();
}

void AutomationCollection::add(const QVariant& value, const QString& key, const QVariant& before, const QVariant& after)
{
    // Every check comes before the insertion, so a throw leaves the collection as it was. Elements
    // without a key skip this one, as many may have none.
    if (!key.isEmpty() && m_elements.contains(key))
        throw AutomationError(
            KeyAlreadyPresent, QStringLiteral("This key is already associated with an element of this collection"));
    if (before.isValid() && after.isValid())
        throw AutomationError::invalidCall();
    if (before.isValid())
        positionOrThrow(before);
    if (after.isValid())
        positionOrThrow(after);
    m_elements.add(value, key, before, after);
}

void AutomationCollection::remove(const QVariant& index)
{
    m_elements.remove(positionOrThrow(index));
}

} // namespace qv
