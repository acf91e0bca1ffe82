/*
 * Does the work behind an agent's automation members: renaming, the lists of watched folders and
 * imports, the counts, and the filing, import and purge runs. FilingRun, ImportRun and PurgeRun
 * are built on first use and reach back to the agent through the adapters RunHost and PurgeHost.
 * The owning history may be absent, so code either tests owner() or calls requiredOwner(), which
 * fails without one. Settings, list and count members run inside s_trap, which logs a failure and
 * leaves an empty or partial answer. Purges also pass through purgeAlone, which keeps them from
 * overlapping a run in progress.
 */
#include "engine/agents/AgentModel.h"

#include "archiveutils/ArchiveUtils.h"
#include "engine/agents/AgentArchive.h"
#include "engine/agents/AgentNaming.h"
#include "engine/agents/AgentSettings.h"
#include "engine/agents/FilingRun.h"
#include "engine/agents/FolderCount.h"
#include "engine/agents/HistoryAgent.h"
#include "engine/agents/ImportRun.h"
#include "engine/agents/PurgeAgent.h"
#include "engine/agents/PurgeArchive.h"
#include "engine/agents/PurgeRun.h"
#include "engine/agents/RunAgent.h"
#include "engine/core/RunGuard.h"
#include "engine/core/EngineRoot.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/Monitor.h"
#include "engine/core/OutlookSession.h"
#include "engine/core/WatermarkFilter.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Items.h"
#include "platform/runtime/AutomationDateTime.h"

#include <algorithm>
#include <optional>

namespace qv {

namespace {
    // Carries the module name Agent, so a failure trapped here is logged under the same source as
    // one trapped in the automation class itself.
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));
} // namespace

// The agent passes itself in while it is still being constructed, so nothing may be called on self
// here; later it serves only for its address, to tell the agent from its siblings.
AgentModel::AgentModel(const AgentSettings& settings, const HistoryAgent& self)
    : m_settings(settings)
    , m_self(self)
    , m_folders(settings.section())
    , m_imports(settings.section())
    , m_schedule(settings)
{
}

AgentModel::~AgentModel() = default;

// ---- Links ----

std::shared_ptr<EngineRoot> AgentModel::engineRoot() const
{
    // A missing owner gives null instead of an exception, and each caller decides whether that is
    // a failure. The agent's settings also find the engine root through this method.
    const std::shared_ptr<AgentOwner> history = owner();
    return history ? history->root() : nullptr;
}

std::shared_ptr<AgentOwner> AgentModel::requiredOwner() const
{
    // Fails when the history is gone, so callers may use the answer without testing it. Code that
    // can go on without a history calls owner() instead.
    return requireLinked(m_owner);
}

std::shared_ptr<outlook::NameSpace> AgentModel::nameSpace() const
{
    const std::shared_ptr<EngineRoot> root = engineRoot();
    if (!root)
        throw AutomationError::objectNotSet();
    // The root logs a session it cannot make; the caller then fails on it here, on a held mailbox
    // with that busy failure (OutlookSession::Busy).
    return root->requiredNameSpace();
}

// ---- The name and the agent's stores ----

void AgentModel::setName(const QString& value)
{
    s_trap.run("Name", [&] {
        // A name that can never work is refused and the stored one kept: the name is the agent
        // store's folder name in every period store.
        if (const QString reason = AgentNaming::refusal(value, otherAgentNamed(value)); !reason.isEmpty()) {
            // The refusal is only logged, so the caller's let returns normally and the name reads
            // back unchanged.
            s_trap.log("Name", QStringLiteral("Agent name refused, ") + reason);
            return;
        }
        // Has to be read before the write below, because the rename needs the old name to find the
        // existing stores.
        const QString old = m_settings.readName();
        m_settings.writeName(value);
        // The comparison is exact, so a change from "mail" to "Mail" also renames the stores,
        // while writing the same name again leaves them alone.
        if (old != value)
            AgentNaming::renameAgentStores(m_settings.key(), old, value);
    });
}

// Looks for a sibling whose name clashes. An exact match ends the search at once, while a match
// that differs only in letter case is held until all siblings were looked at: for "Mail" among
// "mail" and "Mail" the answer is "Mail", although "mail" comes first. An empty answer means no
// clash, or no history to ask.
QString AgentModel::otherAgentNamed(const QString& name) const
{
    const std::shared_ptr<AgentOwner> history = owner();
    if (!history)
        return QString();
    QString found;
    for (const std::shared_ptr<HistoryAgent>& other : history->agentList()) {
        // Without this the agent would clash with itself, and a name could not be saved again or
        // changed in letter case only.
        if (other.get() == &m_self)
            continue;
        const QString otherName = other->name();
        if (otherName == name)
            return otherName;
        if (found.isEmpty() && otherName.compare(name, Qt::CaseInsensitive) == 0)
            found = otherName;
    }
    return found;
}

AutomationDate AgentModel::earliestStore()
{
    // The history finds the stores by the agent's stored name. If there is no history, the trap
    // takes the failure and a default date is returned.
    return s_trap.value(
        "EarliestStore", AutomationDate {}, [&] { return requiredOwner()->EarliestStore(m_settings.readName()); });
}

AutomationDate AgentModel::mostRecentStore()
{
    return s_trap.value(
        "MostRecentStore", AutomationDate {}, [&] { return requiredOwner()->MostRecentStore(m_settings.readName()); });
}

QList<AgentOwner::HeldPeriod> AgentModel::periodsWithAgentStore() const
{
    // Not trapped here: the Periods getter in Agent wraps the call, and its trap turns a failure
    // into an empty handle.
    return requiredOwner()->periodsWithAgentStore(m_settings.readName());
}

// ---- Watched folders and one-shot imports ----

bool AgentModel::addFolder(const QString& path)
{
    // Without an owner there is no archive to check against, and the path is added as it is. False
    // stands for a refusal as well as for a trapped failure.
    return s_trap.value("AddFolder", false, [&] {
        // The archive's own folders are never watched: filing them would archive the archive, and
        // a purge would take each copy for its own equivalent.
        if (const std::shared_ptr<AgentOwner> history = owner(); history && history->holdsFolderPath(path)) {
            s_trap.log("AddFolder", QStringLiteral("A folder inside the archive cannot be watched: ") + path);
            return false;
        }
        m_folders.add(path);
        return true;
    });
}

bool AgentModel::removeFolder(const QString& path)
{
    return s_trap.value("RemoveFolder", false, [&] { return m_folders.remove(path); });
}

bool AgentModel::addImport(const QString& path, bool subfolders)
{
    return s_trap.value("AddImport", false, [&] {
        m_imports.add(path, subfolders);
        return true;
    });
}

bool AgentModel::removeImport(const QString& path)
{
    return s_trap.value("RemoveImport", false, [&] { return m_imports.remove(path); });
}

bool AgentModel::importSubfolders(const QString& path)
{
    return s_trap.value("GetImportSubfolders", false, [&] { return m_imports.subfolders(path); });
}

bool AgentModel::setImportSubfolders(const QString& path, bool subfolders)
{
    return s_trap.value("SetImportSubfolders", false, [&] { return m_imports.setSubfolders(path, subfolders); });
}

QStringList AgentModel::folders()
{
    // Declared outside the trap and filled by reference, so paths appended before a failure are
    // still returned.
    QStringList paths;
    s_trap.run("Folders", [&] { m_folders.appendPaths(paths); });
    return paths;
}

QStringList AgentModel::imports()
{
    QStringList paths;
    s_trap.run("Imports", [&] { m_imports.appendPaths(paths); });
    return paths;
}

// ---- Figures ----

std::shared_ptr<outlook::Folder> AgentModel::watchedFolder(const QString& path) const
{
    // Callers skip a null answer and go on with the next path, but a missing engine root throws
    // from nameSpace() before any folder is looked up.
    return ArchiveUtils::GetFolder(nameSpace(), path, EngineUtils::trap());
}

qint32 AgentModel::itemsCount()
{
    const EngineUtils::BusyFails busyFails;
    // Kept outside the trap, so a failure part way leaves the sum reached so far and not zero.
    qint32 total = 0;
    s_trap.run("ItemsCount", [&] {
        // Over the history's periods themselves, not over a collection keyed by folder name: a
        // period whose folder name another period also bears counts all the same.
        requiredOwner()->countAgentItems(
            m_settings.readName(), [&total](qint64 count) { FolderCount::add(total, count); });
    });
    return total;
}

qint32 AgentModel::unfiledItems()
{
    const EngineUtils::BusyFails busyFails;
    qint32 total = 0;
    s_trap.run("UnfiledItems", [&] {
        for (const QString& path : folders()) {
            const std::shared_ptr<outlook::Folder> folder = watchedFolder(path);
            if (!folder)
                continue;
            // Read anew for every folder, as filing moves it on; the same watermark as the run's.
            FolderCount::add(total,
                countWatermarkItems(folder, m_folders.watermark(path, effectiveWatermark()), m_settings.subFolders()));
        }
    });
    return total;
}

// Every level of the recursion has a trap of its own, so a failure absorbed in one subfolder costs
// part of that subfolder's count and not those of its siblings. One watermark applies to the whole
// tree below a watched folder.
qint32 AgentModel::countWatermarkItems(
    const std::shared_ptr<outlook::Folder>& folder, AutomationDate watermark, bool recurse)
{
    qint32 count = 0;
    s_trap.run("CountWatermarkItems", [&] {
        if (recurse) {
            const std::shared_ptr<outlook::Folders> below = folder->folders();
            // The mail client's collections are numbered from 1, so the last valid index is
            // count() itself.
            for (int i = 1; i <= below->count(); ++i)
                FolderCount::add(count, countWatermarkItems(below->item(i), watermark, recurse));
        }
        // Counted by the store, to the second as the filing run selects, without reading an item:
        // newer by a whole second is later than the watermark's own second.
        FolderCount::add(count, folder->items()->restrict(WatermarkFilter::newerFilter(watermark))->count());
    });
    return count;
}

qint32 AgentModel::itemsToPurge()
{
    // Adds up the items of the watched folders; neither the remove period nor the purge switch is
    // consulted here.
    qint32 total = 0;
    s_trap.run("ItemsToPurge", [&] {
        for (const QString& path : folders()) {
            if (const std::shared_ptr<outlook::Folder> folder = watchedFolder(path))
                FolderCount::add(total, FolderCount::items(folder, m_settings.subFolders()));
        }
    });
    return total;
}

// Differs from itemsToPurge() in two ways: an agent with filing switched off counts as 0, and
// since the sum lives inside the trap, a failure gives 0 and no partial count.
qint32 AgentModel::countActiveManagedItems()
{
    return s_trap.value("CountActiveManagedItems", qint32(0), [&] {
        if (m_settings.fileDisabled())
            return qint32(0);
        qint32 total = 0;
        // Read once before the loop, so one call counts all folders by the same rule even if the
        // setting changes meanwhile.
        const bool recurse = m_settings.subFolders();
        for (const QString& path : folders()) {
            if (const std::shared_ptr<outlook::Folder> folder = watchedFolder(path))
                FolderCount::add(total, FolderCount::items(folder, recurse));
        }
        return total;
    });
}

// ---- Filing and import runs (FilingRun and ImportRun do the work) ----

std::shared_ptr<AgentArchive> AgentModel::archive()
{
    // An archive that was set wins and needs no owner. Otherwise the owner is asked on each call
    // and nothing is cached, so a missing owner is a failure here.
    return m_archive ? m_archive : requiredOwner()->agentArchive();
}

// The earlier of the stores' watermark and the stored limit, if there is one. With stores at 10
// March and a limit of 5 March the answer is 5 March, so items from the days between are selected
// again; a limit of 12 March changes nothing.
AutomationDate AgentModel::effectiveWatermark()
{
    const AutomationDate stores = archive()->fileWatermark(m_settings.readName());
    const std::optional<AutomationDate> limit = m_settings.readWatermarkLimit();
    return limit ? std::min(stores, *limit) : stores;
}

// The agent as its filing and import runs see it.
class AgentModel::RunHost : public RunAgent
{
public:
    // Holds only references, so each answer is fetched at the moment a run asks, and the host must
    // not outlive the model.
    explicit RunHost(AgentModel& agent)
        : m_agent(agent)
        , m_settings(agent.m_settings)
    {
    }
    QString name() override { return m_settings.name(); }
    QString monitorType() override { return m_settings.monitorType(); }
    bool subFolders() override { return m_settings.subFolders(); }
    std::shared_ptr<outlook::NameSpace> nameSpace() override { return m_agent.nameSpace(); }
    std::shared_ptr<Monitor> monitor() override
    {
        // Answers null without an engine root, where PurgeHost throws. AbortWatch::follow() turns
        // a null monitor into the object-not-set failure.
        const std::shared_ptr<EngineRoot> root = m_agent.engineRoot();
        return root ? root->monitor() : nullptr;
    }
    std::shared_ptr<AgentArchive> archive() override { return m_agent.archive(); }

    bool fileDisabled() override { return m_settings.fileDisabled(); }
    QStringList folders() override { return m_agent.folders(); }
    AutomationDate effectiveWatermark() override { return m_agent.effectiveWatermark(); }
    bool hasFolderStart(const QString& path) override { return bool(m_agent.m_folders.start(path)); }
    AutomationDate folderWatermark(const QString& path, AutomationDate agentWatermark) override
    {
        return m_agent.m_folders.watermark(path, agentWatermark);
    }
    void dropFolderStart(const QString& path) override { m_agent.m_folders.dropStart(path); }
    void setLastFile(AutomationDate value) override { m_settings.setLastFile(value); }
    // Stores the limit that effectiveWatermark() weighs against the stores' watermark on later
    // calls.
    void setWatermarkLimit(AutomationDate value) override { m_settings.writeWatermarkLimit(value); }
    void stopEngine(const std::shared_ptr<Monitor>& monitor) override
    {
        // Switches the engine off only if it is running and no shutdown has been requested. The
        // monitor must not be null once there is a root, as it is used untested.
        const std::shared_ptr<EngineRoot> root = m_agent.engineRoot();
        if (root && !monitor->shutdownRequested() && root->run())
            root->setRun(false);
    }

    bool importDisabled() override { return m_settings.importDisabled(); }
    QStringList imports() override { return m_agent.imports(); }
    bool importSubfolders(const QString& path) override { return m_agent.importSubfolders(path); }
    ConfigEntryRef importEntry(const QString& path) override { return m_agent.m_imports.entry(path); }
    // Goes through the trapped method and drops its answer, so an import that cannot be removed
    // does not end the run. importEntry() above reaches the list directly, and its failures do
    // arrive at the run.
    void removeImport(const QString& path) override { m_agent.removeImport(path); }
    AutomationDate importTime() override { return m_settings.importTime(); }
    void setImportTime(AutomationDate value) override { m_settings.setImportTime(value); }

private:
    AgentModel& m_agent;
    const AgentSettings& m_settings;
};

AgentModel::RunHost& AgentModel::runHost()
{
    // One host is built on first use and serves both the filing and the import run.
    if (!m_runHost)
        m_runHost = std::make_unique<RunHost>(*this);
    return *m_runHost;
}

// The unnamed argument has a purpose: the caller's pointer lives until this call returns, so the
// agent survives a client letting go of it during the run.
bool AgentModel::runFile(const std::shared_ptr<const void>& /*keepAgent*/)
{
    // Not read again; it holds the history for the length of the run, since the agent is linked to
    // it only weakly.
    const std::shared_ptr<AgentOwner> keepHistory = owner();
    if (!m_filing)
        m_filing = std::make_unique<FilingRun>(runHost());
    return m_filing->run();
}

bool AgentModel::runFileForClient(const std::shared_ptr<const void>& keepAgent)
{
    return failsWhenBusyMet([&] { return runFile(keepAgent); });
}

bool AgentModel::runPurgeForClient(const std::shared_ptr<const void>& keepAgent)
{
    return failsWhenBusyMet([&] { return runPurge(keepAgent); });
}

// Lets the run finish, then throws if a trap had absorbed a busy store on the way, even when the
// run itself answered true. The result is returned only if no busy store was met.
bool AgentModel::failsWhenBusyMet(const std::function<bool()>& run)
{
    // The first busy file that the run's traps logged; the run goes on past it as ever.
    std::optional<outlook::Error> busy;
    bool result = false;
    {
        // The enclosing block limits the noting to the run, so it is over before the throw below.
        const ErrorTrap::Noting noting([&busy](const std::exception& failure) {
            const auto* store = dynamic_cast<const outlook::Error*>(&failure);
            // The failure is copied because the exception itself is gone once its trap has dealt
            // with it. Exceptions of other types give a null store and are passed over.
            if (!busy && store && store->isBusy())
                busy = *store;
        });
        result = run();
    }
    // Logged already: the failure only tells the client.
    if (busy)
        throw OutlookSession::Busy(*busy);
    return result;
}

bool AgentModel::givesUpWhenBusy(const std::function<bool()>& run)
{
    // Only the busy failure becomes false; any other exception still reaches the caller. Agent
    // wraps its runFile, runPurge and runImport overrides in this, while the invokable members
    // tell the client.
    try {
        return run();
    } catch (const OutlookSession::Busy&) {
        return false;
    }
}

bool AgentModel::runImport(const std::shared_ptr<const void>& /*keepAgent*/)
{
    const std::shared_ptr<AgentOwner> keepHistory = owner();
    if (!m_import)
        m_import = std::make_unique<ImportRun>(runHost());
    return m_import->run();
}

// ---- Purge (PurgeRun and PurgeSelection do the work) ----

// The agent as its purge run sees it.
class AgentModel::PurgeHost : public PurgeAgent
{
public:
    explicit PurgeHost(AgentModel& agent)
        : m_agent(agent)
        , m_settings(agent.m_settings)
    {
    }
    QString name() override { return m_settings.name(); }
    qint16 index() override { return m_settings.index(); }
    qint16 removePeriod() override { return m_settings.removePeriod(); }
    bool purgeDisabled() override { return m_settings.purgeDisabled(); }
    QStringList folders() override { return m_agent.folders(); }
    bool subFolders() override { return m_settings.subFolders(); }
    QString monitorType() override { return m_settings.monitorType(); }
    qint32 purgeNotify() override { return m_settings.purgeNotify(); }
    void setLastPurge(AutomationDate value) override { m_settings.setLastPurge(value); }
    std::shared_ptr<outlook::NameSpace> nameSpace() override { return m_agent.nameSpace(); }
    std::shared_ptr<Monitor> monitor() override { return root()->monitor(); }
    qint16 notify(QVariant& notifyType, QVariant& details) override { return root()->notify(notifyType, details); }

private:
    std::shared_ptr<EngineRoot> root() const
    {
        // Purging needs the root for both the monitor and the notification, so its absence is a
        // failure here and not a null answer.
        const std::shared_ptr<EngineRoot> root = m_agent.engineRoot();
        if (!root)
            throw AutomationError::objectNotSet();
        return root;
    }

    AgentModel& m_agent;
    const AgentSettings& m_settings;
};

// Where the purge looks up archived copies when no archive was set: the owner's, asked for at each
// look-up; without an owner a look-up fails (AutomationError 91) and the item is kept.
class AgentModel::OwnerPurgeArchive : public PurgeArchive
{
public:
    explicit OwnerPurgeArchive(const AgentModel& agent)
        : m_agent(agent)
    {
    }
    FoundItems findCopies(
        ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item) override
    {
        return m_agent.requiredOwner()->purgeArchive()->findCopies(family, agentName, item);
    }
    std::optional<FilingContext> lookUpContext(const QString& agentName) override
    {
        return m_agent.requiredOwner()->purgeArchive()->lookUpContext(agentName);
    }
    FoundItems findCopies(
        ItemFamily family, const FilingContext& lookUps, const std::shared_ptr<outlook::Item>& item) override
    {
        return m_agent.requiredOwner()->purgeArchive()->findCopies(family, lookUps, item);
    }
    bool holds(const std::shared_ptr<outlook::Folder>& folder) override
    {
        return m_agent.requiredOwner()->purgeArchive()->holds(folder);
    }

private:
    const AgentModel& m_agent;
};

PurgeRun& AgentModel::purge()
{
    // The archive is chosen when the run is built and stays with it for all later purges. The host
    // comes first because the run is constructed on a reference to it.
    if (!m_purge) {
        m_purgeHost = std::make_unique<PurgeHost>(*this);
        m_purge = std::make_unique<PurgeRun>(
            *m_purgeHost, m_purgeArchive ? m_purgeArchive : std::make_shared<OwnerPurgeArchive>(*this));
    }
    return *m_purge;
}

void AgentModel::setPurgeArchive(std::shared_ptr<PurgeArchive> archive)
{
    m_purgeArchive = std::move(archive);
    // Without the reset, a run already built would keep the archive it started with; the next
    // purge() builds a new one. As this destroys the run, it must not be called from within a
    // purge.
    m_purge.reset();
}

// Runs the body only if nothing else is running. The caller picks the answer for the other case:
// runPurge passes true, so a purge put off does not count as failed, while the single parts pass
// false because nothing was purged.
bool AgentModel::purgeAlone(const char* routine, bool answerWhileBusy, const std::function<bool(PurgeRun&)>& body)
{
    // A purge shares the monitor's counters and the mail client with any other run: one asked
    // for while a run serves calls (a client's RunPurge during a filing, say) waits for the next.
    if (RunGuard::inProgress()) {
        s_trap.log(routine, QStringLiteral("A run is in progress"));
        return answerWhileBusy;
    }
    const std::shared_ptr<AgentOwner> keepHistory = owner();
    // Taken only after the check above, which would otherwise find this very purge in progress. It
    // is released when the body returns or throws.
    const RunGuard guard;
    return body(purge());
}

bool AgentModel::runPurge(const std::shared_ptr<const void>& /*keepAgent*/)
{
    return purgeAlone("RunPurge", true, [](PurgeRun& purge) { return purge.run(); });
}

bool AgentModel::purgeFolder(const std::shared_ptr<outlook::Folder>& folder, bool recurse)
{
    return purgeAlone("PurgeFolder", false, [&](PurgeRun& purge) { return purge.purgeFolder(folder, recurse); });
}

bool AgentModel::purgeType(const char* routine, const std::shared_ptr<outlook::Folder>& folder, const QString& typeName)
{
    // The routine name only labels the log line for a run in progress; the items are selected by
    // typeName.
    return purgeAlone(routine, false, [&](PurgeRun& purge) { return purge.purgeType(folder, typeName); });
}

} // namespace qv
