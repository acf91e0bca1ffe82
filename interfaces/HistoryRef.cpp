/*
 * Forwards each member to the engine's archive root by name and converts the answer to a C++ type.
 * Plain properties go through the inherited typed readers and write, while members with arguments
 * or a success answer go through call. Objects come back as handles wrapped in the matching
 * reference class. Nothing is cached here, so every read asks the engine again, and two reads in a
 * row may differ. The quoted names are looked up at run time, so a misspelt one still compiles.
 */
#include "interfaces/HistoryRef.h"

#include "interfaces/AgentRef.h"
#include "interfaces/PeriodRef.h"
#include "interfaces/StowletRef.h"

namespace qv {

StowletRef HistoryRef::Parent() const
{
    return StowletRef(object("Parent"));
}

QString HistoryRef::MyRoot() const
{
    return text("MyRoot");
}

QString HistoryRef::Name() const
{
    return text("Name");
}

void HistoryRef::SetName(const QString& name) const
{
    write("Name", name);
}

CollectionRef<AgentRef> HistoryRef::Agents() const
{
    return CollectionRef<AgentRef>(object("Agents"));
}

CollectionRef<PeriodRef> HistoryRef::Periods() const
{
    return CollectionRef<PeriodRef>(object("Periods"));
}

AgentRef HistoryRef::Agent(qint16 index) const
{
    // fromValue keeps the index a 16-bit number in the variant; passed bare, it would be promoted
    // to int and arrive as another type.
    return AgentRef(toHandle(call("Agent", { QVariant::fromValue(index) })));
}

AgentRef HistoryRef::Agent(const QString& nameOrKey) const
{
    // The engine answers an empty name with the collection itself, which is no agent.
    if (nameOrKey.isEmpty())
        return AgentRef();
    return AgentRef(toHandle(call("Agent", { nameOrKey })));
}

PeriodRef HistoryRef::Period(qint16 index) const
{
    return PeriodRef(toHandle(call("Period", { QVariant::fromValue(index) })));
}

PeriodRef HistoryRef::Period(const QString& folderNameOrKey) const
{
    // An empty text goes to the engine as it is; only Agent answers that case itself.
    return PeriodRef(toHandle(call("Period", { folderNameOrKey })));
}

AgentRef HistoryRef::CreateAgent(const QString& templateName) const
{
    // The empty default is sent on unchanged; choosing the "Default" template is left to the
    // engine.
    return AgentRef(toHandle(call("CreateAgent", { templateName })));
}

void HistoryRef::DeleteAgent(const QString& nameOrKey) const
{
    // Because the remaining agents are renumbered, a number kept from before may now find another
    // agent: after deleting 2 of 3, the former 3 is found under 2.
    call("DeleteAgent", { nameOrKey });
}

QString HistoryRef::AgentTypeName(const QString& agentName) const
{
    return call("AgentTypeName", { agentName }).toString();
}

void HistoryRef::ClearConfig() const
{
    call("ClearConfig");
}

bool HistoryRef::AttachPeriod(const QString& fileName) const
{
    // toBool takes any nonzero number as true, so an answer of -1 counts as success just like 1.
    return call("AttachPeriod", { fileName }).toBool();
}

bool HistoryRef::IsPeriodFile(const QString& fileName) const
{
    return call("IsPeriodFile", { fileName }).toBool();
}

AutomationDate HistoryRef::FileWatermark(const QString& agentName) const
{
    // An answer that holds no date and cannot be converted to one gives a default-constructed
    // AutomationDate, not an error.
    return call("FileWatermark", { agentName }).value<AutomationDate>();
}

AutomationDate HistoryRef::EarliestStore(const QString& agentName) const
{
    return call("EarliestStore", { agentName }).value<AutomationDate>();
}

AutomationDate HistoryRef::MostRecentStore(const QString& agentName) const
{
    return call("MostRecentStore", { agentName }).value<AutomationDate>();
}

qint64 HistoryRef::ItemsCount(const QString& agentName) const
{
    // toLongLong gives 0 for an answer that is no number, so 0 does not prove that the periods are
    // empty.
    return call("ItemsCount", { agentName }).toLongLong();
}

AutomationDate HistoryRef::FirstEntry() const
{
    return date("FirstEntry");
}

AutomationDate HistoryRef::LastEntry() const
{
    return date("LastEntry");
}

qint64 HistoryRef::FileSize() const
{
    return int64("FileSize");
}

QString HistoryRef::StorePath() const
{
    return text("StorePath");
}

void HistoryRef::SetStorePath(const QString& path) const
{
    write("StorePath", path);
}

QString HistoryRef::StoreFormat() const
{
    return text("StoreFormat");
}

void HistoryRef::SetStoreFormat(const QString& format) const
{
    write("StoreFormat", format);
}

QString HistoryRef::PeriodUnits() const
{
    return text("PeriodUnits");
}

void HistoryRef::SetPeriodUnits(const QString& units) const
{
    write("PeriodUnits", units);
}

qint16 HistoryRef::PeriodCount() const
{
    return int16("PeriodCount");
}

void HistoryRef::SetPeriodCount(qint16 count) const
{
    write("PeriodCount", QVariant::fromValue(count));
}

AutomationDate HistoryRef::PeriodReferenceDate() const
{
    return date("PeriodReferenceDate");
}

void HistoryRef::SetPeriodReferenceDate(AutomationDate date) const
{
    // The parameter hides the inherited date() reader inside this body; the same holds in the
    // other methods whose parameter is called date.
    write("PeriodReferenceDate", QVariant::fromValue(date));
}

QString HistoryRef::PeriodFormat() const
{
    return text("PeriodFormat");
}

bool HistoryRef::SetPeriodFormat(const QString& format) const
{
    // Uses call rather than write because the engine can refuse the new template, and a property
    // write would give the caller no answer to check.
    return call("SetPeriodFormat", { format }).toBool();
}

bool HistoryRef::CheckReferenceDate(AutomationDate date) const
{
    return call("CheckReferenceDate", { QVariant::fromValue(date) }).toBool();
}

AutomationDate HistoryRef::PeriodStart(AutomationDate date) const
{
    return call("PeriodStart", { QVariant::fromValue(date) }).value<AutomationDate>();
}

AutomationDate HistoryRef::PeriodEnd(AutomationDate date) const
{
    return call("PeriodEnd", { QVariant::fromValue(date) }).value<AutomationDate>();
}

QString HistoryRef::BackupPath() const
{
    return text("BackupPath");
}

void HistoryRef::SetBackupPath(const QString& path) const
{
    write("BackupPath", path);
}

qint32 HistoryRef::BackupEveryCount() const
{
    return int32("BackupEveryCount");
}

void HistoryRef::SetBackupEveryCount(qint32 count) const
{
    write("BackupEveryCount", QVariant::fromValue(count));
}

QString HistoryRef::BackupEveryUnits() const
{
    return text("BackupEveryUnits");
}

void HistoryRef::SetBackupEveryUnits(const QString& units) const
{
    write("BackupEveryUnits", units);
}

qint32 HistoryRef::BackupSeconds() const
{
    return int32("BackupSeconds");
}

AutomationDate HistoryRef::NextBackup() const
{
    return date("NextBackup");
}

void HistoryRef::SetNextBackup(AutomationDate when) const
{
    write("NextBackup", QVariant::fromValue(when));
}

AutomationDate HistoryRef::BackupRecorded() const
{
    return date("BackupRecorded");
}

void HistoryRef::SetBackupRecorded(AutomationDate when) const
{
    // This write also moves NextBackup, so a caller that wants its own next time must set it
    // afterwards. With BackupSeconds at 86400, recording Monday noon puts NextBackup at Tuesday
    // noon.
    write("BackupRecorded", QVariant::fromValue(when));
}

bool HistoryRef::BackupLocationAvailable() const
{
    // The engine answers True as -1.
    return int32("BackupLocationAvailable") != 0;
}

osBackupPolicy HistoryRef::BackupPolicy() const
{
    // The cast checks no range: a number without a named policy comes through as it is, so code
    // that switches on the result needs a branch for it.
    return osBackupPolicy(int32("BackupPolicy"));
}

void HistoryRef::SetBackupPolicy(osBackupPolicy policy) const
{
    write("BackupPolicy", enumVariant(policy));
}

bool HistoryRef::BackupUnattended() const
{
    return flag("BackupUnattended");
}

void HistoryRef::SetBackupUnattended(bool value) const
{
    write("BackupUnattended", value);
}

bool HistoryRef::BackupDue() const
{
    // The answer depends on the clock and holds only for the moment of the call, so ask again
    // rather than keep it.
    return call("BackupDue").toBool();
}

} // namespace qv
