#pragma once

#include "engine/core/FileSpan.h"
#include "engine/core/FilingContext.h"
#include "engine/core/ItemFamily.h"
#include "engine/history/EarlierCopies.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

class PeriodRouting;

// What filing or importing one item does at the history, with the context the operation carries
// down: the item's type gives its family (see filingFamilyOf), and the family's filing handler
// (FilingHandler) finds its archived copies (copiesOf), compares them with the item, adds a copy,
// deletes outdated ones and counts the outcome on the context's monitor. Every member traps its
// own failures (component "Stowlet", module "History", the routine named) and returns False.
class HistoryFiling
{
public:
    // Takes the store that an earlier configuration left over the copy found into the history
    // (its period and the agent's dated store, over their files and folders), marked as met by the
    // operation; False when the history cannot hold it there.
    using TakeOver = std::function<bool(const EarlierCopies::Held& held, const FilingContext& filing)>;

    // storePath gives the history's store folder as it is now.
    HistoryFiling(PeriodRouting& routing, std::function<QString()> storePath, TakeOver takeOver);

    // The one answer to which archived copies hold the item, for the filing and the purge alike:
    // the copies the periods hold (looked up by the family `find`), and, for an item carrying its
    // identity that none of them holds, a copy an earlier configuration left in the store folder
    // that holds it as `compared` compares (EarlierCopies). Such a copy's store is taken into the
    // history first, so that the purge, the watermark and the counts find it as the filing does;
    // where it cannot be, the copy found is the answer. No list when the look-up failed; a period
    // file another program holds throws its busy failure, so that the item waits for the next run.
    FoundItems copiesOf(const char* routine, ItemFamily find, ItemFamily compared, const FilingContext& filing,
        const std::shared_ptr<outlook::Item>& item, FileSpan::Once& span);

    // By the item's type name: False, with nothing logged, for a type the archive does not handle.
    bool file(const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category);
    // Logged under "File", as filing is.
    bool import(const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category);
    // The filing handler of the family.
    bool fileItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const QString& category);
    // Whether filing the item fails whatever the state of the archive, until the item itself
    // changes: a type the archive does not handle, an "Ink" mail, dates that give no usable span.
    // Nothing is logged; a failure to tell counts as False.
    static bool neverFiles(const std::shared_ptr<outlook::Item>& item);
    // Takes the first identity property off the item (a note's from its own properties); the item
    // is not saved.
    static void deleteStowletID(const std::shared_ptr<outlook::Item>& item);

private:
    PeriodRouting& m_routing;
    std::function<QString()> m_storePath;
    TakeOver m_takeOver;
};

} // namespace qv
