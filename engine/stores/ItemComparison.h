#pragma once

#include "engine/core/ItemKind.h"
#include "interfaces/EngineTypes.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <memory>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

// How an item relates to one archived copy of it. Three methods:
//
//   - modification stamp (appointments, tasks, contacts, distribution lists, notes, and the generic
//     kinds that carry user properties): a copy that holds the item's content (CopyContent::holds)
//     is equivalent whatever its stamp; otherwise the item's LastModificationTime in the process's
//     stamp pattern, read as a number, against the copy's stamp property: a smaller item stamp
//     makes the copy more recent, any other out of date (a second is coarser than the edits it
//     must tell apart); a copy without the property (an imported copy) gives osError and logs
//     nothing;
//   - mail: the copy must hold its content (CopyContent::holds: its categories the item's but for
//     the archive's mark, the flag and read state, which a mail's copy never carries, aside);
//     never osFileMoreRecent;
//   - content (message kinds without user properties: meeting and task requests, reports): the
//     copy is equivalent when it holds the item's content, out of date otherwise.
//
// Every member traps its own failures (component "Stowlet", module "History", the member's name)
// and then answers osError (compareCategories: what it had found so far).
class ItemComparison
{
public:
    // The item against the copy by the comparison's member below; None: equivalent.
    static osCompareItemResults compare(CopyComparison comparison, const std::shared_ptr<outlook::Item>& item,
        const std::shared_ptr<outlook::Item>& copy);

    // By Utils.WithUserProperties of the item: the stamp comparison, else the content.
    static osCompareItemResults compareGenericItem(
        const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy);
    static osCompareItemResults compareGenericItemUserProp(
        const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy);
    static osCompareItemResults compareAppointmentItem(
        const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy);
    static osCompareItemResults compareTaskItem(
        const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy);
    // These three take both items through their own kind: any other kind is a type mismatch.
    static osCompareItemResults compareContactItem(
        const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy);
    static osCompareItemResults compareDistListItem(
        const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy);
    // The copy's stamp is looked up among the note's own properties.
    static osCompareItemResults compareNoteItem(
        const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy);
    static osCompareItemResults compareMailItem(
        const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy);

    // Whether every comma-separated piece of the item's categories (spaces around it trimmed, empty
    // pieces included) is one of the copy's pieces, letter case counting. An empty item text
    // matches any copy. Containment alone: whether a copy holds an item is CopyContent's rule.
    static bool compareCategories(const QString& itemCategories, const QString& copyCategories);

    // The stamp of a last-modification time: the time in the stamp pattern, read as the number it
    // begins with.
    static double stampOf(AutomationDate lastModificationTime);
};

} // namespace qv
