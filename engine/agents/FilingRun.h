#pragma once

#include "engine/agents/AgentRun.h"
#include "platform/runtime/AutomationTypes.h"

#include <QSet>

namespace qv::outlook {
class Items;
} // namespace qv::outlook

namespace qv {

class AgentArchive;
class FilingContext;

// The filing run of one agent: the walk over its watched folders that files every item changed
// since the folder's watermark into the archive, then moves the watermarks on. The next run reads
// after the start of this one only when this one filed everything it met, so that nothing is
// passed over.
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
    // Whether the item's identity is its own and met for the first time in the folder.
    bool addStowletID(const std::shared_ptr<outlook::Item>& item);

    std::optional<QSet<QString>> m_seenIdentities;
    QSet<QString> m_undatedReported;
    qint16 m_depth = 0;
    // The archive the run files into, taken once at its start.
    std::shared_ptr<AgentArchive> m_archive;
};

} // namespace qv
