#pragma once

#include "engine/core/FilingContext.h"
#include "engine/core/ItemFamily.h"
#include "engine/history/HistoryFiling.h"
#include "engine/history/PeriodLifeCycle.h"
#include "engine/history/PeriodRouting.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace qv::outlook {
class Folder;
class Item;
} // namespace qv::outlook

namespace qv {

class AgentOwner;
class ConfigEntryRef;
class EngineAgent;
class EngineRoot;
class HistoryAgent;
class HistorySettings;
class HistoryPeriod;
class Monitor;
class PeriodOwner;

// What the archive history does: loads its periods and agents from the configuration, makes and
// deletes agents, hands filing, import, find and delete of items to its periods (PeriodRouting,
// PeriodLifeCycle), answers archive-wide figures over the periods and tells whether a folder is
// the archive's. The settings are read through HistorySettings at every access.
//
// Lookups (period, agent): a number is taken as the collection key; a text is a key only when it
// is a held key in plain decimal, otherwise it is a name, so a name that starts with a number
// ("2024 Mail") is still found by name.
//
// Every member traps its own failures (component "Stowlet", module "History", under the served
// member's name) and then returns the empty value of its result.
class HistoryModel
{
public:
    using PeriodMaker = std::function<std::shared_ptr<HistoryPeriod>()>;
    using AgentMaker = std::function<std::shared_ptr<HistoryAgent>()>;
    // The history that serves the model, as its periods and its agents hold it (without owning it).
    struct Owner
    {
        std::function<std::weak_ptr<PeriodOwner>()> ofPeriods;
        std::function<std::weak_ptr<AgentOwner>()> ofAgents;
    };

    HistoryModel(HistorySettings& config, Owner owner);
    // A model let go without releaseAll still releases its children's links back to it.
    ~HistoryModel();
    HistoryModel(const HistoryModel&) = delete;
    HistoryModel& operator=(const HistoryModel&) = delete;

    // ---- Loading, lookup and teardown ----

    void setParent(const std::weak_ptr<EngineRoot>& root) { m_parent = root; }
    // The engine root that holds the history; null when it has gone or was never set.
    std::shared_ptr<EngineRoot> root() const { return m_parent.lock(); }
    ObjectHandle parentHandle() const;
    // The loader: the periods, then the agents, of the entry at the key. A bad entry is logged and
    // passed over; the rest still load.
    void load(const QString& key);
    // What periods and agents are made with (the periods before the history loads).
    void setPeriodMaker(PeriodMaker make) { m_makePeriod = std::move(make); }
    void setAgentMaker(AgentMaker make) { m_makeAgent = std::move(make); }
    // A new period or agent, linked back to the history, its key not yet set.
    std::shared_ptr<HistoryPeriod> newPeriod() const;
    std::shared_ptr<HistoryAgent> newAgent() const;
    // The history's key; empty until it is loaded.
    const QString& key() const;
    HistorySettings& config() const { return m_config; }

    // The collections themselves; null after releaseAll.
    const std::shared_ptr<AutomationCollection>& periods() const { return m_periods; }
    const std::shared_ptr<AutomationCollection>& agentCollection() const { return m_agents; }
    ObjectHandle periodsHandle() const;
    ObjectHandle agentsHandle() const;
    QList<std::shared_ptr<HistoryPeriod>> periodList() const;
    QList<std::shared_ptr<EngineAgent>> engineAgents() const;
    // The first agent whose name is the name (letter case counts); null when there is none.
    std::shared_ptr<HistoryAgent> agentNamed(const QString& agentName) const;
    // A period by number or name; Nothing when there is none.
    ObjectHandle period(const QVariant& key);
    // An agent by number or name; the agents collection for an empty key; Nothing when none.
    ObjectHandle agent(const QVariant& key);
    // Lets go of every period and agent and of the parent; the configuration stays as it is.
    void releaseAll();

    // ---- Agents ----

    // A new agent is a copy of the template "Componants.Stowlet.Defaults.Agents.<name>" (for an
    // empty name "Default", made empty when missing), numbered after the agents held; null (logged)
    // when the template is missing or an entry already bears the number.
    std::shared_ptr<HistoryAgent> createAgent(const QString& templateName);
    ObjectHandle createAgentHandle(const QVariant& templateName);
    // Removes the agent found as agent() finds it, with its configuration entry, and numbers the
    // rest 1, 2, ... in collection order. Its archive (agent stores, folders, items) stays.
    void deleteAgent(const QVariant& agentName);
    // The MonitorType of the agent of that name (letter case counts; the last of several); "" when
    // none.
    QString agentTypeName(const QString& agentName);
    // The context an item operation of the agent hands down the periods: the agent (its type and
    // store rule, read where it is used), the session and the monitor of the engine root. Failures to
    // read them are logged ("AgentTypeName") and read as no agent, no session, no monitor.
    FilingContext filingContext(const QString& agentName);
    // The same, counting on the monitor given (a run's own).
    FilingContext filingContext(const QString& agentName, const std::shared_ptr<Monitor>& monitor);
    // The type and store rule of the first agent of that name (letter case counts); an empty type
    // and no rule when there is none. Throws what reading the agent throws.
    FilingContext::AgentRule agentRule(const QString& agentName) const;
    // After an agent's filing run: the agent's store in each period resets its watermark, then its
    // search list; the other agents' stores keep theirs. A failure ends the walk (logged).
    void resetAgentStores(const QString& agentName);

    // ---- Periods ----

    PeriodLifeCycle& lifeCycle() { return m_lifeCycle; }
    // Drop of a period given as a variant; anything else is left alone.
    void drop(const QVariant& period);
    // The span of the period that holds a date, under the period settings.
    AutomationDate periodStart(AutomationDate date);
    AutomationDate periodEnd(AutomationDate date);
    bool checkReferenceDate(AutomationDate date);
    // A new folder-name template for every period's root folder. When one period refuses it,
    // every period that had taken it gets its own previous template back (and its folder its
    // previous name), the stored template stays and the result is False.
    bool setPeriodFormat(const QString& format);
    // Deletes every agent and every period (their configuration; the store files and the session
    // are untouched) and sets the period settings back to one-year periods from 1 January of this
    // year, named "History". The store and backup settings and the folder format stay.
    void clearConfig();
    // Each period's resets, in order; a failure ends the walk (logged). The watermarks' reset, at the
    // end of a tick, passes over a period whose store file another program holds.
    void resetSearchItems();
    void resetWatermark();

    // ---- The archive folder ----

    // Whether the archive's folder held periods and is now missing (renamed, moved, its drive
    // unplugged): nothing is then filed or made in a new folder in its place until it is back or
    // the store path names another. A fresh archive (no period held yet) is made where none was.
    // An operation's memo keeps the path.
    bool archiveFolderVanished(RunMemo* memo = nullptr);
    QString archiveFolderVanishedText();
    // Whether a held period has exactly that store file name (letter case counts).
    bool isPeriodFile(const QString& fileName);
    // Whether a folder lies inside one of the archive's period stores: its store's root folder
    // bears a held period's folder name (told apart ignoring letter case, as the mail client
    // tells folder names apart), or its store is a held period's store file. A path is judged by
    // the store of its first segment when the session has one, else by the name alone.
    bool holdsFolderPath(const QString& folderPath);
    bool holdsFolder(const std::shared_ptr<outlook::Folder>& folder);

    // ---- Archive-wide figures over the periods ----
    // In collection order. An empty or missing agent name means all agents; with a name, only the
    // periods holding that agent's store take part.

    // The sum of the periods' store file sizes, 64-bit.
    qint64 fileSize();
    // The latest LastEntry; the zero date when there is no period.
    AutomationDate lastEntry();
    // The earliest FirstEntry, never later than now.
    AutomationDate firstEntry();
    // The sum of the item counts, 64-bit.
    qint64 itemsCount(const QVariant& agentName);
    // The latest, and the earliest, non-zero store date; the zero date when none.
    AutomationDate mostRecentStore(const QVariant& agentName);
    AutomationDate earliestStore(const QVariant& agentName);
    // The newest file watermark of the named agent's agent stores, or of all agent stores for an
    // empty name; the zero date when none has one. Filing reads the items modified after it.
    AutomationDate fileWatermark(const QString& agentName);

    // ---- Items ----

    // Filing and importing an item of the agent of that name (see HistoryFiling), with the
    // context made here (filingContext); a run hands its own context to filing().
    bool file(const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool import(const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool fileItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
        const QString& category);
    HistoryFiling& filing() { return m_filing; }
    // Adds, imports, finds and deletes across the periods.
    PeriodRouting& routing() { return m_routing; }

private:
    // HistoryFiling's TakeOver: the period over the copy's file (one held, or the file attached as
    // a period when no held period's span meets its span) and in it the agent's dated store over
    // the copy's folder. Only a copy in the folder of the agent the operation is for is taken.
    bool takeOverEarlierStore(const EarlierCopies::Held& held, const FilingContext& filing);
    std::shared_ptr<HistoryPeriod> findPeriod(const QVariant& key);
    // Loads the list's entries into the collection, each made by `make` and keyed by its number,
    // and held when `keep` takes it. An entry whose name has no number, or a number already taken,
    // is logged ("<kind> entry passed over, <notANumber>: …" or "…, its number is taken: …") and
    // passed over; one that fails is logged alone.
    template <typename Make, typename Keep>
    void loadList(const ConfigEntryRef& list, AutomationCollection& collection, const QString& kind,
        const QString& notANumber, const Make& make, const Keep& keep);
    // holdsFolderPath's test on a store's root folder name and its file (either may be empty).
    bool holdsStore(const QString& rootName, const QString& storeFilePath);
    // MostRecentStore and EarliestStore: the latest or the earliest non-zero date.
    AutomationDate combinedStoreDate(const char* member, const QVariant& agentName, bool latest);

    HistorySettings& m_config;
    Owner m_owner;
    std::shared_ptr<AutomationCollection> m_periods;
    std::shared_ptr<AutomationCollection> m_agents;
    std::weak_ptr<EngineRoot> m_parent;
    PeriodMaker m_makePeriod;
    AgentMaker m_makeAgent;
    PeriodLifeCycle m_lifeCycle { *this };
    PeriodRouting m_routing;
    HistoryFiling m_filing;
};

} // namespace qv
