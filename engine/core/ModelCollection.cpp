/*
 * Hands out handles to clients and shared pointers to engine code from one keyed collection, and
 * answers a failed find with an empty result.
 */
#include "engine/core/ModelCollection.h"

namespace qv {

ModelCollection::ModelCollection()
{
    setClassName(QStringLiteral("Collection"));
}

ObjectHandle ModelCollection::Item(const QVariant& indexOrKey) const
{
    // The variant goes on with its type intact, since that type decides between position and key.
    const std::shared_ptr<AutomationObject>* object = m_objects.find(indexOrKey);
    return object ? (*object)->handle() : ObjectHandle();
}

QVariantList ModelCollection::Items() const
{
    QVariantList out;
    for (const std::shared_ptr<AutomationObject>& object : m_objects.values())
        out.append(toVariant(object->handle()));
    return out;
}

bool ModelCollection::add(const std::shared_ptr<AutomationObject>& object, const QString& key)
{
    // Null is refused here because Item and Items dereference what they find.
    return object && !key.isEmpty() && m_objects.add(object, key);
}

std::shared_ptr<AutomationObject> ModelCollection::find(const QString& key) const
{
    const std::shared_ptr<AutomationObject>* object = m_objects.find(key);
    return object ? *object : nullptr;
}

} // namespace qv
