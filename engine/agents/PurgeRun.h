#pragma once

#include "engine/agents/AbortWatch.h"
#include "engine/agents/RunBatch.h"
#include "engine/agents/RunWaits.h"
#include "engine/core/FilingContext.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
class Item;
class NameSpace;
class Store;
} // namespace qv::outlook

namespace qv {

class Monitor;
class PurgeAgent;
class PurgeArchive;
class PurgeSelection;
struct PurgeKind;

// One item queued for deletion: its entry identifier and its last modification when it was
// selected, and the archived copy it was found equivalent to (its entry identifier, store and last
// modification). An item whose modification time changed by deletion time is kept; one whose copy
// is still in its store, unchanged, is still equivalent to it.
struct PurgeCandidate
{
    QString entryID;
    QDateTime lastModification;
    QString copyEntryID;
    QString copyStoreID;
    QDateTime copyModification;
};

// The purge of one agent: the run over its watched folders, the walk over one folder tree with the
// dispatch of each item type present to its selection (PurgeSelection), and the deletion of one
// batch after the purge warning.
//
// The purge errs on the side of keeping items: a batch is deleted only on an explicit "continue"
// (or without asking when the agent is so set); every queued item is checked again after the
// question, and deleted only when it is unchanged, still older than the cutoff and still has an
// equivalent archived copy that reads back from its store.
//
// Every phase (the type walk, the selection, the deletion) serves incoming calls between steps of a
// few items read, looked up and compared together, or between pages of a light look at the folder,
// so that the engine answers during a purge of any size and a stop reaches it within one step; the
// deletions are written in batched transactions (RunBatch), so that an engine that dies mid-batch
// leaves those items in place.
//
// Failures are trapped per routine (component "Stowlet", module "Agent").
class PurgeRun
{
public:
    PurgeRun(PurgeAgent& agent, std::shared_ptr<PurgeArchive> archive);
    ~PurgeRun();
    PurgeRun(const PurgeRun&) = delete;
    PurgeRun& operator=(const PurgeRun&) = delete;

    // One purge run: true when it completed (LastPurge written) or purging is disabled; false when
    // it stopped on an abort or a failure.
    bool run();
    // Purges one folder, and with recurse its sub-folders of the agent's folder type first.
    bool purgeFolder(const std::shared_ptr<outlook::Folder>& folder, bool recurse);
    // The selection of one item type in the folder (a generic message type passes its type name);
    // false on an abort or failure.
    bool purgeType(const std::shared_ptr<outlook::Folder>& folder, const QString& typeName);
    // Asks (when the agent is so set) and deletes one batch of the folder; itemType is the batch's
    // item type text. True when the batch was let through (also when empty); false when it was kept,
    // cut short by a stop, or failed (failedDeletions() counts it, and the run does not complete).
    bool deleteItems(
        const QList<PurgeCandidate>& queue, const std::shared_ptr<outlook::Folder>& folder, const QString& itemType);
    static bool isGenMessageItem(const std::shared_ptr<outlook::Item>& item);
    static bool isGenMessageType(const QString& typeName);

    // What the selection reads of the run.
    PurgeAgent& agent() { return m_agent; }
    PurgeArchive& archive() { return *m_archive; }
    // The archive's run of look-ups for the agent (none when the archive keeps none), made at the
    // first look-up of the outermost call and kept to its end: what every selection's look-ups found
    // on their way down, and the store files met held, whose hold is then logged once in the run.
    std::optional<FilingContext>& lookUps();
    std::shared_ptr<Monitor> monitor();
    bool abortRequested() const { return m_abort.requested(); }
    // Confirms the abort to the monitor, once per run.
    void confirmAbort();
    // Between items: commits the deletions when due and serves the calls that wait.
    void betweenItems();
    // How many deletions failed in this run so far (each logged; its items stay).
    qint32 failedDeletions() const { return m_failedDeletions; }
    // Test hook: runs in each deletion step between its check and its deletion.
    void setStepChecked(std::function<void()> hook) { m_stepChecked = std::move(hook); }

private:
    // Holds the run's batch for the life of the outermost public call.
    class Batching;


    // The selection of each purged type, by type name.
    using Selections = std::map<QString, std::unique_ptr<PurgeSelection>>;

    std::shared_ptr<Monitor> bindMonitor();
    // Each purged type's selection in the folder, with its cutoff taken now.
    Selections selectionsIn(const std::shared_ptr<outlook::Folder>& folder);
    bool walkFolder(const std::shared_ptr<outlook::Folder>& folder, bool recurse, QString& message);
    bool askToContinue(qint32 count, const std::shared_ptr<outlook::Folder>& folder, const QString& itemType);
    // Checks one step of the batch again and deletes what passes, in the batch's transaction.
    void deleteStep(PurgeSelection& check, const QList<PurgeCandidate>& step, outlook::NameSpace& session,
        outlook::Store& mailbox, const QString& storeID);
    // The same, but false when the step's wait for another program's lock ran out: the batch then
    // holds that file (calls served while another program keeps it), for the step to be done again.
    bool deleteStepOnce(PurgeSelection& check, const QList<PurgeCandidate>& step, outlook::NameSpace& session,
        outlook::Store& mailbox, const QString& storeID);
    // After each commit of the batch: the deletions it carried count as purged, or, rolled back,
    // make the run incomplete.
    void afterCommit(bool committed);

    PurgeAgent& m_agent;
    std::shared_ptr<PurgeArchive> m_archive;
    std::optional<std::optional<FilingContext>> m_lookUps;
    AbortWatch m_abort;
    qint16 m_depth = 0;
    bool m_abortConfirmed = false;
    std::optional<RunBatch> m_batch;
    // The run's waits on other programs' locks, for the whole run.
    std::optional<RunWaits> m_waits;
    // Deletions made since the batch last committed.
    qint32 m_uncommitted = 0;
    // A deletion step failed or a commit rolled deletions back during the outermost call.
    bool m_failed = false;
    qint32 m_failedDeletions = 0;
    std::function<void()> m_stepChecked;
};

} // namespace qv
