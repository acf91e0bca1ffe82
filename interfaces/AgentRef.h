#pragma once

#include "interfaces/AutomationRef.h"
#include "interfaces/EngineTypes.h"

namespace qv {

class HistoryRef;
class PeriodRef;

// A typed reference to one agent of the archive (Agent), a member of History.Agents. Each setting
// is an entry below the agent's key; a let of a value of the wrong kind fails in the automation
// layer before it reaches the agent (the text overloads of StoreCount and RemovePeriod hand a text
// box's text over as it is, for the engine to convert or refuse). Members keep the engine's own
// names; a failed call throws AutomationError.
class AgentRef : public AutomationRef
{
public:
    using AutomationRef::AutomationRef;

    HistoryRef Parent() const;
    qint16 Index() const;
    QString MyRoot() const;
    QString Name() const;
    // Also renames the agent's agent stores, so that its archive is found under the new name.
    void SetName(const QString& name) const;
    QString MonitorType() const;
    void SetMonitorType(const QString& folderType) const;

    // The watched folders' paths in their order, read in one call.
    QStringList Folders() const;
    bool AddFolder(const QString& folderPath) const;
    bool RemoveFolder(const QString& folderPath) const;
    bool SubFolders() const;
    void SetSubFolders(bool value) const;

    bool FileDisabled() const;
    void SetFileDisabled(bool value) const;
    bool ImportDisabled() const;
    void SetImportDisabled(bool value) const;
    bool PurgeDisabled() const;
    void SetPurgeDisabled(bool value) const;
    slPurgeNotify PurgeNotify() const;
    void SetPurgeNotify(slPurgeNotify value) const;

    qint16 RemovePeriod() const;
    void SetRemovePeriod(qint16 days) const;
    void SetRemovePeriod(const QString& days) const;
    qint16 StoreCount() const;
    void SetStoreCount(qint16 count) const;
    void SetStoreCount(const QString& count) const;
    QString StoreUnits() const;
    void SetStoreUnits(const QString& units) const;
    QString StoreFormat() const;
    void SetStoreFormat(const QString& format) const;
    qint16 StoreBoundary() const;
    void SetStoreBoundary(qint16 boundary) const;
    qint16 FileAfterCount() const;
    void SetFileAfterCount(qint16 count) const;
    QString FileAfterUnits() const;
    void SetFileAfterUnits(const QString& units) const;
    qint16 RunPurgeAfterCount() const;
    void SetRunPurgeAfterCount(qint16 count) const;
    QString RunPurgeAfterUnits() const;
    void SetRunPurgeAfterUnits(const QString& units) const;
    AutomationDate LastFile() const;
    void SetLastFile(AutomationDate when) const;
    AutomationDate LastPurge() const;
    void SetLastPurge(AutomationDate when) const;

    // The one-shot imports' folder paths in their order, read in one call.
    QStringList Imports() const;
    bool AddImport(const QString& folderPath, bool subFolders) const;
    bool RemoveImport(const QString& folderPath) const;
    bool GetImportSubfolders(const QString& folderPath) const;
    bool SetImportSubfolders(const QString& folderPath, bool subFolders) const;
    // 0 when no import is scheduled.
    AutomationDate ImportTime() const;
    void SetImportTime(AutomationDate when) const;

    // Runs done within the call (each returns at once while its switch is off), as long as they
    // take: a purge may also wait on its question to the user.
    bool RunFile() const;
    bool RunPurge() const;
    bool RunImport() const;

    // Statistics, worked out anew on every read.
    qint32 ItemsCount() const;
    qint32 UnfiledItems() const;
    qint32 ItemsToPurge() const;
    qint32 CountActiveManagedItems() const;
    AutomationDate EarliestStore() const;
    AutomationDate MostRecentStore() const;
    // The periods that hold an agent store of this agent, keyed by their FolderName.
    CollectionRef<PeriodRef> Periods() const;
};

} // namespace qv
