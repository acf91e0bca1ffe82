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

// How every level of the archive (a history over its periods, an agent store over its dated
// stores, a dated store over its folder) handles the items of one handler family: which holders an
// add or import reaches, which a find asks and how a store finds a copy, whether a find needs the
// item's identity, how a copy is deleted, what a filing does with the copies it finds, the item type
// the family's typed operations take, and the names of its members (none where the family lacks the
// operation). Every level reads this one table.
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
    // How a dated store finds the archived copies of an item in its folder.
    enum class Lookup {
        // As the item's own kind is found (any kind filed).
        ByItemKind,
        // Mail: through the store's search list, by received time and subject, then by text.
        SearchList,
        // The same object: by type, creation time and subject.
        SameObject,
        // By the identity stamp, among the items of the family's type.
        Identity,
    };
    // How a delete reaches an archived copy.
    enum class Removal {
        // A copy of the routed type goes through the holder covering its first date.
        ThroughCovering,
        // The copy deletes itself.
        CopyItself,
    };
    // What a filing does with the archived copies its find returns (none found: the item is
    // added). Whatever the policy, a copy goes as out of date only once its replacement is added.
    enum class Duplicates {
        // The family does not file.
        None,
        // Each copy is compared: an equivalent copy counts "Duplicates" and stays; a more recent
        // one counts "FileCopiesMoreRecent", stays, and the item is filed anew without its
        // identity ("NewItems"); an out-of-date one is replaced ("Updates").
        CompareEach,
        // Each copy is compared: every equivalent copy counts "Duplicates" and all but the first
        // go; out-of-date copies go ("Updates" each) and the item is added ("NewItems") when no
        // equivalent copy stays.
        KeepFirstEquivalent,
        // The item is added to every store its span reaches but those where a copy holds it, and
        // the copies that are not equivalent go ("Updates" once; "Duplicates" when every copy
        // was equivalent); after a comparison error every copy goes.
        ReplaceAll,
        // The copies are compared until one differs: all equivalent counts "Duplicates" once,
        // else the item is added beside them (counting addedBesideCounter).
        AddWhenAnyDiffers,
    };

    ItemFamily family;
    // The family's part of the members' names: "GenericItem", "MailItem", ...
    QString name;
    Target target;
    Find find;
    // Whether a find at the history first asks for the identity property: without it nothing of
    // the item was archived.
    bool needsIdentity;
    Lookup lookup;
    // The family whose find looks up an item without user properties (filed without an identity,
    // so its copies are found another way); none: the family's own.
    std::optional<ItemFamily> bareLookup {};
    Removal removal;
    // The item type the family's add, import and find take; empty: any item (an add or import
    // then goes by the item's own kind).
    QString typeName;
    // The item type a delete hands through the covering holder (ThroughCovering only).
    QString routedRemovalType {};
    // Whether a period's find takes only an item of typeName (another type is a type mismatch).
    bool periodFindsTyped = false;
    // Whether a period's add and import take only an item of typeName.
    bool periodAddsTyped = false;
    // How a filing compares the item with each copy it found.
    CopyComparison comparison = CopyComparison::None;
    Duplicates duplicates = Duplicates::None;
    // The counter of an item added beside differing copies (AddWhenAnyDiffers).
    const char* addedBesideCounter = nullptr;
    // What is logged, before the item's subject, when the replacing copy cannot be added
    // (ReplaceAll); nullptr: nothing.
    const char* failedReplaceText = nullptr;
    // The members' names; nullptr where the family lacks the operation.
    const char* addMember = nullptr;
    const char* importMember = nullptr;
    const char* findMember = nullptr;
    const char* deleteMember = nullptr;
    const char* recurencesMember = nullptr;

    bool files() const { return addMember != nullptr; }
    bool deletes() const { return deleteMember != nullptr; }
    bool gathersRecurences() const { return recurencesMember != nullptr; }
    bool reachesEvery() const { return target == Target::EveryReached; }
    bool datedByLast() const { return target == Target::OneByLastDate; }

    // The row of the family.
    static const FamilyRoute& of(ItemFamily family);
    // The family whose look-up finds the item's archived copies when the family files it: its
    // bare look-up for an item without user properties (archived without an identity), else the
    // family itself.
    static ItemFamily lookupFamilyOf(ItemFamily family, const std::shared_ptr<outlook::Item>& item);
    // The row whose recurring items of the type name are gathered; nullptr when there is none.
    static const FamilyRoute* gatheringType(const QString& typeName);
    // Every row, in the order of the families.
    static const QList<FamilyRoute>& all();
};

} // namespace qv
