/*
 * Counts folders and items over a tree by recursion, depth first. Each level runs in its own trap
 * and returns what it had reached, so a failing sub-folder still adds its partial count to its
 * parent and the siblings are counted after it. Both walks sum through add.
 */
#include "engine/agents/FolderCount.h"

#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Items.h"

#include <limits>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));
} // namespace

void FolderCount::add(qint32& total, qint64 count)
{
    // The sum is taken in 64 bits and checked before total is written, so 2147483647 plus 1 throws
    // and leaves total as it was.
    const qint64 sum = qint64(total) + count;
    if (sum > std::numeric_limits<qint32>::max() || sum < std::numeric_limits<qint32>::min())
        throw AutomationError::overflow();
    total = qint32(sum);
}

qint32 FolderCount::folders(const std::shared_ptr<outlook::Folder>& folder, bool recurse)
{
    qint32 count = 0;
    s_trap.run("CountFolders", [&] {
        if (recurse) {
            const std::shared_ptr<outlook::Folders> below = folder->folders();
            for (int i = 1; i <= below->count(); ++i)
                add(count, folders(below->item(i), recurse));
        }
        add(count, 1);
    });
    return count;
}

qint32 FolderCount::items(const std::shared_ptr<outlook::Folder>& folder, bool recurse)
{
    qint32 count = 0;
    s_trap.run("CountItems", [&] {
        if (recurse) {
            const std::shared_ptr<outlook::Folders> below = folder->folders();
            for (int i = 1; i <= below->count(); ++i)
                add(count, items(below->item(i), recurse));
        }
        add(count, folder->items()->count());
    });
    return count;
}

} // namespace qv
