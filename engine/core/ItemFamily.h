#pragma once

#include "engine/core/FamilyRoute.h"
#include "engine/core/ItemKind.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

class ObjectHandle;

// Archived copies as a lookup found them, in the order found; no list (std::nullopt) when the
// lookup failed or the item could not be dated.
using FoundItems = std::optional<QList<std::shared_ptr<outlook::Item>>>;

// Found copies as clients see them: a collection without keys, or Nothing when the lookup failed.
ObjectHandle foundItemsCollection(const FoundItems& found);

// The family's part of the members' names: "GenericItem", "MailItem", "GenMessageItem", ...
inline QString itemFamilyName(ItemFamily family)
{
    return FamilyRoute::of(family).name;
}

// The item, which a typed operation takes only of its own type (no type name: any item). Throws
// AutomationError 91 for no item and 13 for another type.
const outlook::Item& requireItemOfType(const std::shared_ptr<outlook::Item>& item, const QString& typeName);

// The family that files and imports an item of the type name (letter case counts); none for a
// type the archive does not handle.
inline std::optional<ItemFamily> filingFamilyOf(const QString& typeName)
{
    const ItemKind* kind = ItemKinds::of(typeName);
    return kind ? kind->filingFamily : std::nullopt;
}

} // namespace qv
