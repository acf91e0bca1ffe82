#pragma once

#include "engine/core/ItemFamily.h"

#include <QList>
#include <QString>
#include <memory>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

// The copies of an item that an earlier configuration of the archive left in its store folder: a
// cleared configuration takes its periods and stores out of the history, while their files and
// copies stay, and the same configuration written again over the same folder finds none of them
// until a store is made again over the same folder. An item that carries its identity, and that no
// store of the history holds, may still be held there, whatever its date has become since (a
// contact's or list's date is its last change, which its identity moved on).
class EarlierCopies
{
public:
    // The first copy of the item, under its identity, in any folder of any period store file of
    // the store folder, that holds the item as the family compares it (equivalent); none when no
    // such copy is there. Files and folders that cannot be read are passed over.
    static QList<std::shared_ptr<outlook::Item>> holding(
        const QString& storePath, ItemFamily family, const std::shared_ptr<outlook::Item>& item);
};

} // namespace qv
