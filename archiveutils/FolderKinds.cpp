/*
 * Finds a folder kind by its name or by an item type number. Both lookups run the same linear
 * search and return a pointer into the constant table, which callers need not free.
 */
#include "archiveutils/FolderKinds.h"

#include <algorithm>

namespace qv {

namespace {

    constexpr bool rowsFollowTheirIds()
    {
        for (std::size_t row = 0; row < FolderKinds::all.size(); ++row) {
            if (std::size_t(FolderKinds::all[row].id) != row)
                return false;
        }
        return true;
    }
    // FolderKinds::of indexes the table without a search, so changing the order of the rows or of
    // the Ids alone must stop the build.
    static_assert(rowsFollowTheirIds(), "FolderKinds::of finds a kind by its Id as its row");

    const FolderKind* found(const auto& matches)
    {
        const auto at = std::find_if(FolderKinds::all.cbegin(), FolderKinds::all.cend(), matches);
        return at == FolderKinds::all.cend() ? nullptr : &*at;
    }

} // namespace

const FolderKind* FolderKinds::named(const QString& name)
{
    return found([&](const FolderKind& kind) { return name == QLatin1String(kind.name); });
}

const FolderKind* FolderKinds::ofItemType(qint32 itemType)
{
    return found([&](const FolderKind& kind) { return kind.holdsItemType(itemType); });
}

} // namespace qv
