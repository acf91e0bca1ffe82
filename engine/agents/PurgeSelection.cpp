#include "engine/agents/PurgeSelection.h"

#include "engine/agents/FolderStamps.h"
#include "engine/agents/PurgeAgent.h"
#include "engine/agents/PurgeArchive.h"
#include "archiveutils/ArchiveUtils.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FileSpan.h"
#include "engine/core/Monitor.h"
#include "engine/core/LoggedBusy.h"
#include "engine/core/RunMemo.h"
#include "engine/stores/ItemComparison.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/StoreLockWait.h"
#include "platform/outlook/TaskItem.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"

#include <QScopeGuard>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));
    constexpr int notesFolderType = 5;
    constexpr int followUpFlagged = 2;

    const QString s_creation = QStringLiteral("CreationTime");

    // Whether the moment lies before the cutoff by a whole second or more.
    bool before(const QVariant& moment, AutomationDate cutoff)
    {
        const std::optional<AutomationDate> date = AutomationDateTime::fromDateTime(moment.toDateTime());
        if (!date)
            throw AutomationError::typeMismatch();
        return AutomationDateTime::diff(DateUnit::Second, *date, cutoff) > 0;
    }
} // namespace

const PurgeKind* PurgeSelection::kindOfType(const QString& typeName)
{
    const ItemKind* kind = ItemKinds::of(typeName);
    return kind && kind->purge ? &*kind->purge : nullptr;
}

const PurgeKind* PurgeSelection::kindOfBatch(const QString& itemType)
{
    const ItemKind* kind = ItemKinds::ofPurgeBatch(itemType);
    return kind ? &*kind->purge : nullptr;
}

PurgeSelection::PurgeSelection(
    PurgeRun& run, const PurgeKind& kind, QString typeName, std::shared_ptr<outlook::Folder> folder)
    : m_run(run)
    , m_kind(kind)
    , m_typeName(std::move(typeName))
    , m_folder(std::move(folder))
{
    const qint32 days = m_run.agent().removePeriod();
    // A period below zero (the setting takes any number) would put the cutoff ahead of now.
    if (days < 0)
        s_trap.log(m_kind.handler, QStringLiteral("Invalid RemovePeriod: %1").arg(days));
    const qint32 seconds
        = days < 0 ? 0 : ArchiveUtils::CalculateSeconds(days, QStringLiteral("Days"), EngineUtils::trap());
    m_cutoff = AutomationDateTime::add(DateUnit::Second, -qint64(seconds), AutomationDateTime::now())
                   .value_or(AutomationDate {});
    // A remove period below zero, or too long to count in seconds (logged, and counted as none),
    // keeps every item: the cutoff goes back to the first date there is, not up to now.
    if (days < 0 || (days > 0 && seconds == 0))
        m_cutoff = AutomationDateTime::make(100, 1, 1).value_or(AutomationDate {});
    m_dateField = QString::fromLatin1(m_kind.dateField);
    // In a notes folder mail is aged by its creation.
    if (m_kind.test == PurgeTest::FollowUp && m_folder && m_folder->defaultItemType() == notesFolderType)
        m_dateField = s_creation;
}

QString PurgeSelection::batchText() const
{
    const QLatin1String batch(m_kind.batchText);
    return batch.isEmpty() ? m_typeName : QString(batch);
}

QString PurgeSelection::filterText() const
{
    if (m_dateField.isEmpty())
        return QStringLiteral("[Complete] = 'True'");
    return QLatin1Char('[') + m_dateField + QStringLiteral("] < '")
        + DatePattern::format(m_cutoff, QStringLiteral("SHORT DATE"))
        + DatePattern::format(m_cutoff, QStringLiteral(" hh:MM")) + QLatin1Char('\'');
}

bool PurgeSelection::select()
{
    // Alone, outside a folder's walk: a walk of the candidates of its own, a page at a time,
    // finds those of the type.
    QList<qint64> positions;
    bool walked = false;
    const bool ran = s_trap.run(m_kind.handler, [&] {
        const std::shared_ptr<outlook::Items> candidates = filteredItems();
        if (!candidates)
            return;
        FolderStamps pages(candidates);
        for (QList<outlook::Items::Stamp> page = pages.nextPage(); !page.isEmpty(); page = pages.nextPage()) {
            for (const outlook::Items::Stamp& stamp : std::as_const(page)) {
                if (stamp.typeName == m_typeName)
                    positions.append(stamp.position);
            }
            m_run.betweenItems();
            if (m_run.abortRequested()) {
                m_run.confirmAbort();
                return;
            }
        }
        walked = true;
    });
    return ran && walked && select(positions);
}

bool PurgeSelection::select(const QList<qint64>& positions)
{
    const char* routine = m_kind.handler;
    const std::shared_ptr<Monitor> monitor = m_run.monitor();
    QList<PurgeCandidate> queue;
    bool walked = false;
    const bool ran = s_trap.run(routine, [&] {
        const std::shared_ptr<outlook::Items> candidates = filteredItems();
        if (!candidates)
            return;
        // A step at a time, read through the filter again, so that an item gone from the folder or
        // changed past it since the walk looked is passed over; calls are served between steps.
        for (qsizetype from = 0; from < positions.size(); from += stepItems) {
            lookAt(candidates->atPositions(positions.mid(from, stepItems)), queue);
            m_run.betweenItems();
            // A stop hands on what was queued so far, then ends the selection.
            if (m_run.abortRequested()) {
                m_run.deleteItems(queue, m_folder, batchText());
                m_run.confirmAbort();
                return;
            }
        }
        // A deletion cut short by a stop ends the selection as a stop does; one that failed fails it.
        const qint32 failedBefore = m_run.failedDeletions();
        if (!m_run.deleteItems(queue, m_folder, batchText()) && m_run.abortRequested()) {
            m_run.confirmAbort();
            return;
        }
        walked = m_run.failedDeletions() == failedBefore;
    });
    if (!ran)
        monitor->setCurrentItem(std::shared_ptr<outlook::Item>());
    return ran && walked;
}

std::shared_ptr<outlook::Items> PurgeSelection::filteredItems()
{
    const std::shared_ptr<outlook::Items> items = m_folder->items()->restrict(filterText());
    if (!items)
        s_trap.log(m_kind.handler, QStringLiteral("Items collection not found: ") + m_folder->folderPath());
    return items;
}

void PurgeSelection::lookAt(const QList<std::shared_ptr<outlook::Item>>& items, QList<PurgeCandidate>& queue)
{
    const std::shared_ptr<Monitor> monitor = m_run.monitor();
    QList<std::shared_ptr<outlook::Item>> candidates;
    for (const std::shared_ptr<outlook::Item>& item : items) {
        if (item->typeName() != m_typeName)
            continue;
        if (m_kind.countsProgress)
            monitor->ProgressCounterIncrement(QStringLiteral("Progress"));
        if (isCandidate(item))
            candidates.append(item);
    }
    // What a call changes in the items from here on is caught by the check at deletion.
    m_run.betweenItems();
    const QList<std::shared_ptr<outlook::Item>> copies = equivalentCopies(candidates, true);
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const std::shared_ptr<outlook::Item>& item = candidates.at(i);
        if (const std::shared_ptr<outlook::Item>& copy = copies.at(i)) {
            queue.append({ item->entryID(), item->lastModificationTime(), copy->entryID(), copy->parent()->storeID(),
                copy->lastModificationTime() });
        }
    }
}

bool PurgeSelection::isCandidate(const std::shared_ptr<outlook::Item>& item)
{
    if (!m_dateField.isEmpty() && !before(item->property(m_dateField), m_cutoff))
        return false;
    switch (m_kind.test) {
    case PurgeTest::None:
        return true;
    case PurgeTest::NeverArchived:
        return false;
    case PurgeTest::FollowUp: {
        const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(item);
        return !mail || mail->flagStatus() != followUpFlagged;
    }
    case PurgeTest::CompletedSpan: {
        const auto task = std::dynamic_pointer_cast<outlook::TaskItem>(item);
        if (!task || !task->complete())
            return false;
        // A completed task of a series without an end is dated by its start, yet the series
        // goes on: it stays like any other open series.
        if (task->isRecurring() && task->getRecurrencePattern()->noEndDate())
            return false;
        [[fallthrough]];
    }
    case PurgeTest::Span: {
        // A series without an end is never over.
        const std::optional<FileSpan> span = FileSpan::of(item);
        if (!span || span->noEndDate)
            return false;
        return span->last > AutomationDate {} && span->last < m_cutoff;
    }
    }
    return false;
}

QList<FoundItems> PurgeSelection::findCopies(const QList<std::shared_ptr<outlook::Item>>& items,
    QSet<const outlook::Item*>& readNow, QSet<qsizetype>& busy)
{
    // The run's look-ups, shared by every folder and kind it purges.
    const std::optional<FilingContext>& lookUps = m_run.lookUps();
    const std::shared_ptr<Monitor> monitor = m_run.monitor();
    // The stores read what they hold for all the step's items at their first look-up among them.
    RunMemo* const memo = lookUps ? &lookUps->memo() : nullptr;
    if (memo)
        memo->beginLookAhead(items);
    const auto endStep = qScopeGuard([memo] {
        if (memo)
            memo->endLookAhead();
    });
    QList<FoundItems> found;
    for (const std::shared_ptr<outlook::Item>& item : items) {
        monitor->setCurrentItem(item);
        try {
            found.append(lookUps ? m_run.archive().findCopies(m_kind.family, *lookUps, item)
                                   : m_run.archive().findCopies(m_kind.family, m_run.agent().name(), item));
        } catch (const LoggedBusy&) {
            // A store file that another program holds (logged where it was met): the item has no
            // copy known now, and stays.
            busy.insert(found.size());
            found.append(QList<std::shared_ptr<outlook::Item>>());
            continue;
        }
        if (!found.last())
            throw AutomationError(
                5, QStringLiteral("The archived copies of \"%1\" could not be looked up").arg(item->subject()));
    }
    monitor->setCurrentItem(std::shared_ptr<outlook::Item>());
    if (const LookAhead* ahead = memo ? memo->lookAhead() : nullptr) {
        for (const FoundItems& copies : found) {
            for (const std::shared_ptr<outlook::Item>& copy : *copies) {
                if (ahead->wasRead(copy))
                    readNow.insert(copy.get());
            }
        }
    }
    return found;
}

PurgeSelection::StoredCopies PurgeSelection::readBack(const QList<std::pair<QString, QString>>& copies)
{
    StoredCopies stored;
    const std::shared_ptr<outlook::NameSpace> session = m_run.agent().nameSpace();
    if (!session)
        return stored;
    QHash<QString, QStringList> byStore;
    for (const auto& [storeID, entryID] : copies) {
        if (!entryID.isEmpty())
            byStore[storeID].append(entryID);
    }
    for (auto store = byStore.cbegin(); store != byStore.cend(); ++store) {
        // A store that cannot be read gives no copy: its items stay. A wait for another program's
        // lock cut short inside a step, which serves no call, is thrown instead: the step is done
        // again once that lock has passed.
        const quint64 ranOut = outlook::StoreLockWait::timesRanOut();
        try {
            for (const std::shared_ptr<outlook::Item>& copy : session->getItemsFromIDs(store.value(), store.key()))
                stored.insert({ store.key(), copy->entryID() }, copy);
        } catch (const outlook::Error& failure) {
            if (failure.isBusy() && outlook::StoreLockWait::timesRanOut() != ranOut
                && !outlook::StoreLockWait::serves())
                throw;
        } catch (const std::exception&) {
        }
    }
    return stored;
}

QList<std::shared_ptr<outlook::Item>> PurgeSelection::equivalentCopies(
    const QList<std::shared_ptr<outlook::Item>>& items, bool selecting)
{
    QSet<const outlook::Item*> readNow;
    QSet<qsizetype> busy;
    const QList<FoundItems> found = findCopies(items, readNow, busy);
    // Only a copy whose write has been committed counts: each is read back from its store file by
    // its entry identifier, unsaved changes of the object in hand playing no part; one a store
    // read for this step, with no call served since, is as its file holds it already.
    QList<std::pair<QString, QString>> placed;
    QList<std::shared_ptr<outlook::Item>> fresh;
    for (const FoundItems& copies : found) {
        for (const std::shared_ptr<outlook::Item>& copy : *copies) {
            const std::shared_ptr<outlook::Folder> folder = copy ? copy->parent() : nullptr;
            if (!folder)
                continue;
            if (readNow.contains(copy.get()))
                fresh.append(copy);
            else
                placed.append({ folder->storeID(), copy->entryID() });
        }
    }
    StoredCopies stored = readBack(placed);
    for (const std::shared_ptr<outlook::Item>& copy : std::as_const(fresh))
        stored.insert({ copy->parent()->storeID(), copy->entryID() }, copy);
    const std::shared_ptr<Monitor> monitor = m_run.monitor();
    QList<std::shared_ptr<outlook::Item>> equivalents;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QList<std::shared_ptr<outlook::Item>>& copies = *found.at(i);
        std::shared_ptr<outlook::Item> match;
        for (const auto& copy : copies) {
            if (equivalent(items.at(i), copy, stored)) {
                match = copy;
                break;
            }
        }
        if (!match && selecting && !busy.contains(i))
            monitor->ProgressCounterIncrement(
                copies.isEmpty() ? QStringLiteral("NotInFile") : QStringLiteral("NoFileEquivalants"));
        equivalents.append(match);
        // The look-ups are over and what a call changes from here on is caught by the check at
        // deletion: the selection serves calls between its comparisons.
        if (selecting)
            m_run.betweenItems();
    }
    return equivalents;
}

bool PurgeSelection::equivalent(
    const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy, const StoredCopies& stored)
{
    if (!copy || !copy->saved() || copy->isDirty())
        return false;
    const std::shared_ptr<outlook::Folder> copyFolder = copy->parent();
    if (!copyFolder)
        return false;
    // An item is never its own equivalent copy (what a look-up over a folder of the archive would
    // find).
    const std::shared_ptr<outlook::Folder> itemFolder = item->parent();
    if (copy->entryID() == item->entryID() && (!itemFolder || itemFolder->storeID() == copyFolder->storeID()))
        return false;
    const std::shared_ptr<outlook::Item> read = stored.value({ copyFolder->storeID(), copy->entryID() });
    return read && sameContent(item, read);
}

bool PurgeSelection::sameContent(const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
{
    // The filing's own comparison: the copy must hold the item's content, whatever its kind.
    return ItemComparison::compare(m_kind.comparison, item, copy) == osCompareItemResults::osEquivalent;
}

bool PurgeSelection::stillPurgeable(const std::shared_ptr<outlook::Item>& item, const PurgeCandidate& queued,
    const std::shared_ptr<outlook::Item>& storedCopy)
{
    if (!item || item->typeName() != m_typeName)
        return false;
    if (queued.lastModification.isValid() && item->lastModificationTime() != queued.lastModification)
        return false;
    if (!isCandidate(item))
        return false;
    // The item and its copy both unchanged since the selection, and still equivalent as they
    // stand now.
    if (!queued.copyEntryID.isEmpty() && queued.lastModification.isValid())
        return copyUnchanged(queued, storedCopy) && sameContent(item, storedCopy);
    return equivalentCopies({ item }, false).constFirst() != nullptr;
}

bool PurgeSelection::copyUnchanged(const PurgeCandidate& queued, const std::shared_ptr<outlook::Item>& storedCopy)
{
    return storedCopy && storedCopy->saved() && !storedCopy->isDirty()
        && storedCopy->lastModificationTime() == queued.copyModification;
}

} // namespace qv
