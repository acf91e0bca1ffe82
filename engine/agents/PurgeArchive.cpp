#include "engine/agents/PurgeArchive.h"

#include "engine/history/History.h"
#include "engine/history/HistoryPeriod.h"
#include "platform/automation/AutomationError.h"

namespace qv {

namespace {
    class HistoryPurgeArchive : public PurgeArchive
    {
    public:
        explicit HistoryPurgeArchive(std::weak_ptr<History> history)
            : m_history(std::move(history))
        {
        }

        FoundItems findCopies(
            ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item) override
        {
            const std::shared_ptr<History> history = m_history.lock();
            if (!history)
                throw AutomationError::objectNotSet();
            QList<std::shared_ptr<outlook::Item>> copies;
            for (const auto& period : history->periodList()) {
                // One period that cannot answer makes the whole answer unknown.
                const FoundItems found = period->findItem(family, agentName, item);
                if (!found)
                    return std::nullopt;
                copies += *found;
            }
            return copies;
        }

    private:
        std::weak_ptr<History> m_history;
    };
} // namespace

std::shared_ptr<PurgeArchive> PurgeArchive::ofHistory(const std::weak_ptr<History>& history)
{
    return std::make_shared<HistoryPurgeArchive>(history);
}

} // namespace qv
