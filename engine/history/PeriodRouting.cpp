/*
 * Works out which periods an item concerns and passes the operation on to them. The overloads that
 * take an agent's name make the filing context and call those that take a context. Adds and
 * imports meet in hand(), which dates the item and lets the family's FamilyRoute row choose
 * between one period and every period the span touches, with a missing period made on the way.
 * Finds and deletes look only among the periods already held. The filing's memo travels with the
 * searches by date.
 */
#include "engine/history/PeriodRouting.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/FamilyRoute.h"
#include "engine/core/SpanRouting.h"
#include "engine/periods/HistoryPeriod.h"
#include "engine/stores/ItemMarks.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "platform/runtime/DatePattern.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("History"));

    QString fileDateError(const outlook::Item& item)
    {
        return QStringLiteral("File Date Error ") + item.typeName() + QStringLiteral(" - ") + item.subject();
    }
} // namespace

PeriodRouting::PeriodRouting(Periods periods, MakePeriod makePeriod, MakeContext makeContext)
    : m_periods(std::move(periods))
    , m_makePeriod(std::move(makePeriod))
    , m_makeContext(std::move(makeContext))
{
}

std::shared_ptr<HistoryPeriod> PeriodRouting::covering(AutomationDate date, const FilingContext& filing) const
{
    return SpanRouting::covering(m_periods(), date, SpanRouting::Pick::Last, &filing.memo());
}

bool PeriodRouting::carriesIdentity(const std::shared_ptr<outlook::Item>& item)
{
    try {
        const QString name = EngineProcessValues::identityPropertyName();
        if (!item || name.isEmpty())
            return false;
        const auto properties = ItemMarks::propertiesOf(*item);
        return properties && properties->find(name) != nullptr;
    } catch (const std::exception&) {
        // To find(), a failed lookup therefore looks like an item that was never archived: it
        // answers with an empty list, not with a failure.
        return false;
    }
}

bool PeriodRouting::hand(const char* routine, ItemFamily family, const FilingContext& filing,
    const std::shared_ptr<outlook::Item>& item, FileSpan::Once& span,
    const std::function<bool(HistoryPeriod&, const FileSpan&)>& operation)
{
    // Kept outside the trap: a failure part-way returns what an earlier period had answered.
    bool result = false;
    // What an earlier item's add noted for its later stores is not this item's.
    filing.memo().forgetIdentityGiven();
    s_trap.run(routine, [&] {
        const outlook::Item& source = requireObject(item);
        const std::optional<FileSpan>& dated = span.get();
        // Without dates no period can be chosen. The return leaves only the trapped block, so
        // hand() still ends normally and gives False.
        if (!dated) {
            s_trap.log(routine, fileDateError(source));
            return;
        }
        const FileSpan& date = *dated;
        const SpanRouting::Pick lastHeld = SpanRouting::Pick::Last;
        const std::function<std::shared_ptr<HistoryPeriod>(AutomationDate)> make = [&](AutomationDate dated) {
            std::shared_ptr<HistoryPeriod> made = m_makePeriod(dated);
            if (!made) {
                s_trap.log(routine,
                    QStringLiteral("Unable to create Period for Item dated: ")
                        + DatePattern::format(date.first, QStringLiteral("SHORT DATE")));
            }
            return made;
        };
        const FamilyRoute& route = FamilyRoute::of(family);
        if (!route.reachesEvery()) {
            // One date decides, however long the span is. With yearly periods, a contact running
            // from 2021 to 2023 is matched on its 2023 date, and a note on its first date.
            const AutomationDate matched = route.datedByLast() ? date.last : date.first;
            const std::shared_ptr<HistoryPeriod> chosen
                = SpanRouting::coveringOrMade(m_periods(), matched, lastHeld, make, &filing.memo());
            // Null means that no period covered the date and none could be made. The lambda above
            // has logged that already, and the result stays False.
            if (chosen)
                result = operation(*chosen, date);
            return;
        }
        // Every period the span touches takes the item; one False stops nothing.
        const std::function<bool(HistoryPeriod&, bool)> take = [&](HistoryPeriod& period, bool) {
            // Recorded as it goes: a failure part-way keeps what a period had taken.
            const bool taken = operation(period, date);
            // The operation has run before the results are joined, so a True from an earlier
            // period cannot short-circuit a later one. When an appointment from 30 December to 2
            // January is taken by the first year's period and refused by the second's, the result
            // is True.
            result = result || taken;
            return taken;
        };
        SpanRouting::toEveryReached(date, m_periods(), make, take, &filing.memo());
    });
    return result;
}

bool PeriodRouting::add(const char* routine, ItemFamily family, const QString& agentName,
    const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    FileSpan::Once span(item);
    return add(routine, family, m_makeContext(agentName), item, category, span);
}

bool PeriodRouting::add(const char* routine, ItemFamily family, const FilingContext& filing,
    const std::shared_ptr<outlook::Item>& item, const QString& category, FileSpan::Once& span)
{
    return addOrImport(false, routine, family, filing, item, category, span);
}

bool PeriodRouting::import(const char* routine, ItemFamily family, const QString& agentName,
    const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    FileSpan::Once span(item);
    return import(routine, family, m_makeContext(agentName), item, category, span);
}

bool PeriodRouting::import(const char* routine, ItemFamily family, const FilingContext& filing,
    const std::shared_ptr<outlook::Item>& item, const QString& category, FileSpan::Once& span)
{
    return addOrImport(true, routine, family, filing, item, category, span);
}

bool PeriodRouting::addOrImport(bool import, const char* routine, ItemFamily family, const FilingContext& filing,
    const std::shared_ptr<outlook::Item>& item, const QString& category, FileSpan::Once& span)
{
    // Adding and importing share the dating, the routing and the trap, and differ only in the call
    // made on each period. A change to hand() therefore affects both.
    return hand(routine, family, filing, item, span, [&](HistoryPeriod& period, const FileSpan& dated) {
        return import ? period.importItem(family, filing, item, category, dated)
                      : period.addItem(family, filing, item, category, dated);
    });
}

FoundItems PeriodRouting::find(
    const char* routine, ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item)
{
    FileSpan::Once span(item);
    return find(routine, family, m_makeContext(agentName), item, span);
}

FoundItems PeriodRouting::find(const char* routine, ItemFamily family, const FilingContext& filing,
    const std::shared_ptr<outlook::Item>& item, FileSpan::Once& span)
{
    // Two outcomes must stay apart here: an empty list says that nothing is archived for the item,
    // while no list says that the question could not be answered.
    return s_trap.value(routine, FoundItems(), [&]() -> FoundItems {
        const outlook::Item& source = requireObject(item);
        const FamilyRoute& route = FamilyRoute::of(family);
        // An item without its identity was never archived: nothing to ask the periods.
        if (route.needsIdentity && !carriesIdentity(item))
            return QList<std::shared_ptr<outlook::Item>>();
        // Dates are asked for only after the identity check, so an item of a family that needs an
        // identity and has none gets its empty list even when it cannot be dated.
        const std::optional<FileSpan>& dated = span.get();
        if (!dated) {
            s_trap.log(routine, fileDateError(source));
            return std::nullopt;
        }
        const AutomationDate first = dated->first;
        if (route.find == FamilyRoute::Find::Covering) {
            // Unlike an add, a find makes no period: a date that none covers gives an empty list.
            const std::shared_ptr<HistoryPeriod> chosen = covering(first, filing);
            if (!chosen)
                return QList<std::shared_ptr<outlook::Item>>();
            return chosen->findItem(family, filing, item, dated);
        }
        QList<std::shared_ptr<outlook::Item>> gathered;
        for (const std::shared_ptr<HistoryPeriod>& period : m_periods()) {
            // Periods that end at or before the item's first date are passed over. For a contact
            // first dated 1 May 2022, a period ending in December 2021 is skipped, while those
            // ending in December 2022 and 2023 are both asked.
            if (route.find == FamilyRoute::Find::EveryFromFirstDate
                && !(SpanRouting::spanOf(*period, &filing.memo()).last > first))
                continue;
            const FoundItems part = period->findItem(family, filing, item, dated);
            // A period without an answer ends the walk as a failure.
            if (!part)
                throw AutomationError::objectNotSet();
            // Parts are joined in period order without removing repeats, so an appointment
            // archived in two periods can give one copy from each.
            gathered.append(*part);
        }
        return gathered;
    });
}

bool PeriodRouting::deleteCopy(
    const char* routine, ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item)
{
    return deleteCopy(routine, family, m_makeContext(agentName), item);
}

bool PeriodRouting::deleteCopy(
    const char* routine, ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value(routine, false, [&] {
        const outlook::Item& copy = requireObject(item);
        const FamilyRoute& route = FamilyRoute::of(family);
        const bool routed = route.removal == FamilyRoute::Removal::ThroughCovering;
        // Both conditions are needed: a family may route its removals and still be given an item
        // of another type, which is then deleted directly.
        if (!routed || copy.typeName() != route.routedRemovalType) {
            // This path needs neither dates nor a covering period, so a copy that cannot be dated
            // can still be deleted here. True means that the call returned without throwing.
            item->deleteItem();
            return true;
        }
        const std::optional<FileSpan> dated = FileSpan::of(item);
        if (!dated) {
            s_trap.log(routine, fileDateError(copy));
            return false;
        }
        // Only held periods are searched. When none covers the first date, the answer is False and
        // the copy is left where it is.
        const std::shared_ptr<HistoryPeriod> chosen = covering(dated->first, filing);
        if (!chosen)
            return false;
        return chosen->deleteItem(family, filing, item, dated);
    });
}

FoundItems PeriodRouting::extendedRecurences(const char* routine, ItemFamily family)
{
    return s_trap.value(routine, FoundItems(), [&]() -> FoundItems {
        QList<std::shared_ptr<outlook::Item>> gathered;
        for (const std::shared_ptr<HistoryPeriod>& period : m_periods()) {
            const FoundItems part = period->extendedRecurences(family);
            // One period without an answer fails the whole call, as in find(), so that a partial
            // list is not mistaken for a complete one.
            if (!part)
                throw AutomationError::objectNotSet();
            gathered.append(*part);
        }
        return gathered;
    });
}

} // namespace qv
