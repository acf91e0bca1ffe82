#include "engine/stores/AgentStoreModel.h"

#include "archiveutils/FolderKinds.h"
#include "archiveutils/FolderNameTemplate.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FamilyRoute.h"
#include "engine/core/PeriodArithmetic.h"
#include "engine/core/RunMemo.h"
#include "engine/core/SpanRouting.h"
#include "engine/core/ModelCollection.h"
#include "engine/core/ModelKey.h"
#include "engine/stores/AgentStoreOwner.h"
#include "engine/stores/AgentStoreSettings.h"
#include "engine/stores/Store.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/WriteBatch.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"
#include "platform/runtime/KillPoint.h"
#include "platform/runtime/NumberText.h"

#include <algorithm>
#include <limits>

namespace qv {

namespace {
    // The agent store's own folder holds mail and posts whatever the agent's type.
    constexpr int s_mailAndPost = 6;

    using ItemPtr = AgentStoreModel::ItemPtr;

    // The family whose recurring items a new store of the agent's type carries over: the family of
    // the items its folder kind holds, when their series reach every store of their span (calendar
    // and tasks); none for agents of other types.
    std::optional<ItemFamily> carriedOverFamily(const QString& agentType)
    {
        const FolderKind* folderKind = FolderKinds::named(agentType);
        const ItemKind* held = folderKind ? ItemKinds::of(QLatin1String(folderKind->holds.typeName)) : nullptr;
        if (!held || !held->filingFamily || !FamilyRoute::of(*held->filingFamily).gathersRecurences())
            return std::nullopt;
        return held->filingFamily;
    }

    // The item's span as the filing handed it down, or worked out here (a failure logged) without one.
    std::optional<FileSpan> spanOf(const ItemPtr& item, const std::optional<FileSpan>& handed)
    {
        return handed ? handed : FileSpan::of(item);
    }

    qint64 msecs(AutomationDate date)
    {
        return AutomationDateTime::toLinearMsecs(date);
    }

    bool usableRule(const AgentStoreOwner::StoreRule& rule)
    {
        return (rule.units == QLatin1String("Month") || rule.units == QLatin1String("Quarter")
                   || rule.units == QLatin1String("Year"))
            && rule.count >= 1;
    }
} // namespace

AgentStoreModel::AgentStoreModel(AgentStoreSettings& settings, StoresOwner storesOwner)
    : m_settings(settings)
    , m_storesOwner(std::move(storesOwner))
    , m_stores(std::make_shared<ModelCollection>())
{
}

AgentStoreModel::~AgentStoreModel()
{
    // An agent store let go without Delete still releases its stores' links back to it.
    for (const std::shared_ptr<Store>& store : storeList())
        store->Delete();
}

QList<std::shared_ptr<Store>> AgentStoreModel::storeList() const
{
    return m_stores->values<Store>();
}

ObjectHandle AgentStoreModel::ownerHandle() const
{
    const std::shared_ptr<AgentStoreOwner> held = owner();
    return held ? held->automationHandle() : ObjectHandle();
}

void AgentStoreModel::load(const QString& key)
{
    m_settings.setKey(key);
    m_settings.forEachStoreRecord([&](const QString& storeKey) {
        auto store = std::make_shared<Store>();
        store->setParent(m_storesOwner());
        store->setMyRoot(storeKey);
        if (!m_stores->add(store, QString::number(ModelKey::indexOfReference(store->myRoot())))) {
            store->Delete();
            throw AutomationError::invalidCall();
        }
    });
}

// ---- The stores and their aggregates ----

std::shared_ptr<Store> AgentStoreModel::findStore(const QString& text)
{
    // A text that starts with a positive number is a collection key, compared exactly.
    if (NumberText::leadingNumber(text) > 0) {
        const auto held = std::dynamic_pointer_cast<Store>(m_stores->find(text));
        if (!held)
            throw AutomationError::invalidCall();
        return held;
    }
    for (const std::shared_ptr<Store>& store : storeList()) {
        if (store->folderName() == text)
            return store;
    }
    return nullptr;
}

ObjectHandle AgentStoreModel::storeOrCollection(const QString& text)
{
    if (text.isEmpty())
        return m_stores->handle();
    const std::shared_ptr<Store> found = findStore(text);
    return found ? found->handle() : ObjectHandle();
}

qint64 AgentStoreModel::itemsCount() const
{
    qint64 total = 0;
    for (const std::shared_ptr<Store>& store : storeList())
        total += store->itemsCount();
    return total;
}

qint32 AgentStoreModel::clientItemsCount() const
{
    // Summed wide, so that a sum past the 32-bit range is an overflow, not a wrapped count.
    const qint64 total = itemsCount();
    if (total > std::numeric_limits<qint32>::max())
        throw AutomationError::overflow();
    return qint32(total);
}

AutomationDate AgentStoreModel::earliestStore() const
{
    // A store without a first date takes no part: it would stand for the earliest of all.
    AutomationDate earliest {};
    for (const std::shared_ptr<Store>& store : storeList()) {
        const AutomationDate first = store->firstEntry();
        if (first == AutomationDate {})
            continue;
        if (earliest == AutomationDate {} || first < earliest)
            earliest = first;
    }
    return earliest;
}

AutomationDate AgentStoreModel::mostRecentStore() const
{
    AutomationDate latest {};
    for (const std::shared_ptr<Store>& store : storeList())
        latest = std::max(latest, store->lastEntry());
    return latest;
}

AutomationDate AgentStoreModel::fileWatermark() const
{
    AutomationDate latest {};
    for (const std::shared_ptr<Store>& store : storeList())
        latest = std::max(latest, store->fileWatermark());
    return latest;
}

void AgentStoreModel::resetSearchItems()
{
    for (const std::shared_ptr<Store>& store : storeList())
        store->ResetSearchItems();
}

void AgentStoreModel::resetWatermark()
{
    for (const std::shared_ptr<Store>& store : storeList())
        store->ResetWatermark();
}

void AgentStoreModel::release()
{
    for (const std::shared_ptr<Store>& store : storeList()) {
        m_stores->remove(QString::number(store->index()));
        store->Delete();
    }
    m_stores->clear();
    m_owner.reset();
}

// ---- What the stores ask of their agent store ----

std::shared_ptr<outlook::Folder> AgentStoreModel::folder(RunMemo* memo)
{
    const ErrorTrap& trap = m_settings.trap();
    return trap.value("Folder", std::shared_ptr<outlook::Folder>(), [&]() -> std::shared_ptr<outlook::Folder> {
        if (memo) {
            if (std::shared_ptr<outlook::Folder> kept = memo->folder(m_settings.key()))
                return kept;
        }
        const std::shared_ptr<AgentStoreOwner> period = owner();
        const std::shared_ptr<outlook::Folder> periodFolder = period ? period->storeFolder(memo) : nullptr;
        if (!periodFolder) {
            trap.log("Folder", QStringLiteral("Unable to get parent Folder"));
            return nullptr;
        }
        const QString name = m_settings.folderName();
        // An agent renamed while this store was not open left the folder's old name here.
        const QString previous = m_settings.previousFolderName();
        const auto subFolders = periodFolder->folders();
        std::shared_ptr<outlook::Folder> current;
        std::shared_ptr<outlook::Folder> renamed;
        const int count = subFolders->count();
        for (int i = 1; i <= count; ++i) {
            std::shared_ptr<outlook::Folder> candidate = subFolders->item(i);
            if (!current && candidate->name() == name)
                current = candidate;
            else if (!renamed && !previous.isEmpty() && candidate->name() == previous)
                renamed = candidate;
        }
        // A folder of the new name wins; one of the old name is left as it is beside it.
        if (current) {
            if (memo)
                memo->keep(m_settings.key(), current);
            return current;
        }
        if (renamed) {
            renamed->setName(name);
            m_settings.dropPreviousFolderName();
            return renamed;
        }
        std::shared_ptr<outlook::Folder> made = subFolders->add(name, s_mailAndPost);
        if (!made)
            trap.log("Folder", QStringLiteral("Unable to create new Folder: ") + name);
        else if (memo)
            memo->keep(m_settings.key(), made);
        return made;
    });
}

QString AgentStoreModel::agentTypeName()
{
    return m_settings.trap().value(
        "AgentTypeName", QString(), [&] { return requireOwner()->agentTypeName(m_settings.folderName()); });
}

FilingContext AgentStoreModel::filingContext()
{
    const QString agentName = m_settings.folderName();
    return FilingContext(
        agentName,
        [this, agentName] {
            const std::shared_ptr<AgentStoreOwner> period = owner();
            if (!period)
                return FilingContext::AgentRule();
            return FilingContext::AgentRule { agentTypeName(), period->storeRule(agentName) };
        },
        [this] { return nameSpace(); });
}

std::shared_ptr<outlook::NameSpace> AgentStoreModel::nameSpace() const
{
    return requireOwner()->nameSpace();
}

// ---- Store creation ----

qint32 AgentStoreModel::nextStoreNumber() const
{
    // The next number after every one in use, loaded or only in the tree, so that a new store
    // never writes into the entry of another.
    qint32 highest = std::max<qint32>(qint32(m_stores->Count()), m_settings.highestStoreRecord());
    for (const std::shared_ptr<Store>& store : storeList())
        highest = std::max<qint32>(highest, store->index());
    return highest + 1;
}

std::shared_ptr<Store> AgentStoreModel::createNewStore(AutomationDate date)
{
    return createNewStore(date, filingContext());
}

std::shared_ptr<Store> AgentStoreModel::createNewStore(AutomationDate date, const FilingContext& filing)
{
    const ErrorTrap& trap = m_settings.trap();
    // The agent's type and store settings, as they are now.
    const FilingContext::AgentRule agent = filing.agentRule();
    std::shared_ptr<Store> made;
    QString key;
    try {
        const std::shared_ptr<AgentStoreOwner> period = requireOwner();
        key = m_settings.storeRecordKey(nextStoreNumber());

        const QString agentName = m_settings.folderName();
        const std::optional<FilingContext::StoreRule>& rule = agent.storeRule;
        if (!rule)
            throw AutomationError::objectNotSet();
        AutomationDate first;
        AutomationDate last;
        if (usableRule(*rule)) {
            first
                = PeriodArithmetic::CalculatePeriodStart(period->periodReferenceDate(), date, rule->units, rule->count);
            last = PeriodArithmetic::CalculatePeriodEnd(first, rule->units, rule->count);
        } else {
            // Unusable settings would give a store that holds no date, and a new one for every item:
            // one store over the period's span takes them all.
            first = period->firstEntry();
            last = period->lastEntry();
            trap.log("CreateNewStore",
                QStringLiteral("Invalid store units or count for ") + agentName + QStringLiteral(": \"") + rule->units
                    + QStringLiteral("\" ") + QString::number(rule->count)
                    + QStringLiteral("; one store covers the period"));
        }
        // The store's folder, with its fields, is in the file before the configuration records
        // the store; the record is complete only with its FolderFormat, written last. So a
        // complete record always names a folder of the file, and a kill leaves at most a
        // half-made record, which the next load removes.
        const bool heldItems
            = makeStoreFolder(FolderNameTemplate::CreateFolderName(first, last, rule->format), agent.typeName);
        KillPoint::reach("NewStore.Folder");
        auto store = std::make_shared<Store>();
        if (heldItems)
            store->model().setMadeOverCopies();
        store->setParent(m_storesOwner());
        store->setMyRoot(key);
        if (store->myRoot() != key)
            throw AutomationError::objectNotSet();
        made = store;
        KillPoint::reach("NewStore.Entry");
        store->setFirstEntry(first);
        store->setLastEntry(last);
        KillPoint::reach("NewStore.Dates");
        store->setFolderFormat(rule->format);
        if (!m_stores->add(store, QString::number(store->index())))
            throw AutomationError::invalidCall();
        EngineUtils::saveArchiveRecord();
        KillPoint::reach("NewStore.Saved");
    } catch (const std::exception& failure) {
        trap.logFailure("CreateNewStore", failure);
        // A half-made store must not be loaded as a real one later.
        if (made) {
            made->Delete();
            trap.run("CreateNewStore", [&] { m_settings.removeStoreRecord(key); });
        }
        return nullptr;
    }

    if (const std::optional<ItemFamily> carried = carriedOverFamily(agent.typeName))
        carryOver(made, *carried, filing);
    return made;
}

bool AgentStoreModel::takeOverStore(const QString& storeFolder, const FilingContext& filing)
{
    return m_settings.trap().value("TakeOverStore", false, [&] {
        for (const std::shared_ptr<Store>& store : storeList()) {
            if (store->folderName() == storeFolder) {
                store->markTouched();
                return true;
            }
        }
        const FilingContext::AgentRule agent = filing.agentRule();
        const std::optional<FilingContext::StoreRule>& rule = agent.storeRule;
        if (!rule || !usableRule(*rule))
            return false;
        const std::shared_ptr<AgentStoreOwner> period = requireOwner();
        const qint64 end = msecs(period->lastEntry());
        AutomationDate date = period->firstEntry();
        while (msecs(date) <= end) {
            const AutomationDate first
                = PeriodArithmetic::CalculatePeriodStart(period->periodReferenceDate(), date, rule->units, rule->count);
            const AutomationDate last = PeriodArithmetic::CalculatePeriodEnd(first, rule->units, rule->count);
            if (FolderNameTemplate::CreateFolderName(first, last, rule->format) == storeFolder) {
                const std::shared_ptr<Store> made = createNewStore(first, filing);
                if (!made)
                    return false;
                made->markTouched();
                return true;
            }
            const std::optional<AutomationDate> next = AutomationDateTime::add(DateUnit::Second, 1, last);
            if (!next || msecs(*next) <= msecs(date))
                break;
            date = *next;
        }
        return false;
    });
}

bool AgentStoreModel::makeStoreFolder(const QString& name, const QString& agentTypeName)
{
    const std::shared_ptr<outlook::Folder> parent = folder();
    if (!parent)
        throw AutomationError::objectNotSet();
    const std::shared_ptr<outlook::Folder> made
        = Store::folderNamed(parent, name, EngineUtils::FolderType(agentTypeName));
    if (!made)
        throw AutomationError::objectNotSet();
    Store::defineFields(made);
    // Committed now, not with the run's next batch: the record written next must not outlive it.
    outlook::WriteBatch::commitPending();
    return made->items()->count() > 0;
}

void AgentStoreModel::remakeMissingFolders()
{
    // Without its agent (not loaded yet, or gone) the folder's kind is unknown: the folder is
    // then made on first use.
    if (agentTypeName().isEmpty())
        return;
    for (const std::shared_ptr<Store>& store : storeList()) {
        if (store->hasFolder())
            continue;
        // A store recorded while its folder never reached the file: its folder is made again.
        if (!store->folder())
            continue;
        store->CreateUserProperties();
        m_settings.trap().log("MyRoot", QStringLiteral("Store folder made again: ") + store->myRoot());
    }
}

// Copies into a new store the agent's recurring items of the family that reach into its span:
// those of every period that reach past their period, and this agent store's own that stay inside
// it. An item the store already holds a copy of is not copied again.
void AgentStoreModel::carryOver(const std::shared_ptr<Store>& made, ItemFamily family, const FilingContext& filing)
{
    m_settings.trap().run("CreateNewStore", [&] {
        const std::shared_ptr<AgentStoreOwner> period = requireOwner();
        const std::optional<QList<ItemPtr>> gathered
            = period->agentRecurences(m_settings.folderName(), FamilyRoute::of(family).typeName);
        if (!gathered)
            throw AutomationError::objectNotSet();
        QList<ItemPtr> candidates = *gathered;
        for (const std::shared_ptr<Store>& store : storeList()) {
            for (const ItemPtr& item : store->model().extendedRecurences(family)) {
                const std::optional<FileSpan> span = FileSpan::of(item);
                if (!span || span->noEndDate)
                    continue;
                if (msecs(span->first) >= msecs(period->firstEntry())
                    && msecs(span->last) <= msecs(period->lastEntry()))
                    candidates.append(item);
            }
        }
        const AutomationDate first = made->firstEntry();
        const AutomationDate last = made->lastEntry();
        for (const ItemPtr& item : candidates) {
            const std::optional<FileSpan> span = FileSpan::of(item);
            if (!span || !span->hitTest(first, last))
                continue;
            if (made->holdsCopyOf(item))
                continue;
            made->model().add(family, filing, item, QString());
        }
    });
}

// ---- Routing ----

std::shared_ptr<Store> AgentStoreModel::coveringStore(AutomationDate date, RunMemo* memo) const
{
    return SpanRouting::covering(storeList(), date, SpanRouting::Pick::First, memo);
}

bool AgentStoreModel::addItem(
    ItemFamily family, const ItemPtr& item, const QString& category, const std::optional<FileSpan>& span)
{
    return addOrImport(false, family, filingContext(), item, category, span);
}

bool AgentStoreModel::importItem(
    ItemFamily family, const ItemPtr& item, const QString& category, const std::optional<FileSpan>& span)
{
    return addOrImport(true, family, filingContext(), item, category, span);
}

AgentStoreModel::Found AgentStoreModel::findItem(
    ItemFamily family, const ItemPtr& item, const std::optional<FileSpan>& span)
{
    return findItem(family, filingContext(), item, span);
}

bool AgentStoreModel::deleteItem(ItemFamily family, const ItemPtr& item, const std::optional<FileSpan>& span)
{
    return deleteItem(family, filingContext(), item, span);
}

bool AgentStoreModel::addOrImport(bool import, ItemFamily family, const FilingContext& filing, const ItemPtr& item,
    const QString& category, const std::optional<FileSpan>& span)
{
    const FamilyRoute& route = FamilyRoute::of(family);
    if (!route.files())
        throw AutomationError::invalidCall();
    const char* routine = import ? route.importMember : route.addMember;
    if (route.reachesEvery())
        return routeBySpan(routine, route, filing, item, category, import, span);
    return routeToOne(routine, route, filing, item, category, import, span);
}

// Generic items, mail and notes go to the first store (in collection order) whose span holds their
// first date, contacts and distribution lists by their last date; a store is made for a date that
// none holds.
bool AgentStoreModel::routeToOne(const char* routine, const FamilyRoute& route, const FilingContext& filing,
    const ItemPtr& item, const QString& category, bool import, const std::optional<FileSpan>& span)
{
    const ErrorTrap& trap = m_settings.trap();
    return trap.value(routine, false, [&] {
        requireItemOfType(item, route.typeName);
        const std::optional<FileSpan> dated = spanOf(item, span);
        if (!dated)
            return false;
        const AutomationDate date = route.datedByLast() ? dated->last : dated->first;
        const std::shared_ptr<Store> store = SpanRouting::coveringOrMade<Store>(
            storeList(), date, SpanRouting::Pick::First,
            [&](AutomationDate dated) { return createNewStore(dated, filing); }, &filing.memo());
        if (!store) {
            trap.log(routine,
                QStringLiteral("Unable to create Store in ") + m_settings.folderName() + QStringLiteral(" for date: ")
                    + DatePattern::generalDate(date));
            return false;
        }
        StoreModel& target = store->model();
        return import ? target.importItem(route.family, filing, item, category)
                      : target.add(route.family, filing, item, category);
    });
}

// Appointments and tasks go to every store their span reaches, and to a store made for their first
// date when none holds it and it lies in the period; a recurring item the new store already
// received from the carry-over is not copied into it twice.
bool AgentStoreModel::routeBySpan(const char* routine, const FamilyRoute& route, const FilingContext& filing,
    const ItemPtr& item, const QString& category, bool import, const std::optional<FileSpan>& span)
{
    const ErrorTrap& trap = m_settings.trap();
    bool result = false;
    trap.run(routine, [&] {
        requireItemOfType(item, route.typeName);
        const std::optional<FileSpan> dated = spanOf(item, span);
        if (!dated) {
            trap.log(routine,
                QStringLiteral("File Date Error ") + item->typeName() + QStringLiteral(" - ") + item->subject());
            return;
        }
        // A store is made for the first date only inside the period's own span.
        const std::function<std::shared_ptr<Store>(AutomationDate)> make
            = [&](AutomationDate first) -> std::shared_ptr<Store> {
            const std::shared_ptr<AgentStoreOwner> period = requireOwner();
            if (!SpanRouting::holds(period->firstEntry(), period->lastEntry(), first))
                return nullptr;
            std::shared_ptr<Store> made = createNewStore(first, filing);
            if (!made) {
                trap.log(routine,
                    QStringLiteral("Unable to create Store for Item dated: ")
                        + DatePattern::format(first, QStringLiteral("SHORT DATE")));
            }
            return made;
        };
        const std::function<bool(Store&, bool)> take = [&](Store& store, bool made) {
            // The carry-over may already have brought this recurring item into a new store.
            StoreModel& target = store.model();
            const bool taken = (made && store.holdsCopyOf(item))
                || (import ? target.importItem(route.family, filing, item, category)
                           : target.add(route.family, filing, item, category));
            result = result || taken;
            return taken;
        };
        SpanRouting::toEveryReached(*dated, storeList(), make, take, &filing.memo());
    });
    return result;
}

AgentStoreModel::Found AgentStoreModel::findItem(
    ItemFamily family, const FilingContext& filing, const ItemPtr& item, const std::optional<FileSpan>& span)
{
    const FamilyRoute& route = FamilyRoute::of(family);
    if (route.find == FamilyRoute::Find::Covering)
        return findInCovering(route, filing, item, span);
    return findInStores(route, filing, item, span);
}

// The store whose span holds the item's first date (an empty list when none does).
AgentStoreModel::Found AgentStoreModel::findInCovering(
    const FamilyRoute& route, const FilingContext& filing, const ItemPtr& item, const std::optional<FileSpan>& span)
{
    return m_settings.trap().value(route.findMember, Found(), [&]() -> Found {
        const std::optional<FileSpan> dated = spanOf(item, span);
        if (!dated)
            return std::nullopt;
        const std::shared_ptr<Store> store = coveringStore(dated->first, &filing.memo());
        if (!store)
            return QList<ItemPtr>();
        requireItemOfType(item, route.typeName);
        return store->model().findItem(route.family, filing, item);
    });
}

// Contacts and distribution lists in every store ending on or after their first date;
// appointments and tasks in every store.
AgentStoreModel::Found AgentStoreModel::findInStores(
    const FamilyRoute& route, const FilingContext& filing, const ItemPtr& item, const std::optional<FileSpan>& span)
{
    return m_settings.trap().value(route.findMember, Found(), [&]() -> Found {
        requireItemOfType(item, route.typeName);
        const std::optional<FileSpan> dated = spanOf(item, span);
        if (!dated)
            return std::nullopt;
        const bool fromFirstDate = route.find == FamilyRoute::Find::EveryFromFirstDate;
        QList<ItemPtr> found;
        for (const std::shared_ptr<Store>& store : storeList()) {
            if (fromFirstDate && msecs(SpanRouting::spanOf(*store, &filing.memo()).last) < msecs(dated->first))
                continue;
            const Found copies = store->model().findItem(route.family, filing, item);
            // A store whose lookup failed fails the whole lookup.
            if (!copies)
                throw AutomationError::objectNotSet();
            found += *copies;
        }
        return found;
    });
}

// Deletes an archived mail copy from the store whose span holds its first date.
bool AgentStoreModel::deleteItem(
    ItemFamily family, const FilingContext& filing, const ItemPtr& item, const std::optional<FileSpan>& span)
{
    const FamilyRoute& route = FamilyRoute::of(family);
    if (route.removal != FamilyRoute::Removal::ThroughCovering)
        throw AutomationError::invalidCall();
    return m_settings.trap().value(route.deleteMember, false, [&] {
        const std::optional<FileSpan> dated = spanOf(item, span);
        if (!dated)
            return false;
        const std::shared_ptr<Store> store = coveringStore(dated->first, &filing.memo());
        if (!store)
            return false;
        requireItemOfType(item, route.routedRemovalType);
        return store->model().deleteItem(family, item);
    });
}

// The stores' recurring items reaching past their store that also reach past the period: they
// start on or before its first moment, end on or after its last, or have no end.
QList<ItemPtr> AgentStoreModel::extendedRecurences(ItemFamily family)
{
    const FamilyRoute& route = FamilyRoute::of(family);
    if (!route.gathersRecurences())
        throw AutomationError::invalidCall();
    QList<ItemPtr> found;
    m_settings.trap().run(route.recurencesMember, [&] {
        const std::shared_ptr<AgentStoreOwner> period = requireOwner();
        for (const std::shared_ptr<Store>& store : storeList()) {
            for (const ItemPtr& item : store->model().extendedRecurences(family)) {
                const std::optional<FileSpan> span = FileSpan::of(item);
                if (!span)
                    continue;
                // A series without an end reaches past the period's end, so later periods get it.
                if (msecs(span->first) <= msecs(period->firstEntry()) || span->noEndDate
                    || msecs(span->last) >= msecs(period->lastEntry()))
                    found.append(item);
            }
        }
    });
    return found;
}

} // namespace qv
