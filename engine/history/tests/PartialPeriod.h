#pragma once

#include "engine/periods/HistoryPeriod.h"
#include "platform/automation/AutomationError.h"

namespace qv::test {

// The base of a test's stand-in periods that file no items and keep no figures of their own: each
// of those members fails as an automation call to a member the object lacks would
// (AutomationError). A stand-in implements the rest, and overrides what it serves.
class PartialPeriod : public HistoryPeriod
{
public:
    // Not placed in the configuration.
    QString myRoot() const override { return QString(); }
    ObjectHandle namedAgentStore(const QString&) override { throw AutomationError::invalidCall(); }
    FoundItems findItem(ItemFamily, const FilingContext&, const std::shared_ptr<outlook::Item>&,
        const std::optional<FileSpan>&) override
    {
        throw AutomationError::invalidCall();
    }
    bool addItem(ItemFamily, const FilingContext&, const std::shared_ptr<outlook::Item>&, const QString&,
        const std::optional<FileSpan>&) override
    {
        throw AutomationError::invalidCall();
    }
    bool importItem(ItemFamily, const FilingContext&, const std::shared_ptr<outlook::Item>&, const QString&,
        const std::optional<FileSpan>&) override
    {
        throw AutomationError::invalidCall();
    }
    bool deleteItem(ItemFamily, const FilingContext&, const std::shared_ptr<outlook::Item>&,
        const std::optional<FileSpan>&) override
    {
        throw AutomationError::invalidCall();
    }
    FoundItems extendedRecurences(ItemFamily) override { throw AutomationError::invalidCall(); }
    bool takeOverStore(const FilingContext&, const QString&) override { throw AutomationError::invalidCall(); }
    qint64 itemsCount() override { throw AutomationError::invalidCall(); }
    AutomationDate mostRecentStore() override { throw AutomationError::invalidCall(); }
    AutomationDate earliestStore() override { throw AutomationError::invalidCall(); }
    void resetWatermark() override { throw AutomationError::invalidCall(); }
    void resetSearchItems() override { throw AutomationError::invalidCall(); }
    QString folderFormat() override { throw AutomationError::invalidCall(); }
    bool changeFolderFormat(const QString&) override { throw AutomationError::invalidCall(); }
};

} // namespace qv::test
