/*
 * Lets a purge ask the history about archived copies and folders without keeping the history
 * alive. Each question first turns the weak link into a shared one through history(), then goes to
 * the history's routing or to its folder test.
 */
#include "engine/history/HistoryPurgeArchive.h"

#include "engine/history/History.h"
#include "engine/history/PeriodRouting.h"
#include "platform/automation/AutomationError.h"

namespace qv {

HistoryPurgeArchive::HistoryPurgeArchive(std::weak_ptr<History> history)
    : m_history(std::move(history))
{
}

std::shared_ptr<History> HistoryPurgeArchive::history() const
{
    std::shared_ptr<History> held = m_history.lock();
    if (!held)
        throw AutomationError::objectNotSet();
    return held;
}

FoundItems HistoryPurgeArchive::findCopies(
    ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item)
{
    // Held in a local for the whole look-up, so the history cannot be destroyed while its periods
    // are being searched.
    const std::shared_ptr<History> held = history();
    // The history's own look-up across its periods, as its Find members use it.
    const QByteArray routine = (QStringLiteral("Find") + itemFamilyName(family)).toLatin1();
    // The pointer from constData() is good only while routine lives, which is until find returns.
    return held->routing().find(routine.constData(), family, agentName, item);
}

bool HistoryPurgeArchive::holds(const std::shared_ptr<outlook::Folder>& folder)
{
    return history()->holdsFolder(folder);
}

} // namespace qv
