#include "engine/history/HistoryArchive.h"

#include "engine/core/FileSpan.h"
#include "engine/core/FileSteps.h"
#include "engine/core/LoggedBusy.h"
#include "engine/history/History.h"
#include "platform/automation/AutomationError.h"

namespace qv {

HistoryArchive::HistoryArchive(std::weak_ptr<History> history)
    : m_history(std::move(history))
{
}

std::shared_ptr<History> HistoryArchive::history() const
{
    return requireLinked(m_history);
}

std::shared_ptr<History> HistoryArchive::writableHistory(const FilingContext& filing) const
{
    // A vanished archive folder fails the run as a whole: its items wait for the folder.
    const std::shared_ptr<History> held = history();
    if (held->archiveFolderVanished(&filing.memo()))
        throw AutomationError(FileSteps::PathNotFound, held->archiveFolderVanishedText());
    return held;
}

AutomationDate HistoryArchive::fileWatermark(const QString& agentName)
{
    return history()->fileWatermark(agentName);
}

FilingContext HistoryArchive::filingContext(const QString& agentName, const std::shared_ptr<Monitor>& monitor)
{
    return history()->filingContext(agentName, monitor);
}

bool HistoryArchive::fileItem(
    const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return failsWhenBusy([&] { return writableHistory(filing)->file(filing, item, category); });
}

bool HistoryArchive::importItem(
    const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return failsWhenBusy([&] { return writableHistory(filing)->import(filing, item, category); });
}

bool HistoryArchive::failsWhenBusy(const std::function<bool()>& operation)
{
    try {
        const LoggedBusy::PassesOn busyPassesOn;
        return operation();
    } catch (const LoggedBusy&) {
        return false;
    }
}

bool HistoryArchive::neverFiles(const std::shared_ptr<outlook::Item>& item)
{
    return History::neverFiles(item);
}

bool HistoryArchive::holds(const std::shared_ptr<outlook::Folder>& folder)
{
    return history()->holdsFolder(folder);
}

void HistoryArchive::refreshAgentStores(const QString& agentName)
{
    // The agent's stores that its run wrote to take their newest item as their watermark; the
    // agent's search lists are built afresh on next use. Other agents' stores are left alone.
    history()->resetAgentStores(agentName);
}

FoundItems HistoryArchive::findCopies(
    ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item)
{
    return findCopies(family, history()->filingContext(agentName, nullptr), item);
}

std::optional<FilingContext> HistoryArchive::lookUpContext(const QString& agentName)
{
    return history()->filingContext(agentName, nullptr);
}

FoundItems HistoryArchive::findCopies(
    ItemFamily family, const FilingContext& lookUps, const std::shared_ptr<outlook::Item>& item)
{
    const std::shared_ptr<History> held = history();
    // A store file met busy before fails the look-up as a whole (LoggedBusy), for the caller to
    // keep the item.
    const LoggedBusy::PassesOn busyPassesOn;
    // The filing's own answer to which copies hold the item.
    const QByteArray routine = (QStringLiteral("Find") + itemFamilyName(family)).toLatin1();
    FileSpan::Once span(item);
    return held->filing().copiesOf(routine.constData(), family, family, lookUps, item, span);
}

} // namespace qv
