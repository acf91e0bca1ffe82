#pragma once

#include "engine/core/ItemFamily.h"

#include <QString>
#include <memory>
#include <optional>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

class RunMemo;

// The copies of an item that an earlier configuration of the archive left in its store folder: a
// cleared configuration takes its periods and stores out of the history, while their files and
// copies stay, and the same configuration written again over the same folder finds none of them
// until a store is made again over the same folder. An item that carries its identity, and that no
// store of the history holds, may still be held there, whatever its date has become since (a
// contact's or list's date is its last change, which its identity moved on).
class EarlierCopies
{
public:
    // A copy found, and where it lies: the period store file's name in the store folder, and the
    // names of its store's folder and of the agent's folder above it.
    struct Held
    {
        std::shared_ptr<outlook::Item> copy;
        QString fileName;
        QString agentFolder;
        QString storeFolder;
    };

    // The first copy of the item, under its identity, in any folder of any period store file of
    // the store folder, that holds the item as the family compares it (equivalent); none when no
    // such copy is there. Files that are not stores, and folders that cannot be read, are passed
    // over. A file another program holds cannot be looked through now: that throws the busy
    // failure (outlook::Error), after a wait no longer than a call's, and the memo keeps the file
    // as busy for the rest of its operation, so that later items fail at once.
    static std::optional<Held> holding(
        const QString& storePath, ItemFamily family, const std::shared_ptr<outlook::Item>& item, RunMemo* memo);
};

} // namespace qv
