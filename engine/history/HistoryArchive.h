#pragma once

#include "engine/agents/AgentArchive.h"
#include "engine/agents/PurgeArchive.h"

#include <functional>

namespace qv {

class History;

// The archive as the agent's history holds it: the history's periods, their agent stores and the
// history's filing and import dispatch by item type, and for a purge the archived copies that hold
// an item as the filing finds them (HistoryFiling::copiesOf). The history hands it to its agents; it does not
// own the history.
class HistoryArchive : public AgentArchive, public PurgeArchive
{
public:
    explicit HistoryArchive(std::weak_ptr<History> history);

    AutomationDate fileWatermark(const QString& agentName) override;
    FilingContext filingContext(const QString& agentName, const std::shared_ptr<Monitor>& monitor) override;
    bool fileItem(
        const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category) override;
    bool importItem(
        const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category) override;
    void refreshAgentStores(const QString& agentName) override;
    bool neverFiles(const std::shared_ptr<outlook::Item>& item) override;
    bool holds(const std::shared_ptr<outlook::Folder>& folder) override;
    FoundItems findCopies(
        ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item) override;
    std::optional<FilingContext> lookUpContext(const QString& agentName) override;
    FoundItems findCopies(
        ItemFamily family, const FilingContext& lookUps, const std::shared_ptr<outlook::Item>& item) override;

private:
    // The history, or AutomationError 91 once it has gone.
    std::shared_ptr<History> history() const;
    // The history, for filing or importing into it; throws while its archive folder is missing.
    std::shared_ptr<History> writableHistory(const FilingContext& filing) const;
    // Runs an item operation in which a store file already met busy (LoggedBusy) fails the item as
    // a whole: false, with no line about the steps that the hold kept from being done.
    static bool failsWhenBusy(const std::function<bool()>& operation);

    std::weak_ptr<History> m_history;
};

} // namespace qv
