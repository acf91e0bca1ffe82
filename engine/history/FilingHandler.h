#pragma once

#include "engine/core/ItemFamily.h"
#include "interfaces/EngineTypes.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv {

// What a filing handler decides from the archived copies of an item, told apart from how the
// copies are found, compared, added and deleted, so that the decisions stand on their own.
//
// Every handler adds the item when no copy is found. With copies, the family's row of FamilyRoute
// names the policy (its Duplicates column) and the policy's counter and message.
//
// Four safeguards hold for every handler: the item is added at most once per filing, and never
// beside a copy equivalent to it, so that no store holds two equivalent copies of it; a copy is deleted as out of date
// only after its replacement was added (or while an equivalent copy stays), so neither a failed add nor a comparison
// error leaves the item without its archived copy; and a failed add makes the result False.
class FilingHandler
{
public:
    using ItemPtr = std::shared_ptr<outlook::Item>;

    struct Steps
    {
        std::function<FoundItems()> find;
        std::function<osCompareItemResults(const ItemPtr& copy)> compare;
        std::function<bool()> add;
        std::function<bool(const ItemPtr& copy)> remove;
        // Takes the identity off the item, so that it is filed as a new item.
        std::function<void()> dropIdentity;
        std::function<void(const QString& counter)> count;
        // The item's subject, for the messages.
        std::function<QString()> subject;
    };

    struct Outcome
    {
        bool result = false;
        // The handler's own message; empty when it has none.
        QString message;
    };

    // Runs the handler of the family's row (a family that does not file: False when copies are
    // found). A step's failure (an exception) ends the handler and reaches the caller.
    static Outcome run(ItemFamily family, const Steps& steps);
};

} // namespace qv
