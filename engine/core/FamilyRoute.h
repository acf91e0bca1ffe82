#pragma once

#include "engine/core/ItemKind.h"

#include <QList>
#include <QString>

namespace qv {

// How every level of the archive (a history over its periods, an agent store over its dated
// stores) routes the items of one handler family: which holders an add or import reaches, which a
// find asks, whether a find needs the item's identity, how a copy is deleted, the item type the
// family's typed operations take, and the names of its members (none where the family lacks the
// operation). Both levels read this one table.
struct FamilyRoute
{
    // Where an add or import goes among dated holders.
    enum class Target {
        // The holder covering the item's first date, or one made for it.
        OneByFirstDate,
        // The holder covering the item's last date, or one made for it.
        OneByLastDate,
        // Every holder the item's span reaches, and one made for its first date when none of them
        // covers that date.
        EveryReached,
    };
    // Which holders a find asks.
    enum class Find {
        // The holder covering the item's first date.
        Covering,
        // Every holder that ends after the item's first date (each level says whether "after"
        // includes the date itself).
        EveryFromFirstDate,
        // Every holder.
        Every,
    };
    // How a delete reaches an archived copy.
    enum class Removal {
        // A copy of the routed type goes through the holder covering its first date.
        ThroughCovering,
        // The copy deletes itself.
        CopyItself,
    };

    ItemFamily family;
    Target target;
    Find find;
    // Whether a find at the history first asks for the identity property: without it nothing of
    // the item was archived.
    bool needsIdentity;
    Removal removal;
    // The item type the family's add, import and find take; empty: any item.
    QString typeName;
    // The item type a delete hands through the covering holder (ThroughCovering only).
    QString routedRemovalType;
    // The members' names; nullptr where the family lacks the operation.
    const char* addMember;
    const char* importMember;
    const char* findMember;
    const char* deleteMember;
    const char* recurencesMember;

    bool files() const { return addMember != nullptr; }
    bool gathersRecurences() const { return recurencesMember != nullptr; }
    bool reachesEvery() const { return target == Target::EveryReached; }
    bool datedByLast() const { return target == Target::OneByLastDate; }

    // The row of the family.
    static const FamilyRoute& of(ItemFamily family);
    // Every row, in the order of the families.
    static const QList<FamilyRoute>& all();
};

} // namespace qv
