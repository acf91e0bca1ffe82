/*
 * Turns each typed member into a request to the agent by name, through the helpers inherited from
 * AutomationRef. Properties are read with a helper for their type and set with write, methods with
 * arguments go through call, and the three runs through callForWork. Nothing is cached here, so
 * two reads in a row ask twice and may differ. The names are plain strings that the compiler
 * cannot check: a misspelt one shows only when the member is used.
 */
#include "interfaces/AgentRef.h"

#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"

namespace qv {

// The header only declares HistoryRef and PeriodRef, so the members that build them need the full
// types included here.
HistoryRef AgentRef::Parent() const
{
    return HistoryRef(object("Parent"));
}

qint16 AgentRef::Index() const
{
    return int16("Index");
}

QString AgentRef::MyRoot() const
{
    return text("MyRoot");
}

QString AgentRef::Name() const
{
    return text("Name");
}

// Setters are const because they change the agent behind the reference, not the reference itself.
void AgentRef::SetName(const QString& value) const
{
    write("Name", value);
}

QString AgentRef::MonitorType() const
{
    return text("MonitorType");
}

void AgentRef::SetMonitorType(const QString& value) const
{
    write("MonitorType", value);
}

QStringList AgentRef::Folders() const
{
    return texts("Folders");
}

bool AgentRef::AddFolder(const QString& folderPath) const
{
    // The answer comes back as a QVariant; one that holds no value reads as false.
    return call("AddFolder", { folderPath }).toBool();
}

bool AgentRef::RemoveFolder(const QString& folderPath) const
{
    return call("RemoveFolder", { folderPath }).toBool();
}

bool AgentRef::SubFolders() const
{
    return flag("SubFolders");
}

void AgentRef::SetSubFolders(bool value) const
{
    write("SubFolders", value);
}

bool AgentRef::FileDisabled() const
{
    return flag("FileDisabled");
}

void AgentRef::SetFileDisabled(bool value) const
{
    write("FileDisabled", value);
}

bool AgentRef::ImportDisabled() const
{
    return flag("ImportDisabled");
}

void AgentRef::SetImportDisabled(bool value) const
{
    write("ImportDisabled", value);
}

bool AgentRef::PurgeDisabled() const
{
    return flag("PurgeDisabled");
}

void AgentRef::SetPurgeDisabled(bool value) const
{
    write("PurgeDisabled", value);
}

slPurgeNotify AgentRef::PurgeNotify() const
{
    // The number is cast without a check, so a value that matches no enumerator reaches the caller
    // as it is.
    return slPurgeNotify(int32("PurgeNotify"));
}

void AgentRef::SetPurgeNotify(slPurgeNotify value) const
{
    write("PurgeNotify", enumVariant(value));
}

qint16 AgentRef::RemovePeriod() const
{
    return int16("RemovePeriod");
}

void AgentRef::SetRemovePeriod(qint16 value) const
{
    // fromValue keeps the variant a 16-bit number; a bare qint16 would be promoted to int and
    // change the kind of value sent.
    write("RemovePeriod", QVariant::fromValue(value));
}

void AgentRef::SetRemovePeriod(const QString& days) const
{
    // The text goes out unchanged, so "30" is sent as a string and not as the number 30, with no
    // range check on this side.
    write("RemovePeriod", days);
}

qint16 AgentRef::StoreCount() const
{
    return int16("StoreCount");
}

void AgentRef::SetStoreCount(qint16 value) const
{
    write("StoreCount", QVariant::fromValue(value));
}

void AgentRef::SetStoreCount(const QString& count) const
{
    write("StoreCount", count);
}

QString AgentRef::StoreUnits() const
{
    return text("StoreUnits");
}

void AgentRef::SetStoreUnits(const QString& value) const
{
    write("StoreUnits", value);
}

QString AgentRef::StoreFormat() const
{
    return text("StoreFormat");
}

void AgentRef::SetStoreFormat(const QString& value) const
{
    write("StoreFormat", value);
}

qint16 AgentRef::StoreBoundary() const
{
    return int16("StoreBoundary");
}

void AgentRef::SetStoreBoundary(qint16 value) const
{
    write("StoreBoundary", QVariant::fromValue(value));
}

qint16 AgentRef::FileAfterCount() const
{
    return int16("FileAfterCount");
}

void AgentRef::SetFileAfterCount(qint16 value) const
{
    write("FileAfterCount", QVariant::fromValue(value));
}

QString AgentRef::FileAfterUnits() const
{
    return text("FileAfterUnits");
}

void AgentRef::SetFileAfterUnits(const QString& value) const
{
    write("FileAfterUnits", value);
}

qint16 AgentRef::RunPurgeAfterCount() const
{
    return int16("RunPurgeAfterCount");
}

void AgentRef::SetRunPurgeAfterCount(qint16 value) const
{
    write("RunPurgeAfterCount", QVariant::fromValue(value));
}

QString AgentRef::RunPurgeAfterUnits() const
{
    return text("RunPurgeAfterUnits");
}

void AgentRef::SetRunPurgeAfterUnits(const QString& value) const
{
    write("RunPurgeAfterUnits", value);
}

AutomationDate AgentRef::LastFile() const
{
    return date("LastFile");
}

void AgentRef::SetLastFile(AutomationDate value) const
{
    // fromValue stores the date under its own type, so the variant carries an AutomationDate and
    // not a bare number.
    write("LastFile", QVariant::fromValue(value));
}

AutomationDate AgentRef::LastPurge() const
{
    return date("LastPurge");
}

void AgentRef::SetLastPurge(AutomationDate value) const
{
    write("LastPurge", QVariant::fromValue(value));
}

QStringList AgentRef::Imports() const
{
    return texts("Imports");
}

bool AgentRef::AddImport(const QString& folderPath, bool subFolders) const
{
    // Arguments are matched by position: the path first, then the flag.
    return call("AddImport", { folderPath, subFolders }).toBool();
}

bool AgentRef::RemoveImport(const QString& folderPath) const
{
    return call("RemoveImport", { folderPath }).toBool();
}

bool AgentRef::GetImportSubfolders(const QString& folderPath) const
{
    return call("GetImportSubfolders", { folderPath }).toBool();
}

bool AgentRef::SetImportSubfolders(const QString& folderPath, bool subFolders) const
{
    // The setting belongs to one import, so the path goes along as an argument, which a plain
    // property write has no room for. The result is the call's answer, not the flag's new value.
    return call("SetImportSubfolders", { folderPath, subFolders }).toBool();
}

AutomationDate AgentRef::ImportTime() const
{
    return date("ImportTime");
}

void AgentRef::SetImportTime(AutomationDate value) const
{
    write("ImportTime", QVariant::fromValue(value));
}

bool AgentRef::RunFile() const
{
    // The runs use callForWork and not call because they answer only when the work is done, which
    // may take long.
    return callForWork("RunFile").toBool();
}

bool AgentRef::RunPurge() const
{
    return callForWork("RunPurge").toBool();
}

bool AgentRef::RunImport() const
{
    return callForWork("RunImport").toBool();
}

qint32 AgentRef::ItemsCount() const
{
    // Read as 32 bits, unlike the 16-bit settings above, so a count such as 40000, beyond the
    // 32767 of a qint16, still fits.
    return int32("ItemsCount");
}

qint32 AgentRef::UnfiledItems() const
{
    return int32("UnfiledItems");
}

qint32 AgentRef::ItemsToPurge() const
{
    return int32("ItemsToPurge");
}

qint32 AgentRef::CountActiveManagedItems() const
{
    // A method and not a property in the engine, hence call. toInt gives 0 for an answer that is
    // no number, so 0 alone does not prove that there are no such items.
    return call("CountActiveManagedItems").toInt();
}

AutomationDate AgentRef::EarliestStore() const
{
    return date("EarliestStore");
}

AutomationDate AgentRef::MostRecentStore() const
{
    return date("MostRecentStore");
}

CollectionRef<PeriodRef> AgentRef::Periods() const
{
    // Fetches the collection object itself; its members are reached through the typed wrapper.
    return CollectionRef<PeriodRef>(object("Periods"));
}

} // namespace qv
