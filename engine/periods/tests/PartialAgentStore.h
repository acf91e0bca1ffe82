#pragma once

#include "engine/stores/PeriodAgentStore.h"
#include "platform/automation/AutomationError.h"

namespace qv::test {

// The base of a test's stand-in agent stores that file no items and count none: each of those
// members fails as an automation call to a member the object lacks would (AutomationError). A
// stand-in has no dated stores, so there is no folder to make again. A stand-in implements the
// rest, and overrides what it serves.
class PartialAgentStore : public PeriodAgentStore
{
public:
    // Not placed in the configuration.
    QString myRoot() const override { return QString(); }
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
    QList<std::shared_ptr<outlook::Item>> extendedRecurences(ItemFamily) override
    {
        throw AutomationError::invalidCall();
    }
    bool takeOverStore(const FilingContext&, const QString&) override { throw AutomationError::invalidCall(); }
    qint64 itemsCount() override { throw AutomationError::invalidCall(); }
    void remakeMissingFolders() override { }
};

} // namespace qv::test
