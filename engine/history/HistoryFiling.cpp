/*
 * Files or imports one item into the history, choosing the steps by the family that its type name
 * gives. Filing builds a set of callbacks over the period routing and hands them to
 * FilingHandler::run, which decides which of them run; importing goes straight to the routing. The
 * look-up for archived copies asks the periods first and turns to files left in the store folder
 * only when they hold none. The context's memo carries refused files from one look-up to the next,
 * and one lazily worked out span serves all steps of an item.
 */
#include "engine/history/HistoryFiling.h"

#include "engine/core/EngineUtils.h"
#include "engine/core/FamilyRoute.h"
#include "engine/core/FileSpan.h"
#include "engine/core/Monitor.h"
#include "engine/core/RunMemo.h"
#include "engine/history/EarlierCopies.h"
#include "engine/history/FilingHandler.h"
#include "engine/history/PeriodRouting.h"
#include "engine/stores/ItemComparison.h"
#include "engine/stores/ItemMarks.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Item.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("History"));

    // Joins the operation and the family's name into the routine name used for logging and passed
    // to the routing.
    QString routineOf(const char* operation, ItemFamily family)
    {
        return QLatin1String(operation) + itemFamilyName(family);
    }
} // namespace

// The routing is kept by reference and must outlive this object. Either callback may be empty:
// without storePath no earlier copies are sought, without takeOver a copy found is returned as it
// is.
HistoryFiling::HistoryFiling(PeriodRouting& routing, std::function<QString()> storePath, TakeOver takeOver)
    : m_routing(routing)
    , m_storePath(std::move(storePath))
    , m_takeOver(std::move(takeOver))
{
}

FoundItems HistoryFiling::copiesOf(const char* routine, ItemFamily find, ItemFamily compared,
    const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, FileSpan::Once& span)
{
    // A failed look-up and a non-empty list both go back unchanged, so a failure is not mistaken
    // for "no copy". The store path is tested here because it is called just below.
    const FoundItems found = m_routing.find(routine, find, filing, item, span);
    if (!found || !found->isEmpty() || !FamilyRoute::of(find).needsIdentity || !m_storePath
        || !PeriodRouting::carriesIdentity(item))
        return found;
    // An item archived before, held by no store of the history.
    const std::optional<EarlierCopies::Held> held
        = EarlierCopies::holding(m_storePath(), compared, item, &filing.memo());
    if (!held)
        return found;
    // A file already refused under this memo is not offered again; its copy answers directly.
    if (!m_takeOver || filing.memo().fileKeptOut(held->fileName))
        return QList<std::shared_ptr<outlook::Item>> { held->copy };
    if (m_takeOver(*held, filing)) {
        // Once the store is taken over, the periods are asked again, so that the copy returned
        // comes through the history's own routing. A failed or empty answer counts as a refusal.
        const FoundItems again = m_routing.find(routine, find, filing, item, span);
        if (again && !again->isEmpty())
            return again;
    }
    filing.memo().noteFileKeptOut(held->fileName);
    // A file the history refused may have left the session, closing the copy found: found anew.
    const std::optional<EarlierCopies::Held> anew
        = EarlierCopies::holding(m_storePath(), compared, item, &filing.memo());
    // When nothing is found anew the answer is an empty list, which means no copy, and not the
    // missing list of a failed look-up.
    return anew ? QList<std::shared_ptr<outlook::Item>> { anew->copy } : QList<std::shared_ptr<outlook::Item>>();
}

bool HistoryFiling::file(
    const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    // fileItem traps its own failures under the family's routine, so this trap mainly meets a null
    // item or an unreadable type name.
    return s_trap.value("File", false, [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        const std::optional<ItemFamily> family = filingFamilyOf(item->typeName());
        return family ? fileItem(*family, filing, item, category) : false;
    });
}

bool HistoryFiling::neverFiles(const std::shared_ptr<outlook::Item>& item)
{
    // A plain catch in place of the trap keeps this silent. Failure gives false, so an item is not
    // written off for good because it could not be read.
    try {
        if (!item)
            return false;
        const ItemKind* kind = ItemKinds::of(item->typeName());
        if (!kind || !kind->filingFamily)
            return true;
        // A kind whose filing passes over "Ink" messages never files them.
        if (kind->addSteps.testFlag(CopyStep::SkipInk) && EngineUtils::IsInkMessage(*item))
            return true;
        return !FileSpan::quietlyOf(item);
    } catch (const std::exception&) {
        return false;
    }
}

bool HistoryFiling::import(
    const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    // Logged under "File", as filing is.
    return s_trap.value("File", false, [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        const std::optional<ItemFamily> family = filingFamilyOf(item->typeName());
        if (!family)
            return false;
        FileSpan::Once span(item);
        return m_routing.import(qPrintable(routineOf("Import", *family)), *family, filing, item, category, span);
    });
}

bool HistoryFiling::fileItem(
    ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    const QString routine = routineOf("File", family);
    return s_trap.value(routine, false, [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        // An item without user properties was archived without an identity, and is looked up as
        // its family's row says.
        const ItemFamily lookup = FamilyRoute::lookupFamilyOf(family, item);
        // Held as locals because the steps pass on their raw character pointers, which must stay
        // valid until the handler returns.
        const QByteArray find = routineOf("Find", lookup).toLatin1();
        const QByteArray add = routineOf("Add", family).toLatin1();
        const QByteArray remove = routineOf("Delete", family).toLatin1();
        // The item's span is worked out once for the find and the add, and handed down from here
        // with the context.
        FileSpan::Once span(item);
        FilingHandler::Steps steps;
        // Looks up by the lookup family but compares earlier copies by the item's own, as the two
        // can differ for an item without user properties.
        steps.find = [&] { return copiesOf(find.constData(), lookup, family, filing, item, span); };
        steps.compare = [&](const std::shared_ptr<outlook::Item>& copy) {
            return ItemComparison::compare(FamilyRoute::of(family).comparison, item, copy);
        };
        steps.add = [&] { return m_routing.add(add.constData(), family, filing, item, category, span); };
        steps.remove = [&](const std::shared_ptr<outlook::Item>& copy) {
            return m_routing.deleteCopy(remove.constData(), family, filing, copy);
        };
        steps.dropIdentity = [&] { deleteStowletID(item); };
        // A context without a monitor makes the count fail instead of passing over it.
        steps.count = [&](const QString& counter) {
            const std::shared_ptr<Monitor>& monitor = filing.monitor();
            if (!monitor)
                throw AutomationError::objectNotSet();
            monitor->ProgressCounterIncrement(counter);
        };
        steps.subject = [&] { return item->subject(); };
        // The message and the result are independent: a message is logged under the family's
        // routine whichever result is returned.
        const FilingHandler::Outcome outcome = FilingHandler::run(family, steps);
        if (!outcome.message.isEmpty())
            s_trap.log(routine, outcome.message);
        return outcome.result;
    });
}

void HistoryFiling::deleteStowletID(const std::shared_ptr<outlook::Item>& item)
{
    s_trap.run("DeleteStowletID", [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        ItemMarks::removeIdentity(*item);
    });
}

} // namespace qv
