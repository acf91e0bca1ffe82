#pragma once

#include "engine/core/FileSpan.h"
#include "engine/periods/HistoryPeriod.h"
#include "engine/core/ItemFamily.h"
#include "engine/periods/PeriodFileName.h"
#include "engine/periods/PeriodStoreFile.h"
#include "engine/stores/AgentStoreOwner.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AutomationCollection;
class AutomationObject;
class ConfigEntryRef;
class PeriodAgentStore;
class PeriodOwner;
class PeriodSettings;
class RunMemo;

// What a period does: it holds its agent stores (one per agent, named after it, made on an agent's
// first add or import), hands each item operation to the agent store named after the agent, sums
// their figures, checks itself against its store at load, and adopts an existing store file. It
// reaches its history through the owner link and its store file through PeriodStoreFile. Every
// member traps its own failures as the period's (module "Period", the member's name).
class PeriodModel
{
public:
    using AgentStoreMaker = std::function<std::shared_ptr<PeriodAgentStore>()>;
    // The period as its agent stores' owner, once it is held by a shared pointer.
    using OwnerOfAgentStores = std::function<std::shared_ptr<AgentStoreOwner>()>;

    // self: the period among its history's periods, passed over when the siblings are compared.
    PeriodModel(PeriodSettings& settings, const HistoryPeriod& self, OwnerOfAgentStores ownerOfAgentStores);
    ~PeriodModel();
    PeriodModel(const PeriodModel&) = delete;
    PeriodModel& operator=(const PeriodModel&) = delete;

    std::shared_ptr<PeriodOwner> owner() const { return m_owner.lock(); }
    void setOwner(const std::weak_ptr<PeriodOwner>& history) { m_owner = history; }
    PeriodStoreFile& storeFile() { return m_storeFile; }

    // Keeps the key, makes the period's entry and its "AgentStores" list when missing, and loads
    // the agent stores.
    void load(const QString& key);
    // Renumbers the period's entry; a new key loads the agent stores again under it.
    void renumber(qint16 number);
    // Lets go of the agent stores and the owner; the configuration and the store file stay.
    void tearDown();

    const std::shared_ptr<AutomationCollection>& agentStores() const { return m_agentStores; }
    void setAgentStoreMaker(AgentStoreMaker make) { m_makeAgentStore = std::move(make); }
    // Empty: the collection; a number, or a text that is a key held by the collection: that agent
    // store; else the first agent store whose folder name is the text. Nothing when none.
    QVariant agentStore(const QVariant& key);
    // The first held agent store, of the engine or not, whose folder name is the name exactly;
    // null when none.
    std::shared_ptr<AutomationObject> heldAgentStoreNamed(const QString& agentName, RunMemo* memo = nullptr);
    // The agent store named after the agent; null when the period has none. An operation's memo
    // keeps the agent stores' names.
    std::shared_ptr<PeriodAgentStore> agentStoreNamed(const QString& agentName, RunMemo* memo = nullptr);
    ObjectHandle namedAgentStore(const QString& agentName);
    bool hasAgentStore(const QString& agentName);
    qint64 agentItemsCount(const QString& agentName);
    AutomationDate fileWatermark(const QString& agentName);

    // Item operations by family, with the context handed down from the history. Each goes to the
    // agent store named after the context's agent.
    FoundItems findItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>& span);
    bool addOrImport(bool import, ItemFamily family, const FilingContext& filing,
        const std::shared_ptr<outlook::Item>& item, const QString& category, const std::optional<FileSpan>& span);
    bool deleteItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>& span);
    // See HistoryPeriod::takeOverStore.
    bool takeOverStore(const FilingContext& filing, const QString& storeFolder);
    // The same for an operation that starts at the period: the agent's context is made here
    // (filingContext) and handed down.
    FoundItems findItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>& span);
    bool addOrImport(bool import, ItemFamily family, const QString& agentName,
        const std::shared_ptr<outlook::Item>& item, const QString& category, const std::optional<FileSpan>& span);
    bool deleteItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>& span);
    // The context of an operation that starts at the period: the agent as the history reads it
    // (where it is used), the session of the period's store file; no monitor.
    FilingContext filingContext(const QString& agentName);
    FoundItems extendedRecurences(ItemFamily family);

    // What the agent stores ask through their period for an operation that starts at them.
    // Failures are logged ("AgentTypeName", "StoreRule") and read as no agent.
    FilingContext::AgentRule agentRule(const QString& agentName);
    QString agentTypeName(const QString& agentName);
    std::optional<AgentStoreOwner::StoreRule> storeRule(const QString& agentName);
    AutomationDate periodReferenceDate();
    std::optional<AgentStoreOwner::Items> agentRecurences(const QString& agentName, const QString& typeName);

    qint64 itemsCount();
    AutomationDate mostRecentStore() { return combinedStoreDate("MostRecentStore", true); }
    AutomationDate earliestStore() { return combinedStoreDate("EarliestStore", false); }
    // Passed on to every agent store; always false.
    bool resetWatermark() { return passOn("ResetWatermark"); }
    bool resetSearchItems() { return passOn("ResetSearchItems"); }

    // Whether another held period shares an instant with this one, or with the span.
    bool conflicted();
    bool overlapsHeld(AutomationDate first, AutomationDate last);
    // The load-time check against the store's structure record and the archive's settings.
    PeriodCheck check(QString& reason);
    bool validate()
    {
        QString reason;
        return check(reason) == PeriodCheck::Valid;
    }
    // Takes an existing store file of the store path (a bare file name) into this period. A file
    // that is refused is left as it was: nothing renamed, rewritten or left attached.
    bool adoptFile(const QString& fileName);

private:
    std::shared_ptr<PeriodOwner> requireOwner() const { return requireLinked(m_owner); }
    // One agent store per child of the list, keyed by its number; one that fails is logged and
    // passed over.
    void loadAgentStores(const ConfigEntryRef& list);
    // A new agent store for the agent under the first number from the count held plus 1 that
    // neither the collection nor the configuration holds; null (logged) on failure.
    std::shared_ptr<PeriodAgentStore> createNewAgentStore(const QString& agentName);
    // The steps of adoptFile: the name checked (refused, logged, when it has a folder part or is no
    // period file name); a store the session holds already, its span read from the name; a store
    // attached for the adoption, its span read from its structure record.
    static void refuseFile(const QString& message);
    static std::optional<PeriodFileName::Span> adoptableSpan(const QString& fileName);
    bool adoptAttached(
        const ConfigEntryRef& key, const QString& fileName, const PeriodFileName::Span& named, PeriodOwner& history);
    bool adoptDetached(const ConfigEntryRef& key, outlook::NameSpace& session, const QString& path,
        const QString& fileName, PeriodOwner& history);
    // An agent store's item count, wide for an agent store of the engine.
    static qint64 itemsCountOf(const std::shared_ptr<AutomationObject>& store);
    // Each agent store's date of that name, combined: the latest, or the earliest, non-zero one.
    AutomationDate combinedStoreDate(const char* member, bool latest);
    // Calls the member on every agent store; false.
    bool passOn(const char* member);

    PeriodSettings& m_settings;
    const HistoryPeriod& m_self;
    OwnerOfAgentStores m_ownerOfAgentStores;
    std::weak_ptr<PeriodOwner> m_owner;
    PeriodStoreFile m_storeFile;
    std::shared_ptr<AutomationCollection> m_agentStores;
    AgentStoreMaker m_makeAgentStore;
};

} // namespace qv
