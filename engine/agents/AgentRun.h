#pragma once

#include "engine/agents/AbortWatch.h"
#include "engine/agents/RunBatch.h"
#include "engine/agents/RunWaits.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
class Item;
class NameSpace;
} // namespace qv::outlook

namespace qv {

class Monitor;
class RunAgent;

// What the filing run and the import run share: the abort request followed on the engine's
// monitor and confirmed once per run, the batch their store writes are grouped in, the forecast of
// the folders and items they walk, the sub-folders walked into and the item types taken.
class AgentRun
{
public:
    AgentRun(const AgentRun&) = delete;
    AgentRun& operator=(const AgentRun&) = delete;

    bool abortRequested() const { return m_abort.requested(); }

protected:
    explicit AgentRun(RunAgent& agent);
    ~AgentRun();

    // Runs the body as the one run in progress, trapped under the routine (one already in progress
    // is logged and counts as done). The body says whether the run completed and may leave a
    // message, logged once it has ended and a batch it left (a run failed half-way) has committed.
    // A run that met the mail client's held mailbox (OutlookSession::Busy) throws it, unlogged.
    bool guarded(const char* routine, const std::function<bool(QString& message)>& body);
    // A run starts: no abort requested or confirmed yet.
    void start();
    // Binds the abort flag to the agent's monitor (the process-wide one); the monitor held. The
    // run's waits on other programs' locks follow its abort from here to its end (RunWaits).
    std::shared_ptr<Monitor> bindMonitor();
    // Begins the batch of the run's walk, its waits following the run's.
    RunBatch& beginBatch();
    // Runs what the run does once its walk is over. Once the run was asked to stop (before or
    // meanwhile), what that leaves undone is no failure (a store's wait cut short, an agent whose
    // configuration was cleared): the next run does it, and nothing of it is logged.
    void afterWalk(const std::function<void()>& work);
    // Confirms an abort once per run, at the outermost walk.
    void confirmAbort(const std::shared_ptr<Monitor>& monitor);
    // Sets the run's forecast of the folders and items below the paths found in the session.
    static void forecast(const std::shared_ptr<Monitor>& monitor, const std::shared_ptr<outlook::NameSpace>& session,
        const QStringList& paths, const std::function<bool(const QString& path)>& recurse);
    // Whether the sub-folder is of the agent's folder type, and so walked.
    bool walksInto(const std::shared_ptr<outlook::Folder>& folder);
    // Walks the folder's sub-folders of the agent's folder type: false once the run is aborted. A
    // sub-folder whose walk fails (it logged why) leaves the walk in hand no longer clean; its
    // siblings go on.
    bool walkSubFolders(const std::shared_ptr<outlook::Folder>& folder,
        const std::function<bool(const std::shared_ptr<outlook::Folder>& sub)>& walk);
    // Whether the item is of a type the archive takes; any other but a remote item is logged.
    static bool validItemType(const std::shared_ptr<outlook::Item>& item);
    // The category every copy filed from the folder carries.
    static QString categoryOf(const std::shared_ptr<outlook::Folder>& folder);

    RunAgent& m_agent;
    AbortWatch m_abort;
    // The store writes of the walk in hand, grouped into few commits.
    std::optional<RunBatch> m_batch;
    // The run's waits, from its binding to the monitor to its end.
    std::optional<RunWaits> m_waits;
    // Whether the folder (filing) or import entry (import) in hand met no failure so far.
    bool m_clean = true;

private:
    bool m_abortConfirmed = false;
    std::optional<QString> m_monitorType;
};

} // namespace qv
