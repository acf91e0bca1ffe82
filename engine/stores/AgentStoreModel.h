#pragma once

#include "engine/core/FileSpan.h"
#include "engine/core/FilingContext.h"
#include "engine/core/ItemFamily.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
class Item;
class NameSpace;
} // namespace qv::outlook

namespace qv {

class AgentStoreOwner;
class AgentStoreSettings;
struct FamilyRoute;
class ModelCollection;
class Store;
class StoreOwner;

// What an agent store does: it loads its dated stores, finds and makes its folder below the period
// store's top folder, routes items of each family into its dated stores by the family's
// FamilyRoute row, makes a store for a date none holds (carrying over its agent's recurring items)
// and gathers its recurring items that reach past its period.
//
// The members that log under their own routine (the routing, the folder, store creation) trap
// their failures as the agent store's members do; the others throw AutomationError for the caller
// to trap.
class AgentStoreModel
{
public:
    using ItemPtr = std::shared_ptr<outlook::Item>;
    using Found = std::optional<QList<ItemPtr>>;
    // The agent store as its stores' owner (their Parent).
    using StoresOwner = std::function<std::shared_ptr<StoreOwner>()>;

    AgentStoreModel(AgentStoreSettings& settings, StoresOwner storesOwner);
    // Releases the stores' links back to the agent store.
    ~AgentStoreModel();
    AgentStoreModel(const AgentStoreModel&) = delete;
    AgentStoreModel& operator=(const AgentStoreModel&) = delete;

    void setOwner(const std::weak_ptr<AgentStoreOwner>& period) { m_owner = period; }
    std::shared_ptr<AgentStoreOwner> owner() const { return m_owner.lock(); }
    // The period as clients see it; Nothing without one.
    ObjectHandle ownerHandle() const;
    const std::shared_ptr<ModelCollection>& stores() const { return m_stores; }
    QList<std::shared_ptr<Store>> storeList() const;

    // Keeps the key and loads one store per complete record, in stored order. A store that cannot
    // join ends the load (AutomationError); the stores loaded stay.
    void load(const QString& key);
    // See AgentStore::Store: the store of a key or a folder name; nullptr when none.
    std::shared_ptr<Store> findStore(const QString& text);
    // The collection for an empty text, else the store found (Nothing when none).
    ObjectHandle storeOrCollection(const QString& text);
    qint64 itemsCount() const;
    // The count as clients get it: an overflow past the 32-bit range.
    qint32 clientItemsCount() const;
    AutomationDate earliestStore() const;
    AutomationDate mostRecentStore() const;
    AutomationDate fileWatermark() const;
    void resetSearchItems();
    void resetWatermark();
    // Lets go of the stores (and their links back) and of the owner.
    void release();

    // The agent store's folder, found by FolderName, renamed from the previous name, or made;
    // nullptr (logged) when it cannot be had. An operation's memo gives the folder it found
    // before, and keeps the one found now.
    std::shared_ptr<outlook::Folder> folder(RunMemo* memo = nullptr);
    // The MonitorType of the agent, as the period reads it.
    QString agentTypeName();
    // The context of an operation that starts at the agent store (one of its served members): its
    // agent and the session, read through the period where they are used; no monitor.
    FilingContext filingContext();
    std::shared_ptr<outlook::NameSpace> nameSpace() const;

    // The item operations by family, each by the family's row, with the context handed down from
    // the period; a family without the operation is an invalid call (AutomationError 5). The span
    // is the item's as the filing worked it out; without one it is worked out here.
    Found findItem(
        ItemFamily family, const FilingContext& filing, const ItemPtr& item, const std::optional<FileSpan>& span);
    bool addOrImport(bool import, ItemFamily family, const FilingContext& filing, const ItemPtr& item,
        const QString& category, const std::optional<FileSpan>& span);
    bool deleteItem(
        ItemFamily family, const FilingContext& filing, const ItemPtr& item, const std::optional<FileSpan>& span);
    // The same for an operation that starts at the agent store: with its own context.
    Found findItem(ItemFamily family, const ItemPtr& item, const std::optional<FileSpan>& span);
    bool addItem(ItemFamily family, const ItemPtr& item, const QString& category, const std::optional<FileSpan>& span);
    bool importItem(
        ItemFamily family, const ItemPtr& item, const QString& category, const std::optional<FileSpan>& span);
    bool deleteItem(ItemFamily family, const ItemPtr& item, const std::optional<FileSpan>& span);
    // Appointment or Task: the stores' recurring items that reach past the period.
    QList<ItemPtr> extendedRecurences(ItemFamily family);

    // See AgentStore::CreateNewStore: the store of the agent's rule, as the context gives it.
    std::shared_ptr<Store> createNewStore(AutomationDate date, const FilingContext& filing);
    std::shared_ptr<Store> createNewStore(AutomationDate date);
    // See PeriodAgentStore::takeOverStore: the stores of the rule over the period's span are named
    // in turn until one bears the folder's name, and that one is made.
    bool takeOverStore(const QString& storeFolder, const FilingContext& filing);
    // Makes again the folder of each store whose folder the period store does not hold (logged).
    void remakeMissingFolders();

private:
    std::shared_ptr<AgentStoreOwner> requireOwner() const { return requireLinked(m_owner); }
    std::shared_ptr<Store> coveringStore(AutomationDate date, RunMemo* memo) const;
    qint32 nextStoreNumber() const;
    // Makes the store's folder, or takes the one of that name the period store holds; answers
    // whether that one held items already.
    bool makeStoreFolder(const QString& name, const QString& agentTypeName);
    void carryOver(const std::shared_ptr<Store>& made, ItemFamily family, const FilingContext& filing);

    bool routeToOne(const char* routine, const FamilyRoute& route, const FilingContext& filing, const ItemPtr& item,
        const QString& category, bool import, const std::optional<FileSpan>& span);
    bool routeBySpan(const char* routine, const FamilyRoute& route, const FilingContext& filing, const ItemPtr& item,
        const QString& category, bool import, const std::optional<FileSpan>& span);
    Found findInCovering(const FamilyRoute& route, const FilingContext& filing, const ItemPtr& item,
        const std::optional<FileSpan>& span);
    Found findInStores(const FamilyRoute& route, const FilingContext& filing, const ItemPtr& item,
        const std::optional<FileSpan>& span);

    AgentStoreSettings& m_settings;
    StoresOwner m_storesOwner;
    std::shared_ptr<ModelCollection> m_stores;
    std::weak_ptr<AgentStoreOwner> m_owner;
};

} // namespace qv
