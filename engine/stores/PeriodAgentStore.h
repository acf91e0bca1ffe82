#pragma once

#include "engine/core/FileSpan.h"
#include "engine/core/FilingContext.h"
#include "engine/core/ItemFamily.h"
#include "platform/automation/ObjectHandle.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AgentStoreOwner;

// What a period asks of one of its agent stores: its owner and key (set in that order), its agent's
// name, its number, and letting go of its links. AgentStore implements it; the period makes its
// agent stores itself (a test may hand it a stand-in: Period::setAgentStoreMaker).
class PeriodAgentStore
{
public:
    virtual ~PeriodAgentStore() = default;

    virtual void setParent(const std::weak_ptr<AgentStoreOwner>& period) = 0;
    // MyRoot: the agent store's key; its let keeps the key, makes the entry and its "Stores" list
    // when missing, and loads the stores.
    virtual QString myRoot() const = 0;
    virtual void setMyRoot(const QString& key) = 0;
    virtual QString folderName() = 0;
    virtual void setFolderName(const QString& name) = 0;
    virtual qint16 index() = 0;
    // Item operations on the agent's dated stores, as the period hands them on with the context of
    // the operation (the agent's rule and the session come from there). A find gives no list for
    // an item without a usable date. The span is the item's as the filing worked it out; without
    // one the agent store works it out.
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
    // Appointment or Task: the recurring items of its stores that reach past their stores' spans.
    virtual QList<std::shared_ptr<outlook::Item>> extendedRecurences(ItemFamily family) = 0;
    // The dated store of the agent's rule whose folder has that name, held or made over the folder
    // an earlier configuration left, marked Touched; False when no store of the rule in the
    // period bears the name.
    virtual bool takeOverStore(const FilingContext& filing, const QString& storeFolder) = 0;
    // The items of its stores, counted wide for the period's sum.
    virtual qint64 itemsCount() = 0;
    // Makes again the folder of each dated store whose folder the period store does not hold
    // (logged); called once the period store answered its check.
    virtual void remakeMissingFolders() = 0;
    // Delete: lets go of the stores and the owner; the configuration stays as it is.
    virtual void deleteAgentStore() = 0;
    virtual ObjectHandle automationHandle() = 0;
};

} // namespace qv
