#pragma once

#include "engine/core/FilingContext.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
class Item;
class NameSpace;
} // namespace qv::outlook

namespace qv {

// What an agent store, and the stores below it, ask of the period that holds them: the period
// store's top folder, its span, the archive's reference date (from the history), the agent's
// recurring items across the periods, and, for an operation that starts at the agent store (one of
// its served members; an operation handed down brings them in its FilingContext), the folder kind
// and dated-store settings of an agent and the session's namespace. The period implements it; the
// agent store holds it through a non-owning link.
class AgentStoreOwner
{
public:
    // The agent settings by which an agent store makes its dated stores.
    using StoreRule = FilingContext::StoreRule;
    using Items = QList<std::shared_ptr<outlook::Item>>;

    virtual ~AgentStoreOwner() = default;

    // Folder(True): the top folder of the period store, attaching the store file (made when
    // missing); nullptr when it cannot be had. The memo of the operation under way, if any, gives
    // the folder found before and keeps the one found now.
    virtual std::shared_ptr<outlook::Folder> storeFolder(RunMemo* memo) = 0;
    virtual AutomationDate firstEntry() = 0;
    virtual AutomationDate lastEntry() = 0;
    // The MonitorType of the agent of that name; empty text when there is none.
    virtual QString agentTypeName(const QString& agentName) = 0;
    // The store settings of the agent of that name (exact letter case); none when there is none.
    virtual std::optional<StoreRule> storeRule(const QString& agentName) = 0;
    // The archive's PeriodReferenceDate (0 when it holds no date).
    virtual AutomationDate periodReferenceDate() = 0;
    // For every period in order, what the period's first agent store of that agent gathers with
    // GetExtendedAppointmentRecurences (typeName "AppointmentItem") or GetExtendedTaskRecurences
    // ("TaskItem"): that agent's recurring items reaching past their store and their period. None
    // when the gathering failed.
    virtual std::optional<Items> agentRecurences(const QString& agentName, const QString& typeName) = 0;
    // The mail client session's namespace; nullptr when unavailable.
    virtual std::shared_ptr<outlook::NameSpace> nameSpace() = 0;
    // The period as clients see it (an agent store's Parent).
    virtual ObjectHandle automationHandle() = 0;
};

} // namespace qv
