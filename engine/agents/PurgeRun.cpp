#include "engine/agents/PurgeRun.h"

#include "engine/agents/FolderCount.h"
#include "engine/agents/FolderStamps.h"
#include "engine/agents/PurgeAgent.h"
#include "engine/agents/PurgeArchive.h"
#include "engine/agents/PurgeSelection.h"
#include "archiveutils/ArchiveUtils.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/ItemKind.h"
#include "engine/core/Monitor.h"
#include "engine/core/OutlookSession.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Filter.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreLockWait.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QScopeGuard>

#include <functional>
#include <utility>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));
} // namespace

PurgeRun::PurgeRun(PurgeAgent& agent, std::shared_ptr<PurgeArchive> archive)
    : m_agent(agent)
    , m_archive(std::move(archive))
{
}

PurgeRun::~PurgeRun() = default;

// The outermost public call of a purge holds the batch that its deletions join; it commits them
// when the call ends, whichever way it ends. The deletions count as purged once committed.
class PurgeRun::Batching
{
public:
    explicit Batching(PurgeRun& run)
        : m_run(run)
        , m_owner(!run.m_batch)
    {
        if (!m_owner)
            return;
        m_run.m_batch.emplace();
        if (m_run.m_waits)
            m_run.m_waits->shareWith(*m_run.m_batch);
        else
            m_run.m_batch->setStopAsked([run = &m_run] { return run->m_abort.requested(); });
        m_run.m_abortConfirmed = false;
        m_run.m_failed = false;
        m_run.m_uncommitted = 0;
        m_run.m_lookUps.reset();
        m_run.m_batch->setAfterCommit([&run](bool committed) { run.afterCommit(committed); });
    }
    ~Batching()
    {
        if (!m_owner)
            return;
        m_run.m_batch->commit();
        m_run.m_batch.reset();
        m_run.m_lookUps.reset();
    }
    Batching(const Batching&) = delete;
    Batching& operator=(const Batching&) = delete;

    // The owner commits what is pending: whether every deletion of its call was made and is on
    // disk. Calls nested in the owner's leave that to it.
    bool settled()
    {
        if (!m_owner)
            return true;
        m_run.m_batch->commit();
        return m_run.m_batch->allCommitted() && !m_run.m_failed;
    }

private:
    PurgeRun& m_run;
    bool m_owner;
};

std::optional<FilingContext>& PurgeRun::lookUps()
{
    if (!m_lookUps)
        m_lookUps.emplace(m_archive->lookUpContext(m_agent.name()));
    return *m_lookUps;
}

void PurgeRun::afterCommit(bool committed)
{
    const qint32 deleted = std::exchange(m_uncommitted, 0);
    if (!committed) {
        // Rolled back as the batch gave way to another program's reader: the deletion checks and
        // deletes those items again.
        if (m_batch && m_batch->gaveWay() && m_batch->redoneWhenGivenWay())
            return;
        // Rolled back (logged by the batch): those items stay, and the run is not complete.
        m_failed = true;
        return;
    }
    const std::shared_ptr<Monitor> watcher = monitor();
    for (qint32 i = 0; i < deleted; ++i)
        watcher->ProgressCounterIncrement(QStringLiteral("PurgedItems"));
}

void PurgeRun::betweenItems()
{
    if (m_batch)
        m_batch->betweenItems();
}

void PurgeRun::confirmAbort()
{
    if (m_abortConfirmed)
        return;
    m_abortConfirmed = true;
    monitor()->ConfirmAbort();
}

bool PurgeRun::isGenMessageType(const QString& typeName)
{
    const ItemKind* kind = ItemKinds::of(typeName);
    return kind && kind->genMessage;
}

bool PurgeRun::isGenMessageItem(const std::shared_ptr<outlook::Item>& item)
{
    return item && isGenMessageType(item->typeName());
}

std::shared_ptr<Monitor> PurgeRun::monitor()
{
    return m_abort.monitor() ? m_abort.monitor() : bindMonitor();
}

std::shared_ptr<Monitor> PurgeRun::bindMonitor()
{
    return m_abort.follow(m_agent.monitor());
}

bool PurgeRun::run()
{
    bool result = false;
    std::exception_ptr busySession;
    s_trap.run("RunPurge", [&] {
        try {
            if (m_agent.purgeDisabled()) {
                result = true;
                return;
            }
            const std::shared_ptr<Monitor> watcher = bindMonitor();
            m_abort.clear();
            m_waits.emplace([this] { return m_abort.requested(); }, watcher->givenUpFiles());
            const auto endWaits = qScopeGuard([this] { m_waits.reset(); });
            Batching batching(*this);
            const std::shared_ptr<outlook::NameSpace> session = m_agent.nameSpace();
            const bool recurse = m_agent.subFolders();
            qint32 folderTotal = 0;
            qint32 itemTotal = 0;
            for (const QString& path : m_agent.folders()) {
                if (const auto folder = ArchiveUtils::GetFolder(session, path, EngineUtils::trap())) {
                    FolderCount::add(folderTotal, FolderCount::folders(folder, recurse));
                    FolderCount::add(itemTotal, FolderCount::items(folder, recurse));
                }
            }
            watcher->ForecastCounterSet(QStringLiteral("AgentFolders"), folderTotal);
            watcher->ForecastCounterSet(QStringLiteral("AgentItems"), itemTotal);
            watcher->setPurging(true);
            for (const QString& path : m_agent.folders()) {
                const auto folder = ArchiveUtils::GetFolder(m_agent.nameSpace(), path, EngineUtils::trap());
                if (!folder)
                    continue;
                if (!purgeFolder(folder, recurse)) {
                    batching.settled();
                    watcher->setPurging(false);
                    return;
                }
            }
            // What was deleted is on disk before the run is reported complete; a deletion that failed
            // or was rolled back leaves the run incomplete, and the purge due.
            if (!batching.settled()) {
                watcher->setPurging(false);
                s_trap.log("RunPurge",
                    QStringLiteral("The purge did not complete: some deletions failed or could not be "
                                   "written, and those items stay"));
                return;
            }
            watcher->setPurging(false);
            for (const char* counter : { "AgentFolders", "AgentItems", "FolderItems" })
                watcher->ForecastCounterClear(QString::fromLatin1(counter));
            for (const char* counter : { "Progress", "CompletedFolders", "PurgedItems", "NoFileEquivalants", "NotInFile" })
                watcher->ProgressCounterClear(QString::fromLatin1(counter));
            m_agent.setLastPurge(AutomationDateTime::now());
            result = true;
        } catch (const OutlookSession::Busy&) {
            busySession = std::current_exception();
        }
    });
    if (!result && m_abort.monitor())
        m_abort.monitor()->setPurging(false);
    // A purge that could not begin for the mail client's held mailbox did nothing and logs nothing
    // more: the session logged the hold.
    if (busySession)
        std::rethrow_exception(busySession);
    return result;
}

bool PurgeRun::purgeFolder(const std::shared_ptr<outlook::Folder>& folder, bool recurse)
{
    QString message;
    bool result = false;
    s_trap.run("PurgeFolder", [&] {
        if (!folder)
            throw AutomationError::objectNotSet();
        // Never a folder of the archive itself (a watched folder added before such folders were
        // refused): passed over, so that the run goes on with the others.
        if (m_archive->holds(folder)) {
            message = QStringLiteral("A folder inside the archive is not purged: ") + folder->folderPath();
            result = true;
            return;
        }
        const std::shared_ptr<Monitor> watcher = monitor();
        Batching batching(*this);
        if (m_depth == 0) {
            watcher->ForecastCounterSet(QStringLiteral("AgentItems"), FolderCount::items(folder, recurse));
            watcher->ForecastCounterSet(QStringLiteral("AgentFolders"), FolderCount::folders(folder, recurse));
        }
        ++m_depth;
        struct Unnest
        {
            qint16& depth;
            ~Unnest() { --depth; }
        } unnest { m_depth };
        result = walkFolder(folder, recurse, message);
        if (!batching.settled())
            result = false;
    });
    if (!message.isEmpty())
        s_trap.log("PurgeFolder", message);
    return result;
}

bool PurgeRun::walkFolder(const std::shared_ptr<outlook::Folder>& folder, bool recurse, QString& message)
{
    const std::shared_ptr<Monitor> watcher = monitor();
    if (recurse) {
        const QString agentType = m_agent.monitorType();
        const auto below = folder->folders();
        for (int i = 1; i <= below->count(); ++i) {
            const auto sub = below->item(i);
            if (ArchiveUtils::FolderTypeName(sub->defaultItemType()) != agentType)
                continue;
            if (!purgeFolder(sub, recurse))
                return false;
        }
    }
    const auto items = folder->items();
    watcher->ForecastCounterSet(QStringLiteral("FolderItems"), items->count());
    watcher->setCurrentFolder(folder);

    // One walk of the folder, a light look a page at a time, finds the types present (in the
    // order of each type's last item in the folder) and each type's candidates (those passing its
    // selection's filter), so that no type walks the folder again.
    const Selections selections = selectionsIn(folder);
    QHash<QString, outlook::Filter> filterOfType;
    for (const auto& [typeName, selection] : selections)
        filterOfType.insert(typeName, outlook::Filter::parse(selection->filterText()));
    QStringList order;
    QHash<QString, QList<qint64>> candidates;
    FolderStamps pages(items);
    pages.setFilterOfType(filterOfType);
    for (QList<outlook::Items::Stamp> page = pages.nextPage(); !page.isEmpty(); page = pages.nextPage()) {
        for (const outlook::Items::Stamp& stamp : std::as_const(page)) {
            order.removeOne(stamp.typeName);
            order.append(stamp.typeName);
            if (stamp.passes)
                candidates[stamp.typeName].append(stamp.position);
        }
        betweenItems();
        if (m_abort.requested()) {
            confirmAbort();
            watcher->setCurrentFolder(nullptr);
            return false;
        }
    }
    for (const QString& typeName : order) {
        const ItemKind* kind = ItemKinds::of(typeName);
        if (!kind) {
            message = QStringLiteral("Unexpected Item Type: ") + typeName;
            continue;
        }
        // A kind the archive knows but never purges is passed over without a word.
        const auto selection = selections.find(typeName);
        if (selection == selections.end())
            continue;
        if (selection->second->select(candidates.value(typeName)))
            continue;
        if (m_abort.requested()) {
            watcher->setCurrentFolder(nullptr);
            return false;
        }
        message = QStringLiteral("Failure atempting to Purge: ") + typeName + QStringLiteral("(s) From: ")
            + folder->folderPath();
    }
    watcher->ProgressCounterIncrement(QStringLiteral("CompletedFolders"));
    watcher->setCurrentFolder(nullptr);
    return true;
}

PurgeRun::Selections PurgeRun::selectionsIn(const std::shared_ptr<outlook::Folder>& folder)
{
    Selections selections;
    for (const ItemKind& kind : ItemKinds::all()) {
        if (!kind.purge)
            continue;
        const QString typeName = QString::fromLatin1(kind.typeName);
        selections.emplace(typeName, std::make_unique<PurgeSelection>(*this, *kind.purge, typeName, folder));
    }
    return selections;
}

bool PurgeRun::purgeType(const std::shared_ptr<outlook::Folder>& folder, const QString& typeName)
{
    const PurgeKind* kind = PurgeSelection::kindOfType(typeName);
    if (!kind || !folder)
        return false;
    Batching batching(*this);
    PurgeSelection selection(*this, *kind, typeName, folder);
    const bool selected = selection.select();
    return batching.settled() && selected;
}

bool PurgeRun::askToContinue(qint32 count, const std::shared_ptr<outlook::Folder>& folder, const QString& itemType)
{
    if (m_agent.purgeNotify() != qint32(slPurgeNotify::PNAsk))
        return true;
    QVariant type = QVariant::fromValue(qint32(SLNotifyType::NTPurgeWarning));
    QVariant details
        = PurgeNotifyDetails { count, itemType, folder->folderPath(), m_agent.name(), m_agent.index() }.toVariant();
    // Only an explicit "continue" lets the batch go; no answer, another answer or a failed
    // question (logged) keeps it: nothing is deleted, so nothing failed to be.
    const qint16 answer = s_trap.value(
        "DeleteItems", qint16(slPurgeNotifyResult::PRDontContinue), [&] { return m_agent.notify(type, details); });
    return answer == qint16(slPurgeNotifyResult::PRContinue);
}

bool PurgeRun::deleteItems(
    const QList<PurgeCandidate>& queue, const std::shared_ptr<outlook::Folder>& folder, const QString& itemType)
{
    bool result = false;
    const bool ran = s_trap.run("DeleteItems", [&] {
        if (queue.isEmpty()) {
            result = true;
            return;
        }
        if (!folder)
            throw AutomationError::objectNotSet();
        if (m_archive->holds(folder))
            throw AutomationError(
                5, QStringLiteral("A folder inside the archive is not purged: ") + folder->folderPath());
        const ItemKind* kind = ItemKinds::ofPurgeBatch(itemType);
        if (!kind)
            throw AutomationError::invalidCall();
        const Batching batching(*this);
        // Once a stop, clear or shutdown has been asked for, nothing more is asked or deleted: the
        // batch in hand stays, also when its question was answered while the stop came. One asked
        // for during the deletion ends it at the next step, and the items left stay.
        if (m_abort.requested() || !askToContinue(qint32(queue.size()), folder, itemType) || m_abort.requested())
            return;
        // Checked again with a cutoff of now: what changed, or lost its copy, while the user was
        // deciding stays.
        PurgeSelection check(*this, *kind->purge, QString::fromLatin1(kind->typeName), folder);
        const QString storeID = folder->storeID();
        const std::shared_ptr<outlook::Store> mailbox = folder->store();
        // A step at a time, calls served between steps. The steps that a commit rolled back, as it
        // gave way to another program's reader, are checked and deleted again; the last ones commit
        // here, while the queue is in hand.
        m_batch->setRedoneWhenGivenWay(true);
        const auto redoneUntilHere = qScopeGuard([this] { m_batch->setRedoneWhenGivenWay(false); });
        qsizetype from = 0;
        qsizetype committedTo = 0;
        quint64 givenWay = m_batch->timesGivenWay();
        // Whatever made the batch give way (its own commit, a call's, one made while a step waited
        // for a lock), the steps since the last commit are done again.
        const auto goneBack = [&] {
            if (m_batch->timesGivenWay() == givenWay)
                return false;
            givenWay = m_batch->timesGivenWay();
            from = committedTo;
            return true;
        };
        const auto settle = [&](const std::function<void()>& commitWhenDue) {
            commitWhenDue();
            if (!goneBack() && !m_batch->pending())
                committedTo = from;
        };
        while (from < queue.size()) {
            if (m_abort.requested())
                return;
            goneBack();
            const std::shared_ptr<outlook::NameSpace> session = m_agent.nameSpace();
            if (!session)
                throw AutomationError::objectNotSet();
            const QList<PurgeCandidate> step = queue.mid(from, PurgeSelection::stepItems);
            if (!deleteStepOnce(check, step, *session, *mailbox, storeID))
                continue;
            from += step.size();
            settle([this] { betweenItems(); });
            if (from == queue.size())
                settle([this] { m_batch->commit(); });
        }
        result = true;
    });
    // A step that failed (logged) keeps its items and the rest of the batch: the run is not complete.
    if (!ran) {
        m_failed = true;
        ++m_failedDeletions;
    }
    return result;
}

bool PurgeRun::deleteStepOnce(PurgeSelection& check, const QList<PurgeCandidate>& step, outlook::NameSpace& session,
    outlook::Store& mailbox, const QString& storeID)
{
    const quint64 ranOut = outlook::StoreLockWait::timesRanOut();
    try {
        deleteStep(check, step, session, mailbox, storeID);
        return true;
    } catch (const outlook::Error& failure) {
        // The step serves no call: a wait of it for another program's lock ends within a moment,
        // the step undone. Once the batch holds that file nothing of the step waits for it again,
        // and the step is checked and deleted anew.
        const std::shared_ptr<outlook::Store> locked = outlook::StoreLockWait::lastRanOutOn();
        if (!failure.isBusy() || outlook::StoreLockWait::timesRanOut() == ranOut || !locked
            || locked->batchSerial() != 0)
            throw;
        m_batch->lockFile(*locked);
        return false;
    }
}

void PurgeRun::deleteStep(PurgeSelection& check, const QList<PurgeCandidate>& step, outlook::NameSpace& session,
    outlook::Store& mailbox, const QString& storeID)
{
    QStringList entryIDs;
    QList<std::pair<QString, QString>> copies;
    for (const PurgeCandidate& queued : step) {
        entryIDs.append(queued.entryID);
        copies.append({ queued.copyStoreID, queued.copyEntryID });
    }
    // The step's items and the copies they were matched with are read back and checked, and the
    // items that pass are deleted, all under the mailbox's write lock: no other program changes an
    // item, or puts a new one in a deleted item's place, between its check and its deletion. The
    // copies' stores are held read until the deletions are committed.
    m_batch->lockedStep(mailbox, [&] {
        const quint64 locked = mailbox.batchSerial();
        QHash<QString, std::shared_ptr<outlook::Item>> items;
        for (const std::shared_ptr<outlook::Item>& item : session.getItemsFromIDs(entryIDs, storeID))
            items.insert(item->entryID(), item);
        const PurgeSelection::StoredCopies stored = check.readBack(copies);
        QList<std::shared_ptr<outlook::Item>> going;
        for (const PurgeCandidate& queued : step) {
            const std::shared_ptr<outlook::Item> item = items.value(queued.entryID);
            if (check.stillPurgeable(item, queued, stored.value({ queued.copyStoreID, queued.copyEntryID })))
                going.append(item);
        }
        if (m_stepChecked)
            m_stepChecked();
        // Never a deletion checked under a lock that was let go meanwhile.
        if (mailbox.batchSerial() != locked)
            throw AutomationError(5, QStringLiteral("The mailbox was written during the purge's check"));
        outlook::Item::deleteItems(going);
        m_uncommitted += qint32(going.size());
    });
}

} // namespace qv
