#pragma once

#include "interfaces/ConfigEntryRef.h"

#include <QString>

#include <memory>

namespace qv::outlook {
class Item;
}

namespace qv {

// A configuration subtree kept in an item as the XML text of a configuration entry; the period
// stores keep each period's structure record this way. The caller saves the item.
//
// Failures are logged (component "Stowlet", module "Utils", the routine's name) and never raised.
class ItemHeldConfig
{
public:
    // Gives the item the subject and the entry's XML text. False, with the item left as it was,
    // when the entry gives no text: an empty record would read back as a record without keys.
    static bool SaveConfigToItem(
        const std::shared_ptr<outlook::Item>& item, const QString& subject, const ConfigEntryRef& entry);
    // A new, detached entry made by the configuration server and loaded from the item's text; the
    // caller owns it. Null when the item's text is no configuration document, so that a damaged
    // record is never taken for an empty one.
    static ConfigEntryRef ExtractConfigFromItem(const std::shared_ptr<outlook::Item>& item);
};

} // namespace qv
