#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <optional>

namespace qv {

// The handler families of the archive: each item type that is filed belongs to one, and each
// family has its own find, add, import, delete and comparison. GenMessage has a find and a
// comparison only.
enum class ItemFamily { Generic, Mail, GenMessage, Appointment, Task, Contact, DistList, Note };

// Which of an item's times give its filing span (FileDate).
enum class DateRule {
    // No rule: the item cannot be dated.
    None,
    // ReceivedTime, first and last.
    Received,
    // CreationTime, first and last.
    Created,
    // CreationTime to LastModificationTime.
    CreatedToModified,
    // The task's own dates or its series.
    TaskSpan,
    // The appointment's own times or its series.
    AppointmentSpan,
};

// The type-specific test of a purge candidate besides its age.
enum class PurgeTest {
    None,
    // Mail flagged for follow-up and not completed stays.
    FollowUp,
    // Appointments: the whole span (a series with an end) before the cutoff.
    Span,
    // Tasks: completed, with the whole span before the cutoff.
    CompletedSpan,
    // Remote items: never archived (the filing passes them over), so never purged.
    NeverArchived,
};

// How an item is compared with one archived copy of it (ItemComparison::compare): a filing family
// and a purged type each name theirs.
enum class CopyComparison {
    // Nothing is compared: every copy is equivalent.
    None,
    // The modification stamp where the item carries user properties, else the content.
    Generic,
    // Categories and content (CopyContent), the flag and read state aside.
    Mail,
    // The content, else the modification stamp: either item of any type.
    Appointment,
    Task,
    // The content, else the modification stamp: both items of the kind's own type.
    Contact,
    DistList,
    // The content, else the modification stamp, the copy's among its item properties.
    Note,
};

// How the items of one type are purged: the handler's name (for the log), the date property their
// age is read from (empty for tasks, selected as completed), their own test, the archive family
// their copies are looked up in, how a copy is compared, the item type text of their batch (empty:
// the type name, each generic message type being its own batch), and whether each item looked at
// counts as progress.
struct PurgeKind
{
    const char* handler;
    const char* dateField;
    PurgeTest test;
    ItemFamily family;
    // Generic: an item without user properties matches its copy by content instead.
    CopyComparison comparison;
    const char* batchText;
    bool countsProgress;
};

// The optional steps of one copy of an item into a store's folder, when the store files the item
// (add) or imports it. The copy runs them in its own fixed order (see ArchiveCopy).
enum class CopyStep : quint16 {
    // An "Ink" mail is not filed.
    SkipInk = 0x1,
    // The copy records the import under way, and an item whose copy for it the folder holds
    // already is not copied again.
    MarkImport = 0x2,
    // The source is given its identity (saved once the copy is in the folder).
    StampIdentity = 0x4,
    // The mail's flag is cleared on the source while it is copied, and written back.
    HoldFlag = 0x8,
    // A completed recurring task's copy loses its recurrence.
    ClearCompletedRecurrence = 0x10,
    // The copy takes the source's modification stamp.
    StampCopy = 0x20,
    // The appointment's copy has no reminder.
    ReminderOff = 0x40,
    // What the move leaves behind under the copy's former identifiers is removed.
    NoteLeftover = 0x80,
    // The category is put on after the move rather than before it.
    CategoryAfterMove = 0x100,
    // The destination is the store's folder of a second lookup.
    FolderAgain = 0x200,
    // The copy is saved after the move.
    SaveCopy = 0x400,
    // The mail's copy joins a present search list.
    ListMail = 0x800,
    // The store is marked as having had items added.
    Touch = 0x1000,
};
Q_DECLARE_FLAGS(CopySteps, CopyStep)
Q_DECLARE_OPERATORS_FOR_FLAGS(CopySteps)

// Where an item keeps the marks that tie it to its archived copies (identity, the identity's
// source, modification stamp, import mark): among its user properties, or among its own properties.
enum class MarksHome { UserProperties, ItemProperties };

// One item type of the mail client as every level of the archive treats it: the family that files
// and imports it (none for a type that is never filed), the rule that dates it, the kind of folder
// that holds it, whether its purge batches it as a generic message (report, meeting and task
// request types, each its own batch), whether its archived copy is found as the same object
// rather than by the identity stamp (task requests: their store members are the "Object" ones,
// which take an item of any type), how it is purged (none for a type the purge does not know),
// the steps of its copy when a store files it and when a store imports it (a source given its
// identity on filing is a stamped kind), and where it keeps its marks. Every level reads this one
// table.
struct ItemKind
{
    const char* typeName;
    std::optional<ItemFamily> filingFamily;
    DateRule dateRule;
    qint16 folderType;
    bool genMessage;
    bool foundAsObject;
    std::optional<PurgeKind> purge;
    CopySteps addSteps {};
    CopySteps importSteps {};
    MarksHome marksHome = MarksHome::UserProperties;

    // Whether filing gives the source an identity, and so its archived copy carries the identity
    // and the modification stamp (its folder defines both fields).
    bool stampsIdentity() const { return addSteps.testFlag(CopyStep::StampIdentity); }
};

class ItemKinds
{
public:
    // The kind of the type name (letter case counts); nullptr for a type the engine does not know.
    static const ItemKind* of(const QString& typeName);
    // The kind whose purge batches carry the item type text; nullptr when there is none.
    static const ItemKind* ofPurgeBatch(const QString& itemType);
    static const QList<ItemKind>& all();
};

} // namespace qv
