#pragma once

#include "interfaces/AutomationRef.h"
#include "interfaces/EngineTypes.h"

namespace qv {

class AgentRef;
class PeriodRef;
class StowletRef;

// A typed reference to the engine's archive root (History), as Stowlet.History hands it out.
// Members keep the engine's own names; a failed call throws AutomationError, and what the engine
// traps itself answers its zero value. The collections are Agents and Periods; Agent and Period
// find one member by number or by name.
class HistoryRef : public AutomationRef
{
public:
    using AutomationRef::AutomationRef;

    StowletRef Parent() const;
    QString MyRoot() const;
    QString Name() const;
    void SetName(const QString& name) const;

    CollectionRef<AgentRef> Agents() const;
    CollectionRef<PeriodRef> Periods() const;
    // The agent under that key in Agents; Nothing (logged by the engine) when there is none.
    AgentRef Agent(qint16 index) const;
    // The first agent of that name (letter case counts), or under that key when the text is a
    // number; Nothing when there is none, and for an empty name (the collection is Agents).
    AgentRef Agent(const QString& nameOrKey) const;
    PeriodRef Period(qint16 index) const;
    // The first period whose FolderName is that text, or under that key when it is a number.
    PeriodRef Period(const QString& folderNameOrKey) const;
    // A new agent copied from the template ("Default" for an empty name); Nothing when it fails.
    AgentRef CreateAgent(const QString& templateName = QString()) const;
    // Deletes the agent found as Agent finds it and numbers the rest 1 to n.
    void DeleteAgent(const QString& nameOrKey) const;
    QString AgentTypeName(const QString& agentName) const;
    // Deletes every agent and period and sets the archive's defaults.
    void ClearConfig() const;
    // Adopts a store file of StorePath as a new period; false when it cannot be adopted.
    bool AttachPeriod(const QString& fileName) const;
    bool IsPeriodFile(const QString& fileName) const;

    // Over the periods, for one agent's name or (empty) all agents.
    AutomationDate FileWatermark(const QString& agentName = QString()) const;
    AutomationDate EarliestStore(const QString& agentName = QString()) const;
    AutomationDate MostRecentStore(const QString& agentName = QString()) const;
    qint64 ItemsCount(const QString& agentName = QString()) const;
    AutomationDate FirstEntry() const;
    AutomationDate LastEntry() const;
    qint64 FileSize() const;

    QString StorePath() const;
    void SetStorePath(const QString& path) const;
    QString StoreFormat() const;
    void SetStoreFormat(const QString& format) const;
    QString PeriodUnits() const;
    void SetPeriodUnits(const QString& units) const;
    qint16 PeriodCount() const;
    void SetPeriodCount(qint16 count) const;
    AutomationDate PeriodReferenceDate() const;
    void SetPeriodReferenceDate(AutomationDate date) const;
    QString PeriodFormat() const;
    // Renames every period's folder to the template; false, with every period as it was, when one
    // refuses.
    bool SetPeriodFormat(const QString& format) const;
    bool CheckReferenceDate(AutomationDate date) const;
    AutomationDate PeriodStart(AutomationDate date) const;
    AutomationDate PeriodEnd(AutomationDate date) const;

    QString BackupPath() const;
    void SetBackupPath(const QString& path) const;
    qint32 BackupEveryCount() const;
    void SetBackupEveryCount(qint32 count) const;
    QString BackupEveryUnits() const;
    void SetBackupEveryUnits(const QString& units) const;
    qint32 BackupSeconds() const;
    AutomationDate NextBackup() const;
    void SetNextBackup(AutomationDate when) const;
    // Setting it also moves NextBackup to that moment plus BackupSeconds.
    AutomationDate BackupRecorded() const;
    void SetBackupRecorded(AutomationDate when) const;
    bool BackupLocationAvailable() const;
    osBackupPolicy BackupPolicy() const;
    void SetBackupPolicy(osBackupPolicy policy) const;
    bool BackupUnattended() const;
    void SetBackupUnattended(bool value) const;
    // True while the engine's BackupEnabled is set, BackupPath is given and NextBackup has come.
    bool BackupDue() const;
};

} // namespace qv
