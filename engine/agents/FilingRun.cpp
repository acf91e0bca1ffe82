#include "engine/agents/FilingRun.h"

#include "engine/agents/AgentArchive.h"
#include "engine/agents/FolderStamps.h"
#include "engine/agents/PagedItems.h"
#include "engine/agents/RunAgent.h"
#include "engine/core/RunGuard.h"
#include "engine/core/RunMemo.h"
#include "archiveutils/ArchiveUtils.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/Monitor.h"
#include "engine/core/WatermarkFilter.h"
#include "engine/stores/ItemMarks.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/ErrorTrap.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreLockWait.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QScopeGuard>

#include <deque>
#include <utility>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));

    // The most items a walk reads ahead of itself while other programs are let in: about as many
    // as one pause reads on a slow machine.
    constexpr qsizetype s_readAheadItems = 2000;
} // namespace

FilingRun::FilingRun(RunAgent& agent)
    : AgentRun(agent)
{
}

FilingRun::~FilingRun() = default;

bool FilingRun::run()
{
    return guarded("RunFile", [this](QString& message) {
        start();
        if (m_agent.fileDisabled())
            return true;
        const RunGuard guard;
        const std::shared_ptr<Monitor> monitor = bindMonitor();
        const std::shared_ptr<AgentArchive> store = m_agent.archive();
        const QString agentName = m_agent.name();
        // What each item hands down the archive: the agent and the run's monitor.
        const FilingContext filing = store->filingContext(agentName, monitor);
        const bool recurse = m_agent.subFolders();
        const std::shared_ptr<outlook::NameSpace> session = m_agent.nameSpace();
        // The agent's settings are read once for the run.
        const QStringList paths = m_agent.folders();
        m_archive = store;

        // Waits for other programs' locks serve calls from here on (see RunBatch).
        beginBatch();
        forecast(monitor, session, paths, [recurse](const QString&) { return recurse; });
        monitor->setFiling(true);

        // The moment the walk starts, to the second, and the watermark it files after.
        const AutomationDate started = AutomationDateTime::now();
        const AutomationDate watermark = m_agent.effectiveWatermark();
        bool runClean = true;
        // The folders that were filed from their own starting point and met no failure that may pass.
        QStringList caughtUp;
        for (const QString& path : paths) {
            const quint64 ranOut = outlook::StoreLockWait::timesRanOut();
            const std::shared_ptr<outlook::Folder> folder = ArchiveUtils::GetFolder(session, path, EngineUtils::trap());
            if (!folder) {
                // A folder that another program's lock kept from being found is not filed: no
                // missing one, and its items are read again by the next run.
                if (outlook::StoreLockWait::timesRanOut() != ranOut) {
                    runClean = false;
                    message = QStringLiteral("Failure filing folder: ") + path;
                }
                continue;
            }
            const bool ownStart = m_agent.hasFolderStart(path);
            m_clean = true;
            const bool walked = fileFolder(folder, recurse, m_agent.folderWatermark(path, watermark), filing);
            if (walked && m_clean) {
                if (ownStart)
                    caughtUp.append(path);
                continue;
            }
            runClean = false;
            if (walked)
                continue;
            // An abort ends the run at once; a failed folder is named at the end and the rest go on.
            if (m_abort.requested())
                break;
            message = QStringLiteral("Failure filing folder: ") + folder->folderPath();
        }
        m_archive.reset();
        // What was filed is on disk before the stores' watermarks and this run's limit pass it.
        m_batch->commit();
        if (!m_batch->allCommitted()) {
            runClean = false;
            caughtUp.clear();
        }
        m_batch.reset();
        if (m_abort.requested())
            confirmAbort(monitor);

        afterWalk([&] {
            // A folder filed through from its own start follows its agent's watermark from now on.
            for (const QString& path : std::as_const(caughtUp))
                m_agent.dropFolderStart(path);
            // A stopped run leaves its stores' watermarks to the next reset, which reads the same
            // items.
            if (!m_abort.requested())
                store->refreshAgentStores(agentName);
        });
        monitor->setFiling(false);
        for (const char* counter : { "AgentFolders", "AgentItems", "FolderItems", "FolderItemsToProcess" })
            monitor->ForecastCounterClear(QString::fromLatin1(counter));
        for (const char* counter :
            { "Progress", "CompletedFolders", "Errors", "NewItems", "FileCopiesMoreRecent", "Duplicates", "Updates" })
            monitor->ProgressCounterClear(QString::fromLatin1(counter));
        afterWalk([&] {
            m_agent.setLastFile(AutomationDateTime::now());
            // The next run reads after the start of this one only when this one filed everything it
            // met; otherwise it reads after the same watermark again, so that nothing is passed
            // over. It reads from the second before the start: every item this run stamped then,
            // also one that another program edits afterwards with its time set back a second (a
            // clock that runs a second behind this one's).
            const AutomationDate limit = runClean && !m_abort.requested()
                ? AutomationDateTime::add(DateUnit::Second, -2, started).value_or(watermark)
                : watermark;
            m_agent.setWatermarkLimit(limit);
        });

        if (m_abort.requested()) {
            // The confirmation stopped the engine; a stop left pending is made here.
            confirmAbort(monitor);
            m_agent.stopEngine(monitor);
            return false;
        }
        return true;
    });
}

bool FilingRun::fileFolder(
    const std::shared_ptr<outlook::Folder>& folder, bool recurse, AutomationDate watermark, const FilingContext& filing)
{
    bool result = false;
    ++m_depth;
    const std::shared_ptr<Monitor> monitor = m_abort.monitor();
    s_trap.run("FileFolder", [&] {
        endsQuietlyWhenStopped([&] {
            const std::shared_ptr<AgentArchive> store = m_archive ? m_archive : m_agent.archive();
            // The archive's own folders are never filed, however the watched path reached them:
            // filing them would archive the archive into itself.
            if (store->holds(folder)) {
                s_trap.log(
                    "FileFolder", QStringLiteral("A folder inside the archive is not filed: ") + folder->folderPath());
                result = true;
                return;
            }
            // A sub-folder that failed logged it; its siblings and this folder's items go on.
            if (recurse && !walkSubFolders(folder, [&](const auto& sub) {
                    return fileFolder(sub, recurse, watermark, filing);
                }))
                return;

            const std::shared_ptr<outlook::Items> all = folder->items();
            const int total = all->count();
            // The candidates are counted, then looked at a page at a time as the walk reaches them;
            // only the newer ones are read, a page at a time too.
            const std::shared_ptr<outlook::Items> restricted = all->restrict(WatermarkFilter::text(watermark));
            const qint32 matching = restricted->count();
            const qint32 skipped = total - matching;
            // An item without a modification time passes neither side of the filter: never filed, it
            // is logged (once) instead of being left out without a word.
            if (skipped > 0 && all->restrict(WatermarkFilter::notAfterText(watermark))->count() < skipped)
                reportUndatedIn(all, watermark);
            monitor->ForecastCounterSet(QStringLiteral("FolderItems"), total);
            monitor->ForecastCounterSet(QStringLiteral("FolderItemsToProcess"), matching);
            monitor->setCurrentFolder(folder);
            const QString progress = QStringLiteral("Progress");
            if (monitor->ProgressCounterExists(progress))
                monitor->ProgressCounterSet(progress, monitor->ProgressCounterRead(progress) + skipped);
            else
                monitor->ProgressCounterSet(progress, skipped);

            const QString category = categoryOf(folder);
            std::optional<FolderStamps> pages(std::in_place, restricted);
            // The pages of stamps looked at and not walked through yet, the one in hand first: each
            // with its items' positions, whether each is newer than the watermark, the newer ones to
            // read, and how far the walk has come through it.
            struct CandidatePage
            {
                QList<qint64> positions;
                QList<bool> candidates;
                PagedItems newerItems;
                qsizetype walked = 0;
            };
            std::deque<CandidatePage> upcoming;
            const auto lookAtNextPage = [&] {
                const QList<outlook::Items::Stamp> page = pages->nextPage();
                if (page.isEmpty())
                    return false;
                QList<qint64> positions;
                QList<bool> candidates;
                QStringList newerIDs;
                for (const outlook::Items::Stamp& stamp : page) {
                    // An item whose modification time is no date is passed over, not the folder.
                    const std::optional<AutomationDate> modified
                        = AutomationDateTime::fromDateTime(stamp.lastModificationTime);
                    if (!modified)
                        reportUndated(restricted, stamp.entryID);
                    const bool isNewer = modified && WatermarkFilter::isNewer(*modified, watermark);
                    positions.append(stamp.position);
                    candidates.append(isNewer);
                    if (isNewer)
                        newerIDs.append(stamp.entryID);
                }
                upcoming.push_back(
                    { std::move(positions), std::move(candidates), PagedItems(restricted, std::move(newerIDs)) });
                return true;
            };
            // While the batch lets other programs in, the walk reads its next items ahead, up to a bound.
            const std::shared_ptr<outlook::Store> file = folder->store();
            m_batch->setReadAhead([&] {
                qsizetype ahead = 0;
                for (const CandidatePage& page : upcoming)
                    ahead += page.newerItems.readAheadCount();
                if (ahead >= s_readAheadItems)
                    return false;
                for (CandidatePage& page : upcoming) {
                    if (page.newerItems.readAhead(file))
                        return true;
                }
                return lookAtNextPage();
            });
            const auto noReadAhead = qScopeGuard([this] { m_batch->setReadAhead({}); });
            // What a commit that gave way to another program's reader rolled back is filed again: the
            // walk goes back to where the last commit left it.
            WalkMark committed = markWalk(monitor, 0);
            qint64 walkedTo = 0;
            bool uncounted = false;
            bool rollBack = false;
            m_batch->setRedoneWhenGivenWay(true);
            m_batch->setAfterCommit([&](bool done) {
                // Nothing after a roll-back counts as committed until the walk has gone back.
                if (done && !rollBack)
                    committed = markWalk(monitor, walkedTo, uncounted);
                else if (!done && m_batch->gaveWay())
                    rollBack = true;
            });
            const auto noRollBack = qScopeGuard([this] {
                m_batch->setAfterCommit({});
                m_batch->setRedoneWhenGivenWay(false);
            });
            const auto goBack = [&] {
                rollBack = false;
                walkedTo = committed.position;
                uncounted = false;
                upcoming.clear();
                pages.emplace(restricted);
                pages->startAfter(committed.position);
                backTo(monitor, committed);
            };
            for (;;) {
                if (rollBack) {
                    goBack();
                    continue;
                }
                if (upcoming.empty() && !lookAtNextPage()) {
                    // The folder is walked once what it filed is on disk.
                    m_batch->commit();
                    if (rollBack)
                        continue;
                    break;
                }
                CandidatePage& page = upcoming.front();
                if (page.walked == page.candidates.size()) {
                    upcoming.pop_front();
                    continue;
                }
                const qsizetype at = page.walked++;
                // An item gone from the folder since the look is passed over.
                const std::shared_ptr<outlook::Item> item = page.candidates.at(at) ? page.newerItems.next() : nullptr;
                if (item) {
                    monitor->setCurrentItem(item);
                    if (validItemType(item) && !fileItem(*store, restricted, item, category, filing)) {
                        if (rollBack)
                            continue;
                        monitor->ProgressCounterIncrement(QStringLiteral("Errors"));
                        // Only a failure that may pass (a busy or unreadable store, say) holds the
                        // watermark back; an item that can never be filed is not read again.
                        if (!store->neverFiles(item))
                            m_clean = false;
                    }
                }
                walkedTo = page.positions.at(at);
                uncounted = true;
                m_batch->betweenItems();
                if (m_abort.requested())
                    return;
                uncounted = false;
                monitor->ProgressCounterIncrement(progress);
                monitor->setCurrentItem(std::shared_ptr<outlook::Item>());
            }
            monitor->ProgressCounterIncrement(QStringLiteral("CompletedFolders"));
            monitor->setCurrentFolder(nullptr);
            result = true;
        });
    });
    --m_depth;
    // Only a requested abort is confirmed, and only by the outermost walk.
    if (!result && m_abort.requested() && m_depth == 0)
        confirmAbort(monitor);
    m_seenIdentities.reset();
    return result;
}

void FilingRun::endsQuietlyWhenStopped(const std::function<void()>& walk)
{
    try {
        walk();
    } catch (const outlook::Error& failure) {
        // A wait for another program's lock that a stop ended is no failure of the folder: the
        // run ends there, and the next one goes on from what it committed. The item in hand may
        // have written its copy and not its source's mark: nothing of it is committed.
        if (!failure.isBusy() || !m_abort.requested())
            throw;
        m_batch->rollBackPending();
    }
}

bool FilingRun::fileItem(AgentArchive& archive, const std::shared_ptr<outlook::Items>& items,
    std::shared_ptr<outlook::Item> item, const QString& category, const FilingContext& filing)
{
    for (;;) {
        // A repeated identity in one folder is a copy of another item: filed as new.
        std::optional<QString> added;
        if (!addStowletID(item, added))
            ItemMarks::removeIdentity(*item);
        const quint64 ranOut = outlook::StoreLockWait::timesRanOut();
        std::shared_ptr<outlook::Store> locked;
        {
            // What the item reports is sent once it is done, and dropped when it is done again.
            ErrorLogClient::Deferral reports;
            if (m_batch->fileItem([&] { return archive.fileItem(filing, item, category); }))
                return true;
            // A wait for another program's lock ran out inside the item, which serves no call: once
            // the batch holds that file, nothing of the item waits for it again, and the item is
            // filed anew as its store holds it now.
            locked = outlook::StoreLockWait::lastRanOutOn();
            if (m_abort.requested()) {
                // Stopped in the middle of the item: nothing of it is committed.
                m_batch->rollBackPending();
                return false;
            }
            if (outlook::StoreLockWait::timesRanOut() == ranOut || !locked || locked->batchSerial() != 0)
                return false;
            reports.discard();
        }
        try {
            m_batch->lockFile(*locked);
        } catch (const outlook::Error& failure) {
            // Held past the run's bound on a wait, or given up before: the item fails, and the hold
            // is logged once in the run.
            if (!failure.isBusy() || m_abort.requested())
                throw;
            filing.memo().noteBusyFile(locked->path());
            if (!std::exchange(m_busyLogged[locked->path()], true))
                s_trap.logFailure("FileFolder", failure);
            return false;
        }
        if (m_abort.requested())
            return false;
        const QList<std::shared_ptr<outlook::Item>> again = items->withEntryIDs({ item->entryID() });
        if (again.isEmpty())
            return true;
        item = again.first();
        // The item read anew meets its identity for the first time again.
        if (added)
            m_seenIdentities->remove(*added);
    }
}

FilingRun::WalkMark FilingRun::markWalk(const std::shared_ptr<Monitor>& monitor, qint64 position, bool uncounted) const
{
    WalkMark mark { position, {}, m_seenIdentities };
    for (const QString& name : walkCounters()) {
        if (monitor->ProgressCounterExists(name))
            mark.counters.insert(name, monitor->ProgressCounterRead(name));
    }
    // The item whose walk is over, but not yet counted.
    if (uncounted)
        mark.counters[QStringLiteral("Progress")] += 1;
    return mark;
}

void FilingRun::backTo(const std::shared_ptr<Monitor>& monitor, const WalkMark& mark)
{
    for (const QString& name : walkCounters()) {
        if (mark.counters.contains(name))
            monitor->ProgressCounterSet(name, mark.counters.value(name));
        else if (monitor->ProgressCounterExists(name))
            monitor->ProgressCounterClear(name);
    }
    m_seenIdentities = mark.seenIdentities;
}

const QStringList& FilingRun::walkCounters()
{
    static const QStringList s_counters { QStringLiteral("Progress"), QStringLiteral("Errors"),
        QStringLiteral("NewItems"), QStringLiteral("FileCopiesMoreRecent"), QStringLiteral("Duplicates"),
        QStringLiteral("Updates") };
    return s_counters;
}

void FilingRun::reportUndatedIn(const std::shared_ptr<outlook::Items>& all, AutomationDate watermark)
{
    QSet<QString> dated;
    for (const QString& filter : { WatermarkFilter::text(watermark), WatermarkFilter::notAfterText(watermark) }) {
        for (const outlook::Items::Stamp& stamp : all->restrict(filter)->stamps())
            dated.insert(stamp.entryID);
    }
    for (const outlook::Items::Stamp& stamp : all->stamps()) {
        if (!dated.contains(stamp.entryID))
            reportUndated(all, stamp.entryID);
    }
}

void FilingRun::reportUndated(const std::shared_ptr<outlook::Items>& items, const QString& entryID)
{
    if (m_undatedReported.contains(entryID))
        return;
    m_undatedReported.insert(entryID);
    s_trap.run("FileFolder", [&] {
        const QList<std::shared_ptr<outlook::Item>> found = items->withEntryIDs({ entryID });
        if (found.isEmpty())
            return;
        const std::shared_ptr<outlook::Item>& item = found.first();
        s_trap.log("FileFolder",
            QStringLiteral("File Date Error ") + item->typeName() + QStringLiteral(" - ") + item->subject());
    });
}

bool FilingRun::addStowletID(const std::shared_ptr<outlook::Item>& item, std::optional<QString>& added)
{
    if (!EngineUtils::WithUserProperties(item))
        return true;
    std::optional<QString> identity;
    bool foreign = false;
    try {
        identity = ItemMarks::carriedIdentity(*item);
        foreign = ItemMarks::carriesForeignIdentity(*item);
    } catch (const std::exception&) {
        // An identity that cannot be read counts as none, without a message.
    }
    if (!identity)
        return true;
    // An identity stamped on another item: this item is a copy of it (a copy keeps the creation
    // time and the properties), whichever folder that item is in and whether it is still there.
    if (foreign)
        return false;
    if (!m_seenIdentities)
        m_seenIdentities.emplace();
    if (m_seenIdentities->contains(*identity))
        return false;
    m_seenIdentities->insert(*identity);
    added = identity;
    return true;
}

} // namespace qv
