#include "engine/agents/PurgeSelection.h"

#include "engine/agents/FolderStamps.h"
#include "engine/agents/PagedItems.h"
#include "engine/agents/PurgeAgent.h"
#include "engine/agents/PurgeArchive.h"
#include "archiveutils/ArchiveUtils.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FileSpan.h"
#include "engine/core/Monitor.h"
#include "engine/stores/ItemComparison.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/TaskItem.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"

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
    const qint32 seconds = ArchiveUtils::CalculateSeconds(days, QStringLiteral("Days"), EngineUtils::trap());
    m_cutoff = AutomationDateTime::add(DateUnit::Second, -qint64(seconds), AutomationDateTime::now())
                   .value_or(AutomationDate {});
    // A remove period too long to count in seconds (logged, and counted as none) keeps every item:
    // the cutoff goes back to the first date there is, not up to now.
    if (days > 0 && seconds == 0)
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
    const char* routine = m_kind.handler;
    const std::shared_ptr<Monitor> monitor = m_run.monitor();
    QList<PurgeCandidate> queue;
    bool walked = false;
    const bool ran = s_trap.run(routine, [&] {
        const std::shared_ptr<outlook::Items> candidates = m_folder->items()->restrict(filterText());
        if (!candidates) {
            s_trap.log(routine, QStringLiteral("Items collection not found: ") + m_folder->folderPath());
            return;
        }
        // A stop hands on what was queued so far, then ends the selection.
        const auto stopped = [&] {
            if (!m_run.abortRequested())
                return false;
            m_run.deleteItems(queue, m_folder, batchText());
            m_run.confirmAbort();
            return true;
        };
        // The candidates are looked at a page at a time; only those of the type are read, a few
        // at a time, and calls are served between them.
        FolderStamps pages(candidates);
        for (QList<outlook::Items::Stamp> page = pages.nextPage(); !page.isEmpty(); page = pages.nextPage()) {
            QStringList ofType;
            for (const outlook::Items::Stamp& stamp : std::as_const(page)) {
                if (stamp.typeName == m_typeName)
                    ofType.append(stamp.entryID);
            }
            PagedItems items(candidates, ofType);
            for (qsizetype i = 0; i < ofType.size(); ++i) {
                // An item gone from the folder since the look is passed over.
                if (const std::shared_ptr<outlook::Item> item = items.next())
                    look(item, queue);
                m_run.betweenItems();
                if (stopped())
                    return;
            }
            if (ofType.isEmpty()) {
                m_run.betweenItems();
                if (stopped())
                    return;
            }
        }
        // A deletion cut short by a stop ends the selection as a stop does.
        if (!m_run.deleteItems(queue, m_folder, batchText()) && m_run.abortRequested()) {
            m_run.confirmAbort();
            return;
        }
        walked = true;
    });
    if (!ran)
        monitor->setCurrentItem(std::shared_ptr<outlook::Item>());
    return ran && walked;
}

void PurgeSelection::look(const std::shared_ptr<outlook::Item>& item, QList<PurgeCandidate>& queue)
{
    if (item->typeName() != m_typeName)
        return;
    const std::shared_ptr<Monitor> monitor = m_run.monitor();
    if (m_kind.countsProgress)
        monitor->ProgressCounterIncrement(QStringLiteral("Progress"));
    if (!isCandidate(item))
        return;
    monitor->setCurrentItem(item);
    if (const std::shared_ptr<outlook::Item> copy = equivalentCopy(item, true)) {
        queue.append({ item->entryID(), item->lastModificationTime(), copy->entryID(), copy->parent()->storeID(),
            copy->lastModificationTime() });
    }
    monitor->setCurrentItem(std::shared_ptr<outlook::Item>());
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

std::shared_ptr<outlook::Item> PurgeSelection::equivalentCopy(
    const std::shared_ptr<outlook::Item>& item, bool countMisses)
{
    if (!m_lookUpsMade) {
        m_lookUps = m_run.archive().lookUpContext(m_run.agent().name());
        m_lookUpsMade = true;
    }
    const FoundItems copies = m_lookUps ? m_run.archive().findCopies(m_kind.family, *m_lookUps, item)
                                        : m_run.archive().findCopies(m_kind.family, m_run.agent().name(), item);
    if (!copies)
        throw AutomationError(
            5, QStringLiteral("The archived copies of \"%1\" could not be looked up").arg(item->subject()));
    const std::shared_ptr<Monitor> monitor = m_run.monitor();
    if (copies->isEmpty()) {
        if (countMisses)
            monitor->ProgressCounterIncrement(QStringLiteral("NotInFile"));
        return nullptr;
    }
    for (const auto& copy : *copies) {
        if (equivalent(item, copy))
            return copy;
    }
    if (countMisses)
        monitor->ProgressCounterIncrement(QStringLiteral("NoFileEquivalants"));
    return nullptr;
}

bool PurgeSelection::equivalent(const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
{
    // Only a copy whose write has been committed counts: it is read back from its store file by
    // its entry identifier, unsaved changes of the object in hand playing no part.
    if (!copy || !copy->saved() || copy->isDirty())
        return false;
    const std::shared_ptr<outlook::Folder> copyFolder = copy->parent();
    const std::shared_ptr<outlook::NameSpace> session = m_run.agent().nameSpace();
    if (!copyFolder || !session)
        return false;
    // An item is never its own equivalent copy (what a look-up over a folder of the archive would
    // find).
    const std::shared_ptr<outlook::Folder> itemFolder = item->parent();
    if (copy->entryID() == item->entryID() && (!itemFolder || itemFolder->storeID() == copyFolder->storeID()))
        return false;
    std::shared_ptr<outlook::Item> stored;
    try {
        stored = session->getItemFromID(copy->entryID(), copyFolder->storeID());
    } catch (const std::exception&) {
        return false;
    }
    const auto same = [](osCompareItemResults result) { return result == osCompareItemResults::osEquivalent; };
    // A generic item without user properties carries no stamp: its copy must match by content.
    if (m_kind.comparison != CopyComparison::Generic || EngineUtils::WithUserProperties(item))
        return same(ItemComparison::compare(m_kind.comparison, item, stored));
    return item->subject() == stored->subject() && item->body() == stored->body()
        && item->importance() == stored->importance() && item->messageClass() == stored->messageClass()
        && ItemComparison::compareCategories(item->categories(), stored->categories());
}

bool PurgeSelection::stillPurgeable(const std::shared_ptr<outlook::Item>& item, const PurgeCandidate& queued)
{
    if (!item || item->typeName() != m_typeName)
        return false;
    if (queued.lastModification.isValid() && item->lastModificationTime() != queued.lastModification)
        return false;
    if (!isCandidate(item))
        return false;
    // The item unchanged and its copy unchanged: still equivalent, without comparing again.
    if (!queued.copyEntryID.isEmpty() && queued.lastModification.isValid())
        return copyUnchanged(queued);
    return equivalentCopy(item, false) != nullptr;
}

bool PurgeSelection::copyUnchanged(const PurgeCandidate& queued)
{
    const std::shared_ptr<outlook::NameSpace> session = m_run.agent().nameSpace();
    if (!session)
        return false;
    std::shared_ptr<outlook::Item> copy;
    try {
        copy = session->getItemFromID(queued.copyEntryID, queued.copyStoreID);
    } catch (const std::exception&) {
        return false;
    }
    return copy && copy->saved() && !copy->isDirty() && copy->lastModificationTime() == queued.copyModification;
}

} // namespace qv
