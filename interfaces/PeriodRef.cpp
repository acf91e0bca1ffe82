/*
 * Forwards reads of a period to the engine under the member's own name and converts the answer to
 * a C++ type. Plain values and objects are read as properties, while checks, watermarks and single
 * agent stores are method calls. Nothing is cached, so two reads in a row may differ.
 * BackupRecorded is the one value written here.
 */
#include "interfaces/PeriodRef.h"

#include "interfaces/AgentStoreRef.h"
#include "interfaces/HistoryRef.h"

namespace qv {

// The header only declares HistoryRef, so a caller that uses the result must include its header
// too.
HistoryRef PeriodRef::Parent() const
{
    return HistoryRef(object("Parent"));
}

qint16 PeriodRef::Index() const
{
    return int16("Index");
}

QString PeriodRef::MyRoot() const
{
    return text("MyRoot");
}

QString PeriodRef::FolderName() const
{
    return text("FolderName");
}

QString PeriodRef::FolderFormat() const
{
    return text("FolderFormat");
}

QString PeriodRef::FileName() const
{
    return text("FileName");
}

QString PeriodRef::FullFileName() const
{
    return text("FullFileName");
}

QString PeriodRef::FullBackupFileName() const
{
    return text("FullBackupFileName");
}

qint64 PeriodRef::FileSize() const
{
    return int64("FileSize");
}

AutomationDate PeriodRef::FirstEntry() const
{
    return date("FirstEntry");
}

AutomationDate PeriodRef::LastEntry() const
{
    return date("LastEntry");
}

bool PeriodRef::Connected() const
{
    return flag("Connected");
}

AutomationDate PeriodRef::BackupRecorded() const
{
    return date("BackupRecorded");
}

void PeriodRef::SetBackupRecorded(AutomationDate when) const
{
    write("BackupRecorded", QVariant::fromValue(when));
}

AutomationDate PeriodRef::BackupLocated() const
{
    return date("BackupLocated");
}

osBackupStatus PeriodRef::BackupStatus() const
{
    return osBackupStatus(int32("BackupStatus"));
}

bool PeriodRef::SourceReleased() const
{
    return flag("SourceReleased");
}

qint64 PeriodRef::ItemsCount() const
{
    return int64("ItemsCount");
}

AutomationDate PeriodRef::EarliestStore() const
{
    return date("EarliestStore");
}

AutomationDate PeriodRef::MostRecentStore() const
{
    return date("MostRecentStore");
}

AutomationDate PeriodRef::Watermark() const
{
    return call("Watermark").value<AutomationDate>();
}

bool PeriodRef::IntegrityCheck() const
{
    // An Empty answer converts to false, which reads as a check not passed.
    return call("IntegrityCheck").toBool();
}

AutomationDate PeriodRef::FileWatermark(const QString& agentName) const
{
    // The name is passed on even when it is the default empty text, so the engine gets one
    // argument in either case.
    return call("FileWatermark", { agentName }).value<AutomationDate>();
}

CollectionRef<AgentStoreRef> PeriodRef::AgentStores() const
{
    return CollectionRef<AgentStoreRef>(object("AgentStores"));
}

AgentStoreRef PeriodRef::AgentStore(const QString& nameOrKey) const
{
    // The engine answers an empty text with the collection itself.
    if (nameOrKey.isEmpty())
        return AgentStoreRef();
    // A number in the text is still sent as text, so "3" arrives as a string.
    return AgentStoreRef(toHandle(call("AgentStore", { nameOrKey })));
}

AgentStoreRef PeriodRef::AgentStore(qint16 index) const
{
    // The index goes out as a 16-bit whole number, so 3 here is a different argument from the text
    // "3" of the other overload.
    return AgentStoreRef(toHandle(call("AgentStore", { QVariant::fromValue(index) })));
}

} // namespace qv
