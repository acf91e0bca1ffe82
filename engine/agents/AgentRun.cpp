/*
 * Gives the agent's runs their common frame: one run at a time, failures trapped, an abort noticed
 * between steps, and a walk over sub-folders. A run's work goes through guarded, which releases
 * the batch and the waits when the work ends, whether or not it threw. bindMonitor comes before
 * beginBatch when the batch is to share the run's waits, since it discards an earlier batch. The
 * abort state is shared by the waits, the batch and the walks.
 */
#include "engine/agents/AgentRun.h"

#include "engine/agents/FolderCount.h"
#include "engine/agents/RunAgent.h"
#include "engine/core/RunGuard.h"
#include "archiveutils/ArchiveUtils.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/Monitor.h"
#include "engine/core/OutlookSession.h"
#include "engine/core/ItemKind.h"
#include "engine/stores/ItemMarks.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/ErrorTrap.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));
} // namespace

AgentRun::AgentRun(RunAgent& agent)
    : m_agent(agent)
{
}

AgentRun::~AgentRun() = default;

bool AgentRun::guarded(const char* routine, const std::function<bool(QString& message)>& body)
{
    // A refused run answers true, so callers do not take it for a failed one; the body is not
    // called.
    if (RunGuard::inProgress()) {
        s_trap.log(routine, QStringLiteral("A run is in progress"));
        return true;
    }
    // Stays false when the body throws, because the trap ends the failure before the assignment.
    bool result = false;
    QString message;
    std::exception_ptr busySession;
    s_trap.run(routine, [&] {
        // Busy is caught inside the trap, so that it is kept for the caller instead of ending
        // there as an ordinary failure.
        try {
            result = body(message);
        } catch (const OutlookSession::Busy&) {
            busySession = std::current_exception();
        }
    });
    // The batch goes first because it may share the waits.
    m_batch.reset();
    m_waits.reset();
    if (!message.isEmpty())
        s_trap.log(routine, message);
    // A run that could not begin for the mail client's held mailbox did nothing and logs nothing
    // more: the session logged the hold.
    if (busySession)
        std::rethrow_exception(busySession);
    return result;
}

void AgentRun::start()
{
    m_abort.clear();
    m_abortConfirmed = false;
    m_monitorType.reset();
}

std::shared_ptr<Monitor> AgentRun::bindMonitor()
{
    std::shared_ptr<Monitor> monitor = m_abort.follow(m_agent.monitor());
    m_batch.reset();
    m_waits.reset();
    m_waits.emplace([this] { return m_abort.requested(); }, monitor->givenUpFiles());
    return monitor;
}

RunBatch& AgentRun::beginBatch()
{
    m_batch.emplace();
    if (m_waits)
        m_waits->shareWith(*m_batch);
    else
        m_batch->setStopAsked([this] { return m_abort.requested(); });
    return *m_batch;
}

// Reports made during the work are held back: an abort drops them along with the exception it
// caused, while without an abort the exception goes on to the caller.
void AgentRun::afterWalk(const std::function<void()>& work)
{
    ErrorLogClient::Deferral reports;
    try {
        work();
    } catch (const std::exception&) {
        if (!m_abort.requested())
            throw;
    }
    if (m_abort.requested())
        reports.discard();
}

void AgentRun::confirmAbort(const std::shared_ptr<Monitor>& monitor)
{
    // A null monitor leaves the flag unset, so a later call with a monitor can still confirm.
    if (m_abortConfirmed || !monitor)
        return;
    m_abortConfirmed = true;
    monitor->ConfirmAbort();
}

void AgentRun::forecast(const std::shared_ptr<Monitor>& monitor, const std::shared_ptr<outlook::NameSpace>& session,
    const QStringList& paths, const std::function<bool(const QString& path)>& recurse)
{
    qint32 folderTotal = 0;
    qint32 itemTotal = 0;
    for (const QString& path : paths) {
        // A path without a folder adds nothing to either total.
        if (const std::shared_ptr<outlook::Folder> folder
            = ArchiveUtils::GetFolder(session, path, EngineUtils::trap())) {
            FolderCount::add(folderTotal, FolderCount::folders(folder, recurse(path)));
            FolderCount::add(itemTotal, FolderCount::items(folder, recurse(path)));
        }
    }
    monitor->ForecastCounterSet(QStringLiteral("AgentFolders"), folderTotal);
    monitor->ForecastCounterSet(QStringLiteral("AgentItems"), itemTotal);
}

bool AgentRun::walksInto(const std::shared_ptr<outlook::Folder>& folder)
{
    // The agent's folder type is read once per run.
    if (!m_monitorType)
        m_monitorType = m_agent.monitorType();
    return ArchiveUtils::FolderTypeName(folder->defaultItemType()) == *m_monitorType;
}

bool AgentRun::walkSubFolders(const std::shared_ptr<outlook::Folder>& folder,
    const std::function<bool(const std::shared_ptr<outlook::Folder>& sub)>& walk)
{
    const std::shared_ptr<outlook::Folders> below = folder->folders();
    const int count = below->count();
    // The mail client's collections count from 1.
    for (int i = 1; i <= count; ++i) {
        const std::shared_ptr<outlook::Folder> sub = below->item(i);
        if (!walksInto(sub))
            continue;
        // A failed sub-folder does not stop its siblings: if the second of three fails without an
        // abort, the third is still walked, m_clean becomes false and the answer is true. Only an
        // abort answers false.
        if (walk(sub))
            continue;
        if (m_abort.requested())
            return false;
        m_clean = false;
    }
    return true;
}

bool AgentRun::validItemType(const std::shared_ptr<outlook::Item>& item)
{
    const QString type = item->typeName();
    const ItemKind* kind = ItemKinds::of(type);
    if (kind && kind->filingFamily)
        return true;
    // A kind the archive knows but never files is passed over without a word.
    if (!kind)
        s_trap.log("ValidItemType", QStringLiteral("Unexpected Item Type: ") + type);
    return false;
}

QString AgentRun::categoryOf(const std::shared_ptr<outlook::Folder>& folder)
{
    // The mark comes from the full path, so folders of the same name in different places are told
    // apart by their paths.
    return ItemMarks::categoryMark(folder->folderPath());
}

} // namespace qv
