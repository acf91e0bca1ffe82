/*
 * Keeps a period's agent stores in step with its configuration, forwards item work to them and
 * judges whether the period still matches its store file. load() sets the key and fills the
 * collection; later calls find a store there by agent name, and adding, importing or taking over
 * creates a missing one. Questions from the stores travel the other way, through this model to the
 * owner. Most work runs inside the shared error trap, which logs a failure and leaves the caller a
 * fallback value.
 */
#include "engine/periods/PeriodModel.h"

#include "engine/core/EngineUtils.h"
#include "engine/core/FileSteps.h"
#include "engine/core/ModelKey.h"
#include "engine/core/RunMemo.h"
#include "engine/periods/Period.h"
#include "engine/stores/PeriodAgentStore.h"
#include "engine/periods/PeriodFileName.h"
#include "engine/periods/PeriodOwner.h"
#include "engine/periods/PeriodSettings.h"
#include "engine/periods/PeriodStructure.h"
#include "engine/stores/AgentStore.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/AutomationObject.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/KillPoint.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <limits>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Period"));

    QString dateText(AutomationDate value)
    {
        return SettingVariant::toText(QVariant::fromValue(value));
    }

    // Gives the trap and the log one name per operation and family, the operation word followed by
    // the family's name.
    QString routineOf(const char* operation, ItemFamily family)
    {
        return QLatin1String(operation) + itemFamilyName(family);
    }

    // An agent store's record is made whole by naming its agent, right after its entry is made and
    // before any store is recorded under it: one that names no agent and records no store is what a
    // creation that stopped left, and holds nothing.
    bool isHalfMadeAgentStoreRecord(const ConfigEntryRef& record)
    {
        const ConfigEntryRef name = record.Entry(QStringLiteral("FolderName"));
        if (name && !SettingVariant::toText(name.GetContent()).isEmpty())
            return false;
        // A missing list, a list whose content is "Empty" and a list without entries all count as
        // recording no store. A record with any store under it is kept even when it has no name.
        const ConfigEntryRef stores = record.Entry(QStringLiteral("Stores"));
        return !stores || stores.ContentType() == QLatin1String("Empty") || stores.ConfigEntries().isEmpty();
    }
} // namespace

// The callback for the stores' owner is only kept here; it is called when stores are loaded or
// created. The maker is held as a function too, so loading and creating get their stores from the
// same place.
PeriodModel::PeriodModel(PeriodSettings& settings, const HistoryPeriod& self, OwnerOfAgentStores ownerOfAgentStores)
    : m_settings(settings)
    , m_self(self)
    , m_ownerOfAgentStores(std::move(ownerOfAgentStores))
    , m_storeFile(settings, m_owner)
    , m_agentStores(std::make_shared<AutomationCollection>(Qt::CaseSensitive))
    , m_makeAgentStore([] { return std::make_shared<qv::AgentStore>(); })
{
}

PeriodModel::~PeriodModel()
{
    tearDown();
}

// ---- The agent stores ----

void PeriodModel::load(const QString& key)
{
    // The key comes first because the list read below is found through the settings. It is set
    // outside the trap, so a failure here reaches the caller.
    m_settings.setKey(key);
    // The agent stores of the period are kept under "AgentStores"; the list is made here so that
    // a new period has it.
    s_trap.run("MyRoot", [&] { loadAgentStores(m_settings.agentStoreList()); });
}

void PeriodModel::renumber(qint16 number)
{
    s_trap.run("Index", [&] {
        // An empty entry means there is nothing to load from, and the stores held stay as they
        // are.
        const ConfigEntryRef renamed = m_settings.renumber(number);
        if (!renamed)
            return;
        // The agent stores (and their stores) hold keys under the old number: they are loaded
        // again from the new one, so that nothing of theirs lands under a number no longer ours.
        for (const std::shared_ptr<AutomationObject>& object : m_agentStores->objectsAs<AutomationObject>()) {
            if (const auto store = std::dynamic_pointer_cast<PeriodAgentStore>(object))
                store->deleteAgentStore();
        }
        // The collection has to be emptied before the reload, because loadAgentStores returns at
        // once while it holds anything.
        m_agentStores->clear();
        loadAgentStores(renamed.Entry(QStringLiteral("AgentStores"), true));
    });
}

void PeriodModel::tearDown()
{
    // Each store is let go under its own trap, so one that fails does not keep the rest from being
    // released. The call goes through the automation handle and so needs no cast to the engine's
    // own store type. The owner is dropped last.
    for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>())
        s_trap.run("Delete", [&] { store->handle().call(QStringLiteral("Delete")); });
    m_agentStores->clear();
    m_owner.reset();
}

void PeriodModel::loadAgentStores(const ConfigEntryRef& list)
{
    // Loaded once: a key set again (a renumbered period) keeps the agent stores held.
    if (!list || list.ContentType() == QLatin1String("Empty") || m_agentStores->Count() > 0)
        return;
    const std::shared_ptr<AgentStoreOwner> self = m_ownerOfAgentStores();
    for (const ConfigEntryRef& child : list.ConfigEntries()) {
        // The trap sits inside the loop: an entry that fails to load is logged and the next one is
        // still tried.
        s_trap.run("MyRoot", [&] {
            const QString reference = child.SubReference();
            if (isHalfMadeAgentStoreRecord(child)) {
                s_trap.log("MyRoot", QStringLiteral("Half-made agent store record removed: ") + reference);
                // Only the record is removed; a half-made one names no agent and lists no store,
                // so nothing filed is lost with it.
                list.Remove(child.Name());
                return;
            }
            // The number at the end of the reference becomes the collection key, so an entry
            // numbered 3 is held under "3". A second entry giving 3, or one giving zero or less,
            // is passed over, but its record stays in the configuration.
            const qint16 number = ModelKey::indexOfReference(reference);
            const QString key = QString::number(number);
            if (number <= 0 || m_agentStores->contains(key)) {
                s_trap.log("MyRoot", QStringLiteral("Agent store entry passed over: ") + reference);
                return;
            }
            const std::shared_ptr<PeriodAgentStore> store = m_makeAgentStore();
            // The owner must be set before the key, since setting the key already loads the stores
            // beneath. The store joins the collection last, so one that fails on the way is never
            // held.
            store->setParent(self);
            store->setMyRoot(reference);
            m_agentStores->add(store->automationHandle(), key);
        });
    }
}

// An empty key answers with the whole collection. Any other key is looked up among the held
// stores, with the agent name read from each through its handle, and no match gives a null handle.
// A failure gives an invalid variant instead.
QVariant PeriodModel::agentStore(const QVariant& key)
{
    return s_trap.value("AgentStore", QVariant(), [&]() -> QVariant {
        if (SettingVariant::toOptionalText(key).isEmpty())
            return toVariant(m_agentStores->handle());
        // A number that finds no agent store is a failure, logged here.
        const std::shared_ptr<AutomationObject> store
            = ModelKey::lookUp(m_agentStores, key, [](const std::shared_ptr<AutomationObject>& held) {
                  return held->handle().get(QStringLiteral("FolderName")).toString();
              });
        return toVariant(store ? store->handle() : ObjectHandle());
    });
}

// Names are compared exactly, case included, and the first match wins. Objects that are not engine
// agent stores are asked through their automation handle, so they can be found too.
std::shared_ptr<AutomationObject> PeriodModel::heldAgentStoreNamed(const QString& agentName, RunMemo* memo)
{
    for (const std::shared_ptr<AutomationObject>& object : m_agentStores->objectsAs<AutomationObject>()) {
        const auto store = std::dynamic_pointer_cast<PeriodAgentStore>(object);
        if (!store) {
            if (object->handle().get(QStringLiteral("FolderName")).toString() == agentName)
                return object;
            continue;
        }
        const auto readName = [&store] { return store->folderName(); };
        // With a memo the name is asked for under the store's root key and "FolderName", with the
        // direct read as the source. Without one it is read from the store each time.
        const QString folderName
            = memo ? memo->setting<QString>(store->myRoot(), QLatin1StringView("FolderName"), readName) : readName();
        if (folderName == agentName)
            return object;
    }
    return nullptr;
}

// Throws on an empty name, unlike namedAgentStore, which gives a null handle. Null here means
// either that no store has the name or that the one found is not an engine agent store.
std::shared_ptr<PeriodAgentStore> PeriodModel::agentStoreNamed(const QString& agentName, RunMemo* memo)
{
    // The whole collection is no agent store.
    if (agentName.isEmpty())
        throw AutomationError::typeMismatch();
    return std::dynamic_pointer_cast<PeriodAgentStore>(heldAgentStoreNamed(agentName, memo));
}

ObjectHandle PeriodModel::namedAgentStore(const QString& agentName)
{
    // An empty name would give the whole collection, not an agent store.
    if (agentName.isEmpty())
        return ObjectHandle();
    const std::shared_ptr<AutomationObject> store = heldAgentStoreNamed(agentName);
    return store ? store->handle() : ObjectHandle();
}

// A failed lookup also answers false, so false does not prove that the agent has no store.
bool PeriodModel::hasAgentStore(const QString& agentName)
{
    return s_trap.value("AgentStore", false, [&] { return !namedAgentStore(agentName).isNull(); });
}

qint64 PeriodModel::agentItemsCount(const QString& agentName)
{
    // Zero stands for an empty name, an unknown agent and a failed count alike.
    return s_trap.value("ItemsCount", qint64(0), [&] {
        const std::shared_ptr<AutomationObject> store = agentName.isEmpty() ? nullptr : heldAgentStoreNamed(agentName);
        return store ? itemsCountOf(store) : qint64(0);
    });
}

AutomationDate PeriodModel::fileWatermark(const QString& agentName)
{
    return s_trap.value("FileWatermark", AutomationDate {}, [&] {
        // A named agent gives its own watermark, or the zero date when it has no store. An empty
        // name asks for the newest over all stores: 3 March, 5 March and 1 March give 5 March.
        if (!agentName.isEmpty()) {
            const ObjectHandle store = namedAgentStore(agentName);
            return store ? SettingVariant::toDate(store.get(QStringLiteral("FileWatermark"))) : AutomationDate {};
        }
        // Held apart until the walk is through: a failure gives the zero date, not a partial answer.
        AutomationDate newest {};
        for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>()) {
            const AutomationDate watermark
                = SettingVariant::toDate(store->handle().get(QStringLiteral("FileWatermark")));
            if (newest < watermark)
                newest = watermark;
        }
        return newest;
    });
}

// Makes, names, holds and saves a new agent store, in that order. A failure at any step is logged
// and gives null, so callers must test the result.
std::shared_ptr<PeriodAgentStore> PeriodModel::createNewAgentStore(const QString& agentName)
{
    return s_trap.value(
        "CreateNewAgentStore", std::shared_ptr<PeriodAgentStore>(), [&]() -> std::shared_ptr<PeriodAgentStore> {
            // An entry that no held agent store owns (a period loaded in part, or edited by hand)
            // is never taken over.
            qint32 number = qint32(m_agentStores->Count()) + 1;
            // The count is only a starting point, as numbers can have gaps. With stores 1 and 3
            // held, the search starts at 3, finds it taken and tries 4; if the configuration
            // already has an entry 4, the new store becomes 5.
            while (m_agentStores->contains(QString::number(number)) || m_settings.holdsAgentStore(number))
                ++number;
            // Counting in 32 bits lets the search pass 32767 without wrapping; a number beyond
            // that does not fit the 16-bit index and is refused before any entry is made.
            if (number > std::numeric_limits<qint16>::max())
                throw AutomationError::overflow();
            const std::shared_ptr<PeriodAgentStore> store = m_makeAgentStore();
            store->setParent(m_ownerOfAgentStores());
            // This makes the entry. Until the name is written below, the record counts as
            // half-made, so a run that stops in between leaves something the next load removes.
            store->setMyRoot(m_settings.agentStoreKey(number));
            KillPoint::reach("NewAgentStore.Entry");
            store->setFolderName(agentName);
            KillPoint::reach("NewAgentStore.FolderName");
            // The key is taken from the store's own index, after its root is set, and not from the
            // number searched for above.
            m_agentStores->add(store->automationHandle(), QString::number(store->index()));
            EngineUtils::saveArchiveRecord();
            KillPoint::reach("NewAgentStore.Saved");
            return store;
        });
}

// ---- Item forwarding ----

FilingContext PeriodModel::filingContext(const QString& agentName)
{
    // The rule and the session are passed as functions, to be asked for when needed. Both capture
    // this model, so a context must not outlive it; the agent name is copied.
    return FilingContext(
        agentName, [this, agentName] { return agentRule(agentName); }, [this] { return m_storeFile.nameSpace(); });
}

FoundItems PeriodModel::findItem(ItemFamily family, const QString& agentName,
    const std::shared_ptr<outlook::Item>& item, const std::optional<FileSpan>& span)
{
    // Each call by name gets a context of its own, and with it its own memo. The same holds for
    // the add and delete forms below; a caller with several items for one agent can share a
    // context through the other overloads.
    return findItem(family, filingContext(agentName), item, span);
}

bool PeriodModel::addOrImport(bool import, ItemFamily family, const QString& agentName,
    const std::shared_ptr<outlook::Item>& item, const QString& category, const std::optional<FileSpan>& span)
{
    return addOrImport(import, family, filingContext(agentName), item, category, span);
}

bool PeriodModel::deleteItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
    const std::optional<FileSpan>& span)
{
    return deleteItem(family, filingContext(agentName), item, span);
}

FoundItems PeriodModel::findItem(ItemFamily family, const FilingContext& filing,
    const std::shared_ptr<outlook::Item>& item, const std::optional<FileSpan>& span)
{
    return s_trap.value(routineOf("Find", family), FoundItems(), [&]() -> FoundItems {
        // Finding never creates an agent store. An unknown agent gives an explicit empty list,
        // while a failure gives the trap's default FoundItems.
        const std::shared_ptr<PeriodAgentStore> store = agentStoreNamed(filing.agentName(), &filing.memo());
        if (!store)
            return QList<std::shared_ptr<outlook::Item>>();
        const FamilyRoute& route = FamilyRoute::of(family);
        // The item's type is checked only for families whose route asks for it, and only after the
        // store is found, so an unknown agent gets the empty list whatever the item's type.
        if (route.periodFindsTyped)
            requireItemOfType(item, route.typeName);
        return store->findItem(family, filing, item, span);
    });
}

// Adding and importing share the lookup, the creation of a missing store and the type check. The
// flag picks the name used in the log and the store method called at the end.
bool PeriodModel::addOrImport(bool import, ItemFamily family, const FilingContext& filing,
    const std::shared_ptr<outlook::Item>& item, const QString& category, const std::optional<FileSpan>& span)
{
    const QString routine = routineOf(import ? "Import" : "Add", family);
    return s_trap.value(routine, false, [&] {
        const QString& agentName = filing.agentName();
        std::shared_ptr<PeriodAgentStore> store = agentStoreNamed(agentName, &filing.memo());
        if (!store)
            store = createNewAgentStore(agentName);
        // Creation traps its own failures and answers null, so the null must be caught here, where
        // the log can also name the agent.
        if (!store) {
            s_trap.log(routine, QStringLiteral("Unable to create new Agent: ") + agentName);
            return false;
        }
        const FamilyRoute& route = FamilyRoute::of(family);
        if (route.periodAddsTyped)
            requireItemOfType(item, route.typeName);
        return import ? store->importItem(family, filing, item, category, span)
                      : store->addItem(family, filing, item, category, span);
    });
}

bool PeriodModel::takeOverStore(const FilingContext& filing, const QString& storeFolder)
{
    return s_trap.value("TakeOverStore", false, [&] {
        const QString& agentName = filing.agentName();
        std::shared_ptr<PeriodAgentStore> store = agentStoreNamed(agentName, &filing.memo());
        // As with adding, a missing agent store is made first. If that fails, the answer is false
        // and the log has creation's own entry.
        if (!store)
            store = createNewAgentStore(agentName);
        return store && store->takeOverStore(filing, storeFolder);
    });
}

bool PeriodModel::deleteItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
    const std::optional<FileSpan>& span)
{
    return s_trap.value(routineOf("Delete", family), false, [&] {
        // A family that cannot be deleted is refused before any lookup. The throw is inside the
        // trap, so it is logged and the caller gets false. Deleting does not create a store
        // either: an unknown agent simply gives false.
        if (!FamilyRoute::of(family).deletes())
            throw AutomationError::invalidCall();
        const std::shared_ptr<PeriodAgentStore> store = agentStoreNamed(filing.agentName(), &filing.memo());
        return store ? store->deleteItem(family, filing, item, span) : false;
    });
}

FoundItems PeriodModel::extendedRecurences(ItemFamily family)
{
    const FamilyRoute& route = FamilyRoute::of(family);
    // This check stands outside the trap, so asking for a family that gathers no recurrences
    // throws to the caller, unlike the refusal in deleteItem.
    if (!route.gathersRecurences())
        throw AutomationError::invalidCall();
    return s_trap.value(route.recurencesMember, FoundItems(), [&]() -> FoundItems {
        QList<std::shared_ptr<outlook::Item>> gathered;
        // All or nothing: an object that is no engine agent store, or an item of the wrong type,
        // ends the walk, and the caller gets the default FoundItems rather than the items gathered
        // so far.
        for (const std::shared_ptr<AutomationObject>& object : m_agentStores->objectsAs<AutomationObject>()) {
            const auto store = std::dynamic_pointer_cast<PeriodAgentStore>(object);
            if (!store)
                throw AutomationError::typeMismatch();
            for (const std::shared_ptr<outlook::Item>& recurring : store->extendedRecurences(family)) {
                requireItemOfType(recurring, route.typeName);
                gathered.append(recurring);
            }
        }
        return gathered;
    });
}

// ---- What the agent stores ask through the period ----

FilingContext::AgentRule PeriodModel::agentRule(const QString& agentName)
{
    // The owner holds the rules per agent; a failure to reach it gives a default rule. The two
    // methods below read single fields of the same rule.
    return s_trap.value(
        "AgentTypeName", FilingContext::AgentRule(), [&] { return requireOwner()->agentRule(agentName); });
}

QString PeriodModel::agentTypeName(const QString& agentName)
{
    return s_trap.value("AgentTypeName", QString(), [&] { return requireOwner()->agentRule(agentName).typeName; });
}

std::optional<AgentStoreOwner::StoreRule> PeriodModel::storeRule(const QString& agentName)
{
    using StoreRule = AgentStoreOwner::StoreRule;
    // An empty optional marks a question that failed, which a caller can tell apart from a rule
    // the owner did give.
    return s_trap.value("StoreRule", std::optional<StoreRule>(),
        [&]() -> std::optional<StoreRule> { return requireOwner()->agentRule(agentName).storeRule; });
}

AutomationDate PeriodModel::periodReferenceDate()
{
    return s_trap.value(
        "PeriodReferenceDate", AutomationDate {}, [&] { return requireOwner()->periodReferenceDate(); });
}

std::optional<AgentStoreOwner::Items> PeriodModel::agentRecurences(const QString& agentName, const QString& typeName)
{
    using Items = AgentStoreOwner::Items;
    return s_trap.value("AgentRecurences", std::optional<Items>(), [&]() -> std::optional<Items> {
        // The type name is turned into its family first. A type that gathers no recurrences throws
        // inside the trap, so the caller gets an empty optional and not an empty list.
        const FamilyRoute* route = FamilyRoute::gatheringType(typeName);
        if (!route)
            throw AutomationError::invalidCall();
        Items found;
        // Walks every period of the owner, this one included, and joins what the agent's store in
        // each gives. Entries that are not of type Period are skipped. A failure in any of them
        // discards what was found.
        for (const std::shared_ptr<HistoryPeriod>& held : requireOwner()->periodList()) {
            const auto period = std::dynamic_pointer_cast<Period>(held);
            if (!period)
                continue;
            for (const auto& agentStore : period->agentStores()->objectsAs<PeriodAgentStore>()) {
                // At most one store per period is taken for an agent, so the walk moves to the
                // next period after the first match.
                if (agentStore->folderName() == agentName) {
                    found += agentStore->extendedRecurences(route->family);
                    break;
                }
            }
        }
        return found;
    });
}

// ---- Figures over the agent stores ----

qint64 PeriodModel::itemsCountOf(const std::shared_ptr<AutomationObject>& store)
{
    // An agent store of the engine counts wide, past the 32-bit range of its ItemsCount.
    if (const auto agentStore = std::dynamic_pointer_cast<PeriodAgentStore>(store))
        return agentStore->itemsCount();
    return SettingVariant::toLong(store->handle().call(QStringLiteral("ItemsCount")));
}

qint64 PeriodModel::itemsCount()
{
    // The sum so far is the answer when an agent store fails.
    const EngineUtils::BusyFails busyFails;
    // Kept outside the trap so that it survives a failure: counts of 10 and 20 followed by a store
    // that fails give 30.
    qint64 total = 0;
    s_trap.run("ItemsCount", [&] {
        for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>())
            total += itemsCountOf(store);
    });
    return total;
}

// The member name serves both as the property read from each store and as the name in the log. The
// flag chooses the latest date or the earliest.
AutomationDate PeriodModel::combinedStoreDate(const char* member, bool latest)
{
    // Held outside the trap, so after a failure the best date so far is returned, unlike in
    // fileWatermark.
    AutomationDate result {};
    s_trap.run(member, [&] {
        for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>()) {
            const AutomationDate value = SettingVariant::toDate(store->handle().get(QString::fromLatin1(member)));
            // A zero date means the store has none to offer. Without this skip it would win every
            // search for the earliest: zero, 5 March and 2 March must give 2 March.
            if (value == AutomationDate {})
                continue;
            if (result == AutomationDate {} || (latest ? value > result : value < result))
                result = value;
        }
    });
    return result;
}

// Calls the member on each store in turn under a single trap, so the first failure ends the walk
// and later stores are not called. The answer is false in either case and tells nothing about the
// outcome.
bool PeriodModel::passOn(const char* member)
{
    s_trap.run(member, [&] {
        for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>())
            store->handle().call(QString::fromLatin1(member));
    });
    return false;
}

// ---- The period among its siblings, and against its store ----

bool PeriodModel::overlapsHeld(AutomationDate first, AutomationDate last)
{
    // Without an owner there are no siblings to compare with, so nothing overlaps.
    const std::shared_ptr<PeriodOwner> history = owner();
    if (!history)
        return false;
    bool conflicted = false;
    for (const std::shared_ptr<HistoryPeriod>& other : history->periodList()) {
        // Compared by address, so that the period's own span is not taken for a conflict with
        // itself.
        if (other.get() == &m_self)
            continue;
        const AutomationDate otherFirst = other->firstEntry();
        const AutomationDate otherLast = other->lastEntry();
        // A sibling is clear only when both its ends lie strictly on one side. Against 1 to 28
        // February, one of 1 to 31 January is before; one of 15 January to 10 February is neither
        // before nor after and conflicts. A shared end moment conflicts as well.
        const bool before = otherFirst < first && otherLast < first;
        const bool after = otherFirst > last && otherLast > last;
        if (!before && !after)
            conflicted = true;
    }
    return conflicted;
}

bool PeriodModel::conflicted()
{
    return s_trap.value(
        "Conflicted", false, [&] { return overlapsHeld(m_settings.firstEntry(), m_settings.lastEntry()); });
}

// Sorts the period into three outcomes. Inconsistent is for evidence against the period,
// NotCarriedOut for a check that could not be completed, and Valid for a period that passed. The
// reason is cleared at the start and filled for the first two, so it stays empty on Valid.
PeriodCheck PeriodModel::check(QString& reason)
{
    const auto inconsistent = [&](const QString& message) {
        s_trap.log("Validate", message);
        reason = message;
        return PeriodCheck::Inconsistent;
    };
    const auto notCarriedOut = [&](const QString& why) {
        reason = why;
        return PeriodCheck::NotCarriedOut;
    };
    reason.clear();
    // A plain try block is used instead of the trap because an exception has to become an outcome
    // with its reason, not just a log entry.
    try {
        const std::shared_ptr<PeriodOwner> history = owner();
        if (!history)
            return notCarriedOut(QStringLiteral("The period belongs to no history"));
        // Neither a store path that is away for the moment nor a mail client that cannot be
        // reached shows anything about the period: its check waits for the next load.
        const QString storePath = history->storePath();
        if (storePath.isEmpty() || !QFileInfo(storePath).isDir())
            return notCarriedOut(QStringLiteral("Store path unavailable: ") + storePath);
        // File and folder name are brought into agreement before the full file name is used to
        // look for the store.
        if (!m_storeFile.syncFileAndFolderName())
            return inconsistent(QStringLiteral("Failed to Synchronize File and folder Name"));
        const std::shared_ptr<outlook::NameSpace> session = m_storeFile.nameSpace();
        if (!session)
            return notCarriedOut(QStringLiteral("Unable to get NameSpace"));

        std::shared_ptr<outlook::Folder> root;
        // The root stays null when the store is not found, and the steps below then sort out why:
        // an empty leftover, a disconnected period, a file that could not be attached, or a store
        // that is absent.
        m_storeFile.locateRoot(*session, false, root);
        // The store left empty by a creation that stopped, also in its first commit, is made again,
        // with its record.
        if (!root && m_settings.connected() && PeriodStoreFile::leftEmpty(m_storeFile.fullFileName()))
            root = m_storeFile.folder(true);
        if (!root) {
            // For a period that is not connected, the presence of its file is the whole check: it
            // is valid without its record, span or siblings being looked at.
            if (!m_settings.connected()) {
                if (FileSteps::fileExists(m_storeFile.fullFileName()))
                    return PeriodCheck::Valid;
                return inconsistent(QStringLiteral("File does not exist: ") + m_storeFile.fullFileName());
            }
            // A store file that could not be read (another program holds it locked, it cannot be
            // opened) shows nothing about the period.
            if (const std::optional<outlook::Error> failure = session->attachFailure(m_storeFile.fullFileName())) {
                s_trap.log(
                    "Validate", QStringLiteral("Period kept unchecked until the next load: ") + failure->description());
                return notCarriedOut(failure->description());
            }
            return inconsistent(QStringLiteral("Store is not in the session: ") + m_settings.folderName());
        }

        const std::optional<PeriodStructure> record = PeriodStructure::read(root);
        if (!record)
            return inconsistent(QStringLiteral("Structure Entry is Nothing"));
        const AutomationDate first = m_settings.firstEntry();
        const AutomationDate last = m_settings.lastEntry();
        // The record in the store must agree with the configuration on three points: both ends of
        // the span, exactly, and the reference date, which the owner judges.
        const bool sameReference = history->CheckReferenceDate(SettingVariant::toDate(record->referenceDate));
        if (SettingVariant::toDate(record->firstEntry) != first || SettingVariant::toDate(record->lastEntry) != last
            || !sameReference) {
            // The message pairs each recorded value with the expected one, as recorded:expected,
            // for first entry, last entry and reference date.
            return inconsistent(QStringLiteral("Inconsistent Period data in system record: ")
                + SettingVariant::toText(record->firstEntry) + QLatin1Char(':') + dateText(first) + QStringLiteral("  ")
                + SettingVariant::toText(record->lastEntry) + QLatin1Char(':') + dateText(last) + QStringLiteral("  ")
                + SettingVariant::toText(record->referenceDate) + QLatin1Char(':')
                + dateText(history->periodReferenceDate()));
        }
        // The owner works out where a period starting at this moment ends under its present
        // settings. A stored span of 1 to 31 January fails here once those settings end it on 7
        // January.
        if (history->PeriodEnd(first) != last) {
            return inconsistent(QStringLiteral("Period span no longer fits the period settings: ") + dateText(first)
                + QStringLiteral(" - ") + dateText(last));
        }
        if (conflicted())
            return inconsistent(QStringLiteral("Period is conflicted"));
        // The store answered and matches: what the configuration records of its dated stores is
        // brought in line with the file.
        for (const std::shared_ptr<AutomationObject>& object : m_agentStores->objectsAs<AutomationObject>()) {
            if (const auto agentStore = std::dynamic_pointer_cast<PeriodAgentStore>(object))
                agentStore->remakeMissingFolders();
        }
        return PeriodCheck::Valid;
    } catch (const std::exception& failure) {
        // An exception says nothing certain about the period, so it counts as a check not carried
        // out, with its text as the reason.
        s_trap.logFailure("Validate", failure);
        return notCarriedOut(QString::fromLocal8Bit(failure.what()));
    }
}

// ---- Adopting an existing store file ----

bool PeriodModel::adoptFile(const QString& fileName)
{
    // Stays false unless a path below succeeds, so a refusal and a trapped failure look the same
    // to the caller; the log tells them apart.
    bool result = false;
    s_trap.run("SetFileName", [&] {
        const ConfigEntryRef key = m_settings.fileNameEntry();
        // The name already recorded is accepted at once, without looking for the file or touching
        // the session.
        if (SettingVariant::toText(key.GetContent()) == fileName) {
            result = true;
            return;
        }
        // Only a bare period store file name is taken, and it is looked for in the store path;
        // anything else is refused before anything is stored or attached.
        const std::optional<PeriodFileName::Span> named = adoptableSpan(fileName);
        if (!named)
            return;
        const std::shared_ptr<PeriodOwner> history = requireOwner();
        const QString path = history->storePath() + QLatin1Char('/') + fileName;
        if (!FileSteps::fileExists(path)) {
            refuseFile(QStringLiteral("File does not exist: ") + path);
            return;
        }
        const std::shared_ptr<outlook::NameSpace> session = m_storeFile.nameSpace();
        if (!session)
            throw AutomationError::objectNotSet();
        // A store already in the session is adopted with the span from its file name. One that is
        // not is attached first and judged by the record inside it, so the span from the name is
        // not passed on.
        result = session->storeFolder(path) ? adoptAttached(key, fileName, *named, *history)
                                            : adoptDetached(key, *session, path, fileName, *history);
    });
    return result;
}

// Only logs the refusal; the caller must still return its own negative answer.
void PeriodModel::refuseFile(const QString& message)
{
    s_trap.log("SetFileName", message);
}

std::optional<PeriodFileName::Span> PeriodModel::adoptableSpan(const QString& fileName)
{
    // Parsing alone would not catch a folder part, because the third piece is free:
    // "20240101000000-20240131235959-../x.pst" has two proper stamps and would parse.
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))) {
        refuseFile(QStringLiteral("Store file name has a folder part: ") + fileName);
        return std::nullopt;
    }
    const std::optional<PeriodFileName::Span> named = PeriodFileName::parse(fileName);
    if (!named)
        refuseFile(QStringLiteral("Not a period store file name: ") + fileName);
    return named;
}

bool PeriodModel::adoptAttached(
    const ConfigEntryRef& key, const QString& fileName, const PeriodFileName::Span& named, PeriodOwner& history)
{
    // The overlap is tested with the span from the name before anything is written, so a refused
    // file leaves the settings as they were.
    if (overlapsHeld(named.first, named.last)) {
        refuseFile(QStringLiteral("Period is conflicted: ") + fileName);
        return false;
    }
    m_settings.setFirstEntry(named.first);
    m_settings.setLastEntry(named.last);
    // The new name is recorded before the store folder is asked for, and the structure is updated
    // only once that folder was obtained.
    key.SetContent(fileName);
    m_storeFile.changeFolderFormat(history.periodFormat(), nullptr);
    if (!m_storeFile.folder(true))
        return false;
    m_storeFile.updateStructure();
    return true;
}

bool PeriodModel::adoptDetached(const ConfigEntryRef& key, outlook::NameSpace& session, const QString& path,
    const QString& fileName, PeriodOwner& history)
{
    // The record can be read only through an attached store, so attaching comes before the checks
    // and has to be undone when one of them refuses.
    session.addStore(path);
    std::shared_ptr<outlook::Folder> root = session.storeFolder(path);
    bool adopted = false;
    // Whatever refuses the store takes it out of the session again.
    const auto undo = qScopeGuard([&] {
        if (adopted)
            return;
        // The guard also runs while an exception is unwinding, where a second one would end the
        // program, so the undo has its own trap. It clears the recorded name and then removes the
        // store if the session still has it.
        s_trap.run("SetFileName", [&] {
            key.SetContent(QString());
            if (const std::shared_ptr<outlook::Folder> attached = session.storeFolder(path))
                session.removeStore(attached);
        });
    });
    // Thrown after the guard is set, so the undo runs on this path too.
    if (!root)
        throw AutomationError::objectNotSet();
    const std::optional<PeriodStructure> record = PeriodStructure::read(root);
    if (!record) {
        refuseFile(QStringLiteral("Structure Entry is Nothing"));
        return false;
    }
    if (!history.CheckReferenceDate(SettingVariant::toDate(record->referenceDate))) {
        refuseFile(QStringLiteral("Store belongs to another reference date: ") + fileName);
        return false;
    }
    // The span is the one recorded inside the store, even where the file name carries another.
    const AutomationDate first = SettingVariant::toDate(record->firstEntry);
    const AutomationDate last = SettingVariant::toDate(record->lastEntry);
    if (overlapsHeld(first, last)) {
        refuseFile(QStringLiteral("Period is conflicted: ") + fileName);
        return false;
    }
    // The settings are written only after every refusal has been passed, so a rejected store never
    // changes the period's span.
    m_settings.setLastEntry(last);
    m_settings.setFirstEntry(first);
    key.SetContent(fileName);
    // From here the guard leaves the store attached, so a failure while changing the folder format
    // no longer takes it out of the session or clears the name.
    adopted = true;
    m_storeFile.changeFolderFormat(history.periodFormat(), root);
    return true;
}

} // namespace qv
