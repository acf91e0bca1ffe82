#pragma once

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
    switch (family) {
    case ItemFamily::Generic:
        return QStringLiteral("GenericItem");
    case ItemFamily::Mail:
        return QStringLiteral("MailItem");
    case ItemFamily::GenMessage:
        return QStringLiteral("GenMessageItem");
    case ItemFamily::Appointment:
        return QStringLiteral("AppointmentItem");
    case ItemFamily::Task:
        return QStringLiteral("TaskItem");
    case ItemFamily::Contact:
        return QStringLiteral("ContactItem");
    case ItemFamily::DistList:
        return QStringLiteral("DistListItem");
    case ItemFamily::Note:
        return QStringLiteral("NoteItem");
    }
    return QString();
}

// The item type that a family's typed operations take; empty for the families that take any item.
inline QString itemFamilyTypeName(ItemFamily family)
{
    switch (family) {
    case ItemFamily::Appointment:
    case ItemFamily::Task:
    case ItemFamily::Contact:
    case ItemFamily::DistList:
    case ItemFamily::Note:
    case ItemFamily::Mail:
        return itemFamilyName(family);
    case ItemFamily::Generic:
    case ItemFamily::GenMessage:
        break;
    }
    return QString();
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
