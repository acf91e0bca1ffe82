/*
 * Reads and changes one entry of the item's property list, finding it by name on each access
 * instead of keeping a position. A handle therefore stays right while other entries come and go.
 */
#include "platform/outlook/UserProperty.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/UserProperties.h"

namespace qv::outlook {

UserProperty::UserProperty(const std::shared_ptr<Item>& item, const QString& name)
    : m_item(item)
    , m_name(name)
{
}

// Throws once no entry has the name; if one is added again under it, the handle reaches the new
// entry.
int UserProperty::indexIn() const
{
    m_item->checkAlive();
    for (int i = 0; i < m_item->m_userProps.size(); ++i) {
        if (m_item->m_userProps.at(i).name == m_name)
            return i;
    }
    throw Error(QStringLiteral("The user property %1 has been removed").arg(m_name));
}

int UserProperty::type() const
{
    return m_item->m_userProps.at(indexIn()).type;
}

QVariant UserProperty::value() const
{
    const auto& property = m_item->m_userProps.at(indexIn());
    if (property.type == UserProperties::Number)
        return property.value.toDouble();
    return property.value.toString();
}

void UserProperty::setValue(const QVariant& value)
{
    auto& property = m_item->m_userProps[indexIn()];
    if (property.type == UserProperties::Number) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // Thrown before the assignment, so a failed conversion keeps the old value and doesn't
        // mark the item dirty: "12.5" is stored as 12.5, "abc" throws.
        if (!ok)
            throw Error(QStringLiteral("%1 needs a number").arg(m_name));
        property.value = number;
    } else {
        property.value = value.toString();
    }
    m_item->markDirty();
}

} // namespace qv::outlook
