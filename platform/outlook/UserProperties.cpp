/*
 * Works on the list of user properties that the item itself holds. Each public method first goes
 * through owner(), which checks that the item is alive and has its properties loaded before the
 * list is used. Callers get UserProperty handles that carry the item and a name rather than a list
 * entry. Additions and removals only mark the item dirty, while a folder field is written to the
 * store at once.
 */
#include "platform/outlook/UserProperties.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/UserProperty.h"

namespace qv::outlook {

UserProperties::UserProperties(const std::shared_ptr<Item>& item)
    : m_item(item)
{
}

std::shared_ptr<Item> UserProperties::owner() const
{
    m_item->checkAlive();
    m_item->loadUserProperties();
    return m_item;
}

int UserProperties::count() const
{
    return int(owner()->m_userProps.size());
}

std::shared_ptr<UserProperty> UserProperties::item(int index) const
{
    const auto item = owner();
    if (index < 1 || index > item->m_userProps.size())
        throw Error(QStringLiteral("No user property at position %1").arg(index));
    // Position 1 is list index 0: with three properties, 1 to 3 pass and 0 or 4 throw. Plain new
    // is used because the constructor is private and make_shared isn't a friend.
    return std::shared_ptr<UserProperty>(new UserProperty(item, item->m_userProps.at(index - 1).name));
}

std::shared_ptr<UserProperty> UserProperties::find(const QString& name) const
{
    const auto item = owner();
    for (const auto& property : item->m_userProps) {
        if (property.name == name)
            return std::shared_ptr<UserProperty>(new UserProperty(item, name));
    }
    return nullptr;
}

std::shared_ptr<UserProperty> UserProperties::add(const QString& name, int type, bool addToFolderFields)
{
    const auto item = owner();
    if (type != Text && type != Number)
        throw Error(QStringLiteral("Unsupported user property type %1").arg(type));
    if (name.isEmpty())
        throw Error(QStringLiteral("A user property needs a name"));
    // A name already there with the same type returns before anything is changed, so neither the
    // item nor the folder's fields are touched.
    for (const auto& property : item->m_userProps) {
        if (property.name == name) {
            if (property.type != type)
                throw Error(QStringLiteral("The user property %1 exists with another type").arg(name));
            return std::shared_ptr<UserProperty>(new UserProperty(item, name));
        }
    }
    // The starting value matches the type: 0.0 for Number, an empty string for Text.
    item->m_userProps.append({ name, type, type == Number ? QVariant(0.0) : QVariant(QString()) });
    item->markDirty();
    if (addToFolderFields && item->m_store && item->m_folderId != 0) {
        // A transaction of its own, so that inside a write batch it joins the batch's: a statement
        // alone would commit at once, and wait there for every reader of the file.
        Store::Transaction transaction(*item->m_store);
        item->m_store->write(
            QStringLiteral("INSERT OR IGNORE INTO folder_fields(folder_id, name, type) VALUES (?, ?, ?)"),
            { item->m_folderId, name, type });
        transaction.commit();
    }
    return std::shared_ptr<UserProperty>(new UserProperty(item, name));
}

void UserProperties::remove(int index)
{
    const auto item = owner();
    if (index < 1 || index > item->m_userProps.size())
        throw Error(QStringLiteral("No user property at position %1").arg(index));
    // Later properties move down one position: after remove(1), the former second is the first.
    item->m_userProps.removeAt(index - 1);
    item->markDirty();
}

} // namespace qv::outlook
