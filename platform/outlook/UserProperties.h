#pragma once

#include <QString>

#include <memory>

namespace qv::outlook {

class Item;
class UserProperty;

// An item's user properties, in the order they were added. Names are unique within an item.
// Changes belong to the item and are saved, copied and moved with it.
class UserProperties
{
public:
    // The kinds of user property the system uses.
    static constexpr int Text = 1;
    static constexpr int Number = 3;

    int count() const;
    // 1-based, as on the mail client.
    std::shared_ptr<UserProperty> item(int index) const;
    // The property of that name, or nullptr when the item has none.
    std::shared_ptr<UserProperty> find(const QString& name) const;
    // Adds a property (Text or Number; other kinds throw). With addToFolderFields the name is
    // also recorded as a field of the item's folder. Adding a name that exists with the same
    // kind returns the existing property; with another kind it throws.
    std::shared_ptr<UserProperty> add(const QString& name, int type, bool addToFolderFields = true);
    // Removes the property at the 1-based position.
    void remove(int index);

private:
    friend class Item;
    explicit UserProperties(const std::shared_ptr<Item>& item);
    std::shared_ptr<Item> owner() const;

    std::shared_ptr<Item> m_item;
};

} // namespace qv::outlook
