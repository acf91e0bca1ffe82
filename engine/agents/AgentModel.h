#pragma once

#include "engine/agents/AgentOwner.h"
#include "engine/agents/AgentSchedule.h"
#include "engine/agents/ImportList.h"
#include "engine/agents/WatchedFolders.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

namespace qv::outlook {
class Folder;
class NameSpace;
} // namespace qv::outlook

namespace qv {

class AgentArchive;
class AgentSettings;
class EngineRoot;
class FilingRun;
class HistoryAgent;
class ImportRun;
class PurgeArchive;
class PurgeRun;

// What an agent does: its name and the renaming of its agent stores, its watched folders and
// imports, its figures over the mail client's folders and the archive, its schedule, and its
// filing, import and purge runs, one at a time, into its owner's archive. It reads and writes its
// settings through AgentSettings and reaches the archive through its owner, the history
// (AgentOwner), which it does not own.
//
// Every member traps its own failures (component "Stowlet", module "Agent", the served member's
// name): a getter then returns its empty value (a count, the total reached), a let or an action
// changes nothing more.
class AgentModel
{
public:
    // The settings are the agent's own; self is the agent as its owner holds it (told apart from
    // its siblings by it).
    AgentModel(const AgentSettings& settings, const HistoryAgent& self);
    ~AgentModel();
    AgentModel(const AgentModel&) = delete;
    AgentModel& operator=(const AgentModel&) = delete;

    // ---- Links ----
    std::shared_ptr<AgentOwner> owner() const { return m_owner.lock(); }
    void setOwner(const std::weak_ptr<AgentOwner>& history) { m_owner = history; }
    // The engine root above the owner; null without them.
    std::shared_ptr<EngineRoot> engineRoot() const;

    // Stores the name and renames the agent's agent stores in every period with it, so that its
    // archive is found under the new name. A name that can never be a folder name of its own is
    // refused (logged) and the stored one kept.
    void setName(const QString& value);
    // The earliest first date and the latest last date of this agent's stores over all periods, as
    // the history gives them; the zero date without a history.
    AutomationDate earliestStore();
    AutomationDate mostRecentStore();
    // The periods that hold the agent's agent store, in the history's order. Throws without a
    // history.
    QList<AgentOwner::HeldPeriod> periodsWithAgentStore() const;

    // ---- Watched folders and one-shot imports ----
    // A folder inside the archive is refused (logged): filing it would archive the archive.
    bool addFolder(const QString& path);
    bool removeFolder(const QString& path);
    bool addImport(const QString& path, bool subfolders);
    bool removeImport(const QString& path);
    bool importSubfolders(const QString& path);
    bool setImportSubfolders(const QString& path, bool subfolders);
    QStringList folders();
    QStringList imports();

    // ---- Figures, computed anew on every read; a failure gives the total reached ----
    // The items archived in the agent's agent stores over all periods.
    qint32 itemsCount();
    // The items of the watched folders modified after the agent's file watermark, to the second:
    // those the next filing run takes.
    qint32 unfiledItems();
    // The items of the watched folders, whatever their date or kind.
    qint32 itemsToPurge();
    // The items of the watched folders (0 while filing is disabled).
    qint32 countActiveManagedItems();

    // ---- Runs ----
    qint32 pollTasks(osPollEvents event) { return m_schedule.pollTasks(event); }
    // Each run holds the agent (keepAgent) and its history until it ends: a call served during
    // the run may let go of them.
    // Files the watched folders' items changed since the file watermark (see FilingRun); false
    // only when the run was aborted or failed as a whole.
    bool runFile(const std::shared_ptr<const void>& keepAgent);
    // Imports the listed folders once (see ImportRun); false only when the run was aborted or
    // failed as a whole.
    bool runImport(const std::shared_ptr<const void>& keepAgent);
    // Purges the watched folders' items older than RemovePeriod days that have an equivalent
    // archived copy (see PurgeRun); a purge asked for while another run is in progress waits for
    // the next (logged).
    bool runPurge(const std::shared_ptr<const void>& keepAgent);
    // A client's run (File Now, Purge Now) that met a file another program held fails with that
    // file's busy failure once it has done what it could, so that the client can tell what was
    // busy; the engine's own runs go on quietly and are due again.
    bool runFileForClient(const std::shared_ptr<const void>& keepAgent);
    bool runPurgeForClient(const std::shared_ptr<const void>& keepAgent);
    // A run that could not begin because the mail client holds its mailbox throws that busy failure
    // (OutlookSession::Busy, logged once by the session): a client that asked for the run is told.
    // The file timer's run gives up instead: False ends the tick, and the run is due again at the
    // next.
    static bool givesUpWhenBusy(const std::function<bool()>& run);
    // One folder of the purge (with recurse its sub-folders of the agent's folder type first), or
    // the selection of one item type in a folder, outside a run: False, with "A run is in
    // progress" logged under the routine, while a run is in progress.
    bool purgeFolder(const std::shared_ptr<outlook::Folder>& folder, bool recurse);
    bool purgeType(const char* routine, const std::shared_ptr<outlook::Folder>& folder, const QString& typeName);
    // Where the runs file and import; the owner's archive unless one was set (tests set their own).
    void setArchive(std::shared_ptr<AgentArchive> archive) { m_archive = std::move(archive); }
    // Where the purge looks up archived copies; the owner's archive unless one was set (tests).
    void setPurgeArchive(std::shared_ptr<PurgeArchive> archive);
    // The watermark a filing run reads the items after: the agent stores' file watermark, held
    // back to before the start of the last run, so that an item changed while that run went on
    // is filed again. Throws.
    AutomationDate effectiveWatermark();

private:
    class RunHost;
    class PurgeHost;
    class OwnerPurgeArchive;

    // Another agent's name equal to this one, or else one that differs only in letter case; empty
    // when there is none.
    QString otherAgentNamed(const QString& name) const;
    // The history, or AutomationError 91 without one.
    std::shared_ptr<AgentOwner> requiredOwner() const;
    // The mail client session of the root; throws when it cannot be had.
    std::shared_ptr<outlook::NameSpace> nameSpace() const;
    // The watched folder of the path in the session; null when it is not found (logged).
    std::shared_ptr<outlook::Folder> watchedFolder(const QString& path) const;
    // The items of the folder modified after the watermark (to the second), and of its
    // sub-folders at every depth when recurse is set.
    qint32 countWatermarkItems(const std::shared_ptr<outlook::Folder>& folder, AutomationDate watermark, bool recurse);
    std::shared_ptr<AgentArchive> archive();
    RunHost& runHost();
    PurgeRun& purge();
    // Runs the run; once it has done what it could, fails with the first busy failure it met.
    static bool failsWhenBusyMet(const std::function<bool()>& run);
    // The purge's work, alone in the process: while another run is in progress nothing is done,
    // "A run is in progress" is logged under the routine and answerWhileBusy is the answer.
    bool purgeAlone(const char* routine, bool answerWhileBusy, const std::function<bool(PurgeRun&)>& body);

    const AgentSettings& m_settings;
    const HistoryAgent& m_self;
    std::weak_ptr<AgentOwner> m_owner;
    WatchedFolders m_folders;
    ImportList m_imports;
    AgentSchedule m_schedule;
    std::shared_ptr<AgentArchive> m_archive;
    std::unique_ptr<RunHost> m_runHost;
    std::unique_ptr<FilingRun> m_filing;
    std::unique_ptr<ImportRun> m_import;
    std::shared_ptr<PurgeArchive> m_purgeArchive;
    std::unique_ptr<PurgeHost> m_purgeHost;
    std::unique_ptr<PurgeRun> m_purge;
};

} // namespace qv
