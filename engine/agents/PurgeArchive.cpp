/*
 * Answers a purge's questions about the archive by passing them to a history it does not own. Each
 * call locks the history for its own duration and throws once it is gone.
 */
#include "engine/agents/PurgeArchive.h"

#include "engine/history/History.h"
#include "engine/history/PeriodRouting.h"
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

        // No look-up context is offered here, so the base class's overload for a run of look-ups
        // ends in this one, with only the agent's name.
        FoundItems findCopies(
            ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item) override
        {
            const std::shared_ptr<History> history = m_history.lock();
            if (!history)
                throw AutomationError::objectNotSet();
            // The history's own look-up across its periods, as its Find members use it.
            const QByteArray routine = (QStringLiteral("Find") + itemFamilyName(family)).toLatin1();
            return history->routing().find(routine.constData(), family, agentName, item);
        }

        bool holds(const std::shared_ptr<outlook::Folder>& folder) override
        {
            // Returning false for a lost history would let the purge go on into an unchecked
            // folder.
            const std::shared_ptr<History> history = m_history.lock();
            if (!history)
                throw AutomationError::objectNotSet();
            return history->holdsFolder(folder);
        }

    private:
        std::weak_ptr<History> m_history;
    };
} // namespace

// An expired history is accepted here and shows only at the first question.
std::shared_ptr<PurgeArchive> PurgeArchive::ofHistory(const std::weak_ptr<History>& history)
{
    return std::make_shared<HistoryPurgeArchive>(history);
}

} // namespace qv
