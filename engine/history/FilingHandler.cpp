#include "engine/history/FilingHandler.h"

#include "engine/core/FamilyRoute.h"

#include <algorithm>

namespace qv {

namespace {
    using ItemPtr = FilingHandler::ItemPtr;
    using Outcome = FilingHandler::Outcome;
    using Steps = FilingHandler::Steps;

    const QString s_newItems = QStringLiteral("NewItems");
    const QString s_duplicates = QStringLiteral("Duplicates");
    const QString s_moreRecent = QStringLiteral("FileCopiesMoreRecent");
    const QString s_updates = QStringLiteral("Updates");

    Outcome comparisonError(const Steps& steps)
    {
        return { false, QStringLiteral("Comparison Error: ") + steps.subject() };
    }

    // FamilyRoute::Duplicates::CompareEach: an add is needed when a copy is more recent (the item is filed anew
    // without its identity) or out of date (the item replaces it), unless a copy is equivalent: it
    // stands for the item already (one made by an add whose source's save was lost, say), and
    // another would be its double. The out-of-date copies go only once the one add succeeded, or
    // beside the equivalent copy.
    Outcome compareEachCopy(const Steps& steps, const QList<ItemPtr>& copies)
    {
        bool moreRecent = false;
        bool equivalentSeen = false;
        QList<ItemPtr> outOfDate;
        for (const ItemPtr& copy : copies) {
            switch (steps.compare(copy)) {
            case osCompareItemResults::osEquivalent:
                steps.count(s_duplicates);
                equivalentSeen = true;
                break;
            case osCompareItemResults::osFileMoreRecent:
                steps.count(s_moreRecent);
                moreRecent = true;
                break;
            case osCompareItemResults::osFileOutOfDate:
                outOfDate.append(copy);
                break;
            case osCompareItemResults::osError:
                return comparisonError(steps);
            }
        }
        if (!moreRecent && outOfDate.isEmpty())
            return { true, {} };
        if (!equivalentSeen) {
            if (moreRecent)
                steps.dropIdentity();
            if (!steps.add())
                return { false, {} };
            if (moreRecent)
                steps.count(s_newItems);
        }
        for (const ItemPtr& copy : outOfDate) {
            steps.count(s_updates);
            steps.remove(copy);
        }
        return { true, {} };
    }

    // FamilyRoute::Duplicates::KeepFirstEquivalent: the first equivalent copy stays and further ones go at once;
    // out-of-date copies go after the loop, once an equivalent copy is known to stay or the item was added afresh.
    Outcome keepFirstEquivalent(const Steps& steps, const QList<ItemPtr>& copies)
    {
        bool equivalentSeen = false;
        QList<ItemPtr> outOfDate;
        for (const ItemPtr& copy : copies) {
            switch (steps.compare(copy)) {
            case osCompareItemResults::osEquivalent:
                steps.count(s_duplicates);
                if (equivalentSeen)
                    steps.remove(copy);
                equivalentSeen = true;
                break;
            case osCompareItemResults::osFileOutOfDate:
                outOfDate.append(copy);
                break;
            case osCompareItemResults::osError:
                return comparisonError(steps);
            case osCompareItemResults::osFileMoreRecent:
                break;
            }
        }
        if (outOfDate.isEmpty())
            return { true, {} };
        if (!equivalentSeen) {
            if (!steps.add())
                return { false, {} };
            steps.count(s_newItems);
        }
        for (const ItemPtr& copy : outOfDate) {
            steps.remove(copy);
            steps.count(s_updates);
        }
        return { true, {} };
    }

    // FamilyRoute::Duplicates::ReplaceAll: the item is added to every store its span reaches, but
    // for a store where a copy holds it already (the add passes that store over), and only then the
    // copies that differ from it go: a run never copies again what a copy holds, and a store the
    // span reaches without a copy takes one. After a comparison error every copy is replaced.
    Outcome replaceAllCopies(const FamilyRoute& route, const Steps& steps, const QList<ItemPtr>& copies)
    {
        QList<ItemPtr> replaced;
        bool failedComparison = false;
        for (const ItemPtr& copy : copies) {
            const osCompareItemResults result = steps.compare(copy);
            if (result == osCompareItemResults::osError) {
                failedComparison = true;
                break;
            }
            if (result != osCompareItemResults::osEquivalent)
                replaced.append(copy);
        }
        if (failedComparison)
            replaced = copies;
        if (!steps.add()) {
            if (route.failedReplaceText)
                return { false, QLatin1String(route.failedReplaceText) + steps.subject() };
            return { false, {} };
        }
        steps.count(replaced.isEmpty() ? s_duplicates : s_updates);
        bool failed = false;
        for (const ItemPtr& copy : std::as_const(replaced)) {
            if (!steps.remove(copy))
                failed = true;
        }
        return { !failed, {} };
    }

    // FamilyRoute::Duplicates::AddWhenAnyDiffers: the copies stay; the item is added beside them when
    // one differs (a comparison error counts as differing) and none is equivalent: the earlier
    // versions of the item differ from it by right, and an equivalent copy stands for it already.
    Outcome addWhenAnyCopyDiffers(const FamilyRoute& route, const Steps& steps, const QList<ItemPtr>& copies)
    {
        const bool equivalentSeen = std::any_of(copies.cbegin(), copies.cend(),
            [&](const ItemPtr& copy) { return steps.compare(copy) == osCompareItemResults::osEquivalent; });
        if (copies.isEmpty() || equivalentSeen) {
            steps.count(s_duplicates);
            return { true, {} };
        }
        if (!steps.add())
            return { false, {} };
        steps.count(QLatin1String(route.addedBesideCounter));
        return { true, {} };
    }
} // namespace

FilingHandler::Outcome FilingHandler::run(ItemFamily family, const Steps& steps)
{
    const FoundItems found = steps.find();
    if (!found)
        return { false, QStringLiteral("Null collection returned from FindItem: ") + steps.subject() };
    if (found->isEmpty()) {
        if (!steps.add())
            return { false, {} };
        steps.count(s_newItems);
        return { true, {} };
    }
    const FamilyRoute& route = FamilyRoute::of(family);
    switch (route.duplicates) {
    case FamilyRoute::Duplicates::CompareEach:
        return compareEachCopy(steps, *found);
    case FamilyRoute::Duplicates::KeepFirstEquivalent:
        return keepFirstEquivalent(steps, *found);
    case FamilyRoute::Duplicates::ReplaceAll:
        return replaceAllCopies(route, steps, *found);
    case FamilyRoute::Duplicates::AddWhenAnyDiffers:
        return addWhenAnyCopyDiffers(route, steps, *found);
    case FamilyRoute::Duplicates::None:
        break;
    }
    return { false, {} };
}

} // namespace qv
