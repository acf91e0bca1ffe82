/*
 * Searches the period store files of one folder for a copy equivalent to a given item. The outer
 * search opens the files one after another until one yields a copy; the inner one walks a store's
 * folder tree depth first, narrowing the items by identity before comparing them. A busy failure
 * met while reading a store travels up through both and ends the search, while other standard
 * exceptions end only the part they arose in.
 */
#include "engine/history/EarlierCopies.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/FamilyRoute.h"
#include "engine/core/LoggedBusy.h"
#include "engine/core/RunMemo.h"
#include "engine/periods/PeriodFileName.h"
#include "engine/stores/ItemComparison.h"
#include "engine/stores/ItemMarks.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Filter.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreLockWait.h"

#include <QDir>

namespace qv {

namespace {
    using ItemPtr = std::shared_ptr<outlook::Item>;

    // To be called from inside a catch block only: the bare throw passes on the exception being
    // handled, with its own type, and would end the program if none were.
    void passOnBusy(const std::exception& failure)
    {
        if (const auto* error = dynamic_cast<const outlook::Error*>(&failure); error && error->isBusy())
            throw;
    }

    // The first copy in the folder or below it that stands for the item and holds it. A busy file
    // is thrown, whatever else failed is passed over.
    ItemPtr heldIn(const std::shared_ptr<outlook::Folder>& folder, ItemFamily family, const ItemPtr& item,
        const QString& identity)
    {
        try {
            const auto matching = folder->items()->restrict(
                outlook::Filter::compare(EngineProcessValues::identityPropertyName(), QStringLiteral("="), identity));
            for (const ItemPtr& copy : *matching) {
                if (copy->typeName() == item->typeName() && ItemMarks::standsFor(*copy, *item)
                    && ItemComparison::compare(FamilyRoute::of(family).comparison, item, copy)
                        == osCompareItemResults::osEquivalent)
                    return copy;
            }
        } catch (const std::exception& failure) {
            // A folder whose items cannot be asked holds nothing found.
            passOnBusy(failure);
        }
        // A try of its own, so that a folder whose items could not be read still has its
        // subfolders searched.
        try {
            const auto below = folder->folders();
            // Outlook collections count from 1, so the last index is the count itself.
            for (int i = 1; i <= below->count(); ++i) {
                if (ItemPtr found = heldIn(below->item(i), family, item, identity))
                    return found;
            }
        } catch (const std::exception& failure) {
            passOnBusy(failure);
        }
        return nullptr;
    }

    QString nameOf(const std::shared_ptr<outlook::Folder>& folder)
    {
        return folder ? folder->name() : QString();
    }
} // namespace

std::optional<EarlierCopies::Held> EarlierCopies::holding(
    const QString& storePath, ItemFamily family, const ItemPtr& item, RunMemo* memo)
{
    if (!item || storePath.isEmpty())
        return std::nullopt;
    const std::optional<QString> identity = ItemMarks::carriedIdentity(*item);
    if (!identity)
        return std::nullopt;
    const QDir folder(storePath);
    // Sorted by name, so that the same files are tried in the same order whenever several hold a
    // copy.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        if (!PeriodFileName::parse(name))
            continue;
        const QString path = folder.filePath(name);
        // Met busy earlier in the operation: its hold was logged then.
        if (memo && memo->fileBusy(path))
            throw LoggedBusy(outlook::Error::busy(path));
        try {
            // A file another program holds is waited for as briefly as a call waits for one.
            const std::shared_ptr<outlook::Store> store
                = outlook::Store::open(path, false, false, outlook::StoreLockWait::callWaitMs);
            if (ItemPtr found = heldIn(outlook::Folder::create(store, store->rootFolderId()), family, item, *identity)) {
                // The copy lies in the store folder, whose parent is the agent's folder: hence one
                // step up for the one name and two for the other. A missing parent gives an empty
                // name.
                const std::shared_ptr<outlook::Folder> storeFolder = found->parent();
                return Held { found, name, nameOf(storeFolder ? storeFolder->parent() : nullptr), nameOf(storeFolder) };
            }
        } catch (const outlook::Error& failure) {
            if (!failure.isBusy())
                continue;
            // Noted before the failure leaves, so that the next item of the same operation stops
            // at the memo's check above instead of waiting for the file again.
            if (memo)
                memo->noteBusyFile(path);
            throw;
        } catch (const std::exception&) {
            continue;
        }
    }
    return std::nullopt;
}

} // namespace qv
