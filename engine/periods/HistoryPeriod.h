#pragma once

#include "engine/core/FileSpan.h"
#include "engine/core/FilingContext.h"
#include "engine/core/ItemFamily.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv::outlook {
class Folder;
} // namespace qv::outlook

namespace qv {

class PeriodOwner;

// The outcome of checking a loaded period against its store: Valid keeps it; Inconsistent (the
// store was read and does not match the period) drops it; NotCarriedOut (the mail client or the
// store path could not be reached) keeps its bookkeeping for the next load.
enum class PeriodCheck { Valid, Inconsistent, NotCarriedOut };

// What the archive history asks of one of its periods: its owner and key, its number and root
// folder name for lookups, its store file's size, its span, its store in the mail client and
// its structure record, its agent stores' figures, and letting go of its links. Period implements
// it; the history makes its periods itself (a test may hand it a stand-in: History::setPeriodMaker).
class HistoryPeriod
{
public:
    virtual ~HistoryPeriod() = default;

    virtual void setParent(const std::weak_ptr<PeriodOwner>& history) = 0;
    // MyRoot: the period's key; its let keeps the key and makes the period's entry when missing.
    virtual QString myRoot() const = 0;
    virtual void setMyRoot(const QString& key) = 0;
    virtual qint16 index() = 0;
    // Index let: renames the period's entry to the number (refused when a sibling has it).
    virtual void setIndex(qint16 number) = 0;
    virtual QString folderName() = 0;
    virtual qint64 fileSize() = 0;
    virtual AutomationDate firstEntry() = 0;
    virtual void setFirstEntry(AutomationDate value) = 0;
    virtual AutomationDate lastEntry() = 0;
    virtual void setLastEntry(AutomationDate value) = 0;
    // FolderFormat let: taken only while the period has none.
    virtual void setFolderFormat(const QString& format) = 0;
    virtual QString fileName() = 0;
    // The raw content of the "FileName" key; empty text when there is none. Reading it makes
    // nothing.
    virtual QString storedFileName() = 0;
    virtual QString fullFileName() = 0;
    // Folder: the store's root folder, made and attached when create is true.
    virtual std::shared_ptr<outlook::Folder> rootFolder(bool create) = 0;
    // Removes the period's own store (known by its file) from the session, when it is attached.
    virtual void detachStore() = 0;
    virtual bool updateStructure() = 0;
    // Validate, with the three outcomes; reason says why a period is not Valid.
    virtual PeriodCheck check(QString& reason) = 0;
    // SetFileName: adopts an existing store file of the store path.
    virtual bool adoptFile(const QString& fileName) = 0;

    // What an agent asks of the periods through the history: whether the period holds the agent
    // store named after the agent, that agent store's item count (0 without one), and the newest
    // file watermark of that agent store, or of all the period's agent stores for an empty name
    // (the zero date without one). A name is looked up as a name, never as an agent store's
    // number, so that an agent named "1" never reads another agent's figures.
    virtual bool hasAgentStore(const QString& agentName) = 0;
    virtual qint64 agentItemsCount(const QString& agentName) = 0;
    virtual AutomationDate fileWatermark(const QString& agentName) = 0;
    // The agent store named after the agent, as clients see it; null when the period has none or
    // the name is empty.
    virtual ObjectHandle namedAgentStore(const QString& agentName) = 0;

    // Item operations, each handed with the context to the agent store named after the context's
    // agent. A find gives an empty list, and a delete False, when the period holds no agent store of
    // that name; an add or import makes the agent store first. The span is the item's as the
    // history worked it out once for the operation.
    virtual FoundItems findItem(ItemFamily family, const FilingContext& filing,
        const std::shared_ptr<outlook::Item>& item, const std::optional<FileSpan>& span = std::nullopt)
        = 0;
    virtual bool addItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const QString& category, const std::optional<FileSpan>& span = std::nullopt)
        = 0;
    virtual bool importItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const QString& category, const std::optional<FileSpan>& span = std::nullopt)
        = 0;
    // Generic and mail items only.
    virtual bool deleteItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>& span = std::nullopt)
        = 0;
    // The recurring appointments (Appointment) or tasks (Task) of all the period's agent stores that
    // reach past the edges of their stores.
    virtual FoundItems extendedRecurences(ItemFamily family) = 0;
    // Takes over, in the agent store named after the context's agent (made when the period has
    // none), the dated store whose folder has that name, made when none is held over the folder
    // an earlier configuration left; the store counts as met by the operation (Touched). False when
    // no store of the agent's rule in the period bears the name.
    virtual bool takeOverStore(const FilingContext& filing, const QString& storeFolder) = 0;
    // Delete: lets go of the agent stores and the owner; the configuration stays as it is.
    virtual void deletePeriod() = 0;
    // The period as clients see it.
    virtual ObjectHandle automationHandle() = 0;

    // The store's figures and the archive-wide changes, for the history's walks over its periods.
    // The sum of the agent stores' item counts.
    virtual qint64 itemsCount() = 0;
    // The latest LastEntry, and the earliest FirstEntry, of the agent stores' dated stores.
    virtual AutomationDate mostRecentStore() = 0;
    virtual AutomationDate earliestStore() = 0;
    virtual void resetWatermark() = 0;
    virtual void resetSearchItems() = 0;
    virtual QString folderFormat() = 0;
    // ChangeFolderFormat: the new template and the root folder renamed after it; on false the
    // period keeps its template and the folder its name.
    virtual bool changeFolderFormat(const QString& format) = 0;
};

} // namespace qv
