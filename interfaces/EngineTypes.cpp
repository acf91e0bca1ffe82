/*
 * Converts the engine's record structs to and from QVariant. Each toVariant() hands its type name
 * and fields to makeRecord(); the matching fromVariant() checks that name through readRecord() and
 * then picks the fields with fieldAs(). The names are written out in both halves and must stay
 * identical. The caller's struct is assigned only after the check, so a refused value leaves it
 * unchanged.
 */
#include "interfaces/EngineTypes.h"

#include "platform/runtime/Record.h"

namespace qv {

namespace {

// Reads a record of the given type; the fields are taken by name, so their order on the wire
// is the declaration order the writer used.
bool readRecord(const QVariant& value, const char* typeName, Record& out)
{
    // The type must match exactly: an empty variant, or one that is merely convertible, is refused
    // here.
    if (value.metaType() != QMetaType::fromType<Record>())
        return false;
    out = value.value<Record>();
    // The record is already copied into out when the name turns out wrong, so callers read into a
    // local and drop it on false.
    return out.typeName() == QLatin1String(typeName);
}

// Fields are set in list order, so each list below has to follow its struct's declaration order.
Record makeRecord(const char* typeName, std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    Record record(QString::fromLatin1(typeName));
    for (const auto& [name, value] : fields)
        record.setField(QString::fromLatin1(name), value);
    return record;
}

// A value that cannot be converted to T comes back as a default T without an error: the text "abc"
// read as qint32 gives 0.
template<typename T> T fieldAs(const Record& record, const char* name)
{
    return record.field(QString::fromLatin1(name)).value<T>();
}

} // namespace

QVariant PurgeNotifyDetails::toVariant() const
{
    // fromValue() keeps AgentIndex a 16-bit value; passed straight to a QVariant constructor it
    // would widen to int.
    return QVariant::fromValue(makeRecord("PurgeNotifyDetails", { { "ItemCount", QVariant::fromValue(ItemCount) },
                                                                  { "ItemType", ItemType },
                                                                  { "Folder", Folder },
                                                                  { "AgentName", AgentName },
                                                                  { "AgentIndex", QVariant::fromValue(AgentIndex) } }));
}

bool PurgeNotifyDetails::fromVariant(const QVariant& value, PurgeNotifyDetails& out)
{
    Record r;
    if (!readRecord(value, "PurgeNotifyDetails", r))
        return false;
    // The braces fill members by position, so a swap among the three neighbouring strings would
    // compile and go unnoticed.
    out = { fieldAs<qint32>(r, "ItemCount"), fieldAs<QString>(r, "ItemType"), fieldAs<QString>(r, "Folder"),
            fieldAs<QString>(r, "AgentName"), fieldAs<qint16>(r, "AgentIndex") };
    return true;
}

QVariant SearchItem::toVariant() const
{
    // The date is wrapped as its own type, so fieldAs() gets it back without a conversion.
    return QVariant::fromValue(makeRecord("SearchItem", { { "ReceivedTime", QVariant::fromValue(ReceivedTime) },
                                                          { "Subject", Subject },
                                                          { "EntryID", EntryID } }));
}

bool SearchItem::fromVariant(const QVariant& value, SearchItem& out)
{
    Record r;
    if (!readRecord(value, "SearchItem", r))
        return false;
    out = { fieldAs<AutomationDate>(r, "ReceivedTime"), fieldAs<QString>(r, "Subject"), fieldAs<QString>(r, "EntryID") };
    return true;
}

QVariant ImportEntry::toVariant() const
{
    return QVariant::fromValue(makeRecord("ImportEntry", { { "Index", QVariant::fromValue(Index) },
                                                           { "FolderPath", FolderPath },
                                                           { "SubFolders", SubFolders } }));
}

bool ImportEntry::fromVariant(const QVariant& value, ImportEntry& out)
{
    Record r;
    if (!readRecord(value, "ImportEntry", r))
        return false;
    out = { fieldAs<qint16>(r, "Index"), fieldAs<QString>(r, "FolderPath"), fieldAs<bool>(r, "SubFolders") };
    return true;
}

QVariant ItemTypeCount::toVariant() const
{
    return QVariant::fromValue(makeRecord("ItemTypeCount", { { "Count", QVariant::fromValue(Count) }, { "TypeName", TypeName } }));
}

bool ItemTypeCount::fromVariant(const QVariant& value, ItemTypeCount& out)
{
    Record r;
    if (!readRecord(value, "ItemTypeCount", r))
        return false;
    out = { fieldAs<qint32>(r, "Count"), fieldAs<QString>(r, "TypeName") };
    return true;
}

QVariant RowDetails::toVariant() const
{
    return QVariant::fromValue(
        makeRecord("RowDetails", { { "Index", QVariant::fromValue(Index) }, { "Name", Name }, { "Value", Value } }));
}

bool RowDetails::fromVariant(const QVariant& value, RowDetails& out)
{
    Record r;
    if (!readRecord(value, "RowDetails", r))
        return false;
    out = { fieldAs<qint16>(r, "Index"), fieldAs<QString>(r, "Name"), fieldAs<QString>(r, "Value") };
    return true;
}

QVariant Counter::toVariant() const
{
    return QVariant::fromValue(makeRecord("Counter", { { "Name", Name }, { "Value", QVariant::fromValue(Value) } }));
}

bool Counter::fromVariant(const QVariant& value, Counter& out)
{
    Record r;
    // The name check tells apart records of similar shape: an ItemTypeCount also holds a number
    // and a text, but is refused here.
    if (!readRecord(value, "Counter", r))
        return false;
    // The text comes first here, whereas ItemTypeCount starts with its number.
    out = { fieldAs<QString>(r, "Name"), fieldAs<qint32>(r, "Value") };
    return true;
}

QVariant BackupEntry::toVariant() const
{
    return QVariant::fromValue(
        makeRecord("BackupEntry", { { "SourceFile", SourceFile }, { "DestinationFolder", DestinationFolder } }));
}

bool BackupEntry::fromVariant(const QVariant& value, BackupEntry& out)
{
    Record r;
    if (!readRecord(value, "BackupEntry", r))
        return false;
    // Both fields are strings, so only their order here keeps the source from becoming the
    // destination.
    out = { fieldAs<QString>(r, "SourceFile"), fieldAs<QString>(r, "DestinationFolder") };
    return true;
}

} // namespace qv
