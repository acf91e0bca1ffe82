#pragma once

#include "interfaces/AutomationRef.h"
#include "interfaces/EngineTypes.h"

namespace qv {

class AgentStoreRef;
class HistoryRef;

// A typed reference to one period store of the archive (Period), a member of History.Periods.
// Every value is worked out by the engine when it is read. Members keep the engine's own names; a
// failed call throws AutomationError.
class PeriodRef : public AutomationRef
{
public:
    using AutomationRef::AutomationRef;

    HistoryRef Parent() const;
    qint16 Index() const;
    QString MyRoot() const;
    QString FolderName() const;
    QString FolderFormat() const;
    QString FileName() const;
    // StorePath, a separator and FileName.
    QString FullFileName() const;
    QString FullBackupFileName() const;
    // 0 when the file is missing or cannot be read.
    qint64 FileSize() const;
    AutomationDate FirstEntry() const;
    AutomationDate LastEntry() const;
    bool Connected() const;
    AutomationDate BackupRecorded() const;
    void SetBackupRecorded(AutomationDate when) const;
    // The last change of the copy in the backup folder; 0 when there is none.
    AutomationDate BackupLocated() const;
    osBackupStatus BackupStatus() const;
    // True when the store file can be opened for appending (no session holds it).
    bool SourceReleased() const;
    qint64 ItemsCount() const;
    AutomationDate EarliestStore() const;
    AutomationDate MostRecentStore() const;
    // The newest change of any item in the store; 0 when it holds none or cannot be read.
    AutomationDate Watermark() const;
    bool IntegrityCheck() const;
    AutomationDate FileWatermark(const QString& agentName = QString()) const;

    CollectionRef<AgentStoreRef> AgentStores() const;
    // The agent store whose FolderName is that text (an agent's name), or under that key when it
    // is a number; Nothing when there is none, and for an empty text (the collection is
    // AgentStores).
    AgentStoreRef AgentStore(const QString& nameOrKey) const;
    AgentStoreRef AgentStore(qint16 index) const;
};

} // namespace qv
