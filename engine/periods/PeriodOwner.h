#pragma once

#include "engine/stores/AgentStoreOwner.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

class EngineRoot;
class HistoryPeriod;

// What a period asks of the history that holds it: the history as clients see it (the period's
// Parent), the root (for the session), the store and backup folders and whether the archive folder
// has vanished, the period settings and the backup policy, its sibling periods, and an agent's
// folder kind and store settings by its name for the agent stores. History implements it; the
// period holds it through a non-owning link.
class PeriodOwner
{
public:
    virtual ~PeriodOwner() = default;

    virtual ObjectHandle automationHandle() = 0;
    virtual std::shared_ptr<EngineRoot> root() const = 0;
    virtual QString storePath() = 0;
    virtual QString backupPath() = 0;
    // Whether the archive folder the history was loaded with has gone, and the text that says so.
    virtual bool archiveFolderVanished() = 0;
    virtual QString archiveFolderVanishedText() = 0;
    virtual AutomationDate periodReferenceDate() = 0;
    // Whether a recorded reference date is the archive's; the end of the period that starts on a
    // date under the period settings; the period folder-name template.
    virtual bool CheckReferenceDate(AutomationDate date) = 0;
    virtual AutomationDate PeriodEnd(AutomationDate date) = 0;
    virtual QString periodFormat() = 0;
    // BackupPolicy (osBackupPolicy) and BackupLocationAvailable (-1 when the backup folder is there).
    virtual qint32 backupPolicy() = 0;
    virtual qint32 backupLocationAvailable() = 0;
    // The periods held, in order, this one among them.
    virtual QList<std::shared_ptr<HistoryPeriod>> periodList() const = 0;
    // Of the first agent whose name is the name (letter case counts): its MonitorType, empty text
    // when there is none; its store settings, none when there is none.
    virtual QString agentTypeName(const QString& agentName) = 0;
    virtual std::optional<AgentStoreOwner::StoreRule> storeRule(const QString& agentName) = 0;
};

} // namespace qv
