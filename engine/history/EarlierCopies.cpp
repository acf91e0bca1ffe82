#include "engine/history/EarlierCopies.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/FamilyRoute.h"
#include "engine/periods/PeriodFileName.h"
#include "engine/stores/ItemComparison.h"
#include "engine/stores/ItemMarks.h"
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

    // The first copy in the folder or below it that stands for the item and holds it.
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
        } catch (const std::exception&) {
            // A folder whose items cannot be asked holds nothing found.
        }
        try {
            const auto below = folder->folders();
            for (int i = 1; i <= below->count(); ++i) {
                if (ItemPtr found = heldIn(below->item(i), family, item, identity))
                    return found;
            }
        } catch (const std::exception&) {
        }
        return nullptr;
    }
} // namespace

QList<ItemPtr> EarlierCopies::holding(const QString& storePath, ItemFamily family, const ItemPtr& item)
{
    if (!item || storePath.isEmpty())
        return {};
    const std::optional<QString> identity = ItemMarks::carriedIdentity(*item);
    if (!identity)
        return {};
    const QDir folder(storePath);
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        if (!PeriodFileName::parse(name))
            continue;
        std::shared_ptr<outlook::Store> store;
        try {
            // A file another program holds is waited for as briefly as a call waits for one.
            store = outlook::Store::open(folder.filePath(name), false, false, outlook::StoreLockWait::callWaitMs);
        } catch (const std::exception&) {
            continue;
        }
        if (ItemPtr found = heldIn(outlook::Folder::create(store, store->rootFolderId()), family, item, *identity))
            return { found };
    }
    return {};
}

} // namespace qv
