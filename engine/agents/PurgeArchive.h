#pragma once

#include "engine/core/FilingContext.h"
#include "engine/core/ItemFamily.h"

#include <QString>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
class Item;
} // namespace qv::outlook

namespace qv {

// What a purge asks of the archive: the archived copies of an item in the agent's stores, found as
// the filing finds them (an earlier configuration's copies in the store folder included). No list
// when a look-up failed or the item could not be placed, so that the caller keeps the item; a store
// file that another program holds, its hold logged where it was met, is thrown (LoggedBusy), the
// item kept too. The agent's owner hands it out (AgentOwner::purgeArchive).
class PurgeArchive
{
public:
    virtual ~PurgeArchive() = default;

    virtual FoundItems findCopies(
        ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item)
        = 0;
    // The context of a run of look-ups for the agent, whose look-ups keep what they found on their
    // way down (the stores' folders) for the next ones, so that each look-up past the first asks
    // its store only; none when the archive keeps nothing between look-ups.
    virtual std::optional<FilingContext> lookUpContext(const QString& /*agentName*/) { return std::nullopt; }
    // The same look-up within such a run.
    virtual FoundItems findCopies(
        ItemFamily family, const FilingContext& lookUps, const std::shared_ptr<outlook::Item>& item)
    {
        return findCopies(family, lookUps.agentName(), item);
    }
    // Whether the folder lies inside the archive (one of its period stores): nothing there is
    // purged.
    virtual bool holds(const std::shared_ptr<outlook::Folder>& folder) = 0;
};

} // namespace qv
