#pragma once

#include "engine/agents/AgentRun.h"
#include "platform/runtime/AutomationTypes.h"

#include <QHash>
#include <functional>
#include <QSet>
#include <QStringList>

namespace qv::outlook {
class Items;
} // namespace qv::outlook

namespace qv {

class AgentArchive;
class FilingContext;
class Monitor;

// The filing run of one agent: the walk over its watched folders that files every item changed
// since the folder's watermark into the archive, then moves the watermarks on. The next run reads
// after the start of this one only when this one filed everything it met, so that nothing is
// passed over.
//
// Another program's lock never makes the run pass items over while it lasts less than a run waits
// (RunBatch::lockWaitTimeouts busy time-outs): a commit that gave way to a reader takes the walk
// back to where the commit before it left it (its counters and the identities met as they were
// then), and an item whose wait for a lock ran out is filed again once the batch holds that file.
//
// Failures are trapped per routine (component "Stowlet", module "Agent").
class FilingRun : public AgentRun
{
public:
    explicit FilingRun(RunAgent& agent);
    ~FilingRun();

    // Files the watched folders' items changed since the file watermark; false only when the run
    // was aborted or failed as a whole.
    bool run();

private:
    // The folder walk: true when walked to the end; false on an abort or a failure of the folder
    // itself (logged). A sub-folder that fails is logged and passed over.
    bool fileFolder(const std::shared_ptr<outlook::Folder>& folder, bool recurse, AutomationDate watermark,
        const FilingContext& filing);
    // Logs an item whose modification time is no date, once per item for the life of the agent:
    // it is met by every run until it changes.
    void reportUndated(const std::shared_ptr<outlook::Items>& items, const QString& entryID);
    // Reports the items of the folder that have no modification time.
    void reportUndatedIn(const std::shared_ptr<outlook::Items>& all, AutomationDate watermark);
    // Whether the item's identity is its own and met for the first time in the folder; added is set
    // to the identity noted as met.
    bool addStowletID(const std::shared_ptr<outlook::Item>& item, std::optional<QString>& added);
    // Files one item of the walk into the archive; one whose wait for another program's lock ran
    // out is filed again, read anew from the items, once the batch holds that file.
    // Runs a folder's walk; a wait for another program's lock that a stop ended ends it quietly.
    void endsQuietlyWhenStopped(const std::function<void()>& walk);
    bool fileItem(AgentArchive& archive, const std::shared_ptr<outlook::Items>& items,
        std::shared_ptr<outlook::Item> item, const QString& category, const FilingContext& filing);

    // Where a folder's walk stood at a commit: past the item at that position (Items::Stamp), with
    // the run's counters and the identities met as they were.
    struct WalkMark
    {
        qint64 position = 0;
        QHash<QString, qint32> counters;
        std::optional<QSet<QString>> seenIdentities;
    };
    WalkMark markWalk(const std::shared_ptr<Monitor>& monitor, qint64 position, bool uncounted = false) const;
    // Takes the counters and the identities met back to the mark.
    void backTo(const std::shared_ptr<Monitor>& monitor, const WalkMark& mark);
    // The counters an item's walk moves.
    static const QStringList& walkCounters();

    std::optional<QSet<QString>> m_seenIdentities;
    QSet<QString> m_undatedReported;
    // The store files whose hold the run has logged, by path: each is logged once.
    QHash<QString, bool> m_busyLogged;
    qint16 m_depth = 0;
    // The archive the run files into, taken once at its start.
    std::shared_ptr<AgentArchive> m_archive;
};

} // namespace qv
