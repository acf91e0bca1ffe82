#pragma once

#include "engine/agents/PurgeArchive.h"

namespace qv {

class History;

// The archive a purge reads as the agent's history holds it: the archived copies found by the
// history's own look-up across its periods, as its Find members use it. The history hands it to
// its agents; it does not own the history.
class HistoryPurgeArchive : public PurgeArchive
{
public:
    explicit HistoryPurgeArchive(std::weak_ptr<History> history);

    FoundItems findCopies(
        ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item) override;
    bool holds(const std::shared_ptr<outlook::Folder>& folder) override;

private:
    // The history, or AutomationError 91 once it has gone.
    std::shared_ptr<History> history() const;

    std::weak_ptr<History> m_history;
};

} // namespace qv
