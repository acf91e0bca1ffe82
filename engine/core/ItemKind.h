#pragma once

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

// How the items of one type are purged: the handler's name (for the log), the date property their
// age is read from (empty for tasks, selected as completed), their own test, the archive family
// their copies are looked up in, how a copy is compared, the item type text of their batch (empty:
// the type name, each generic message type being its own batch), and whether each item looked at
// counts as progress.
struct PurgeKind
{
    enum class Comparison { Mail, Note, Appointment, Task, Generic };

    const char* handler;
    const char* dateField;
    PurgeTest test;
    ItemFamily family;
    Comparison comparison;
    const char* batchText;
    bool countsProgress;
};

// One item type of the mail client as every level of the archive treats it: the family that files
// and imports it (none for a type that is never filed), the rule that dates it, the kind of folder
// that holds it, whether its purge batches it as a generic message (report, meeting and task
// request types, each its own batch), whether its archived copy is found as the same object
// rather than by the identity stamp (task requests), and how it is purged (none for a type the
// purge does not know). Every level reads this one table.
struct ItemKind
{
    const char* typeName;
    std::optional<ItemFamily> filingFamily;
    DateRule dateRule;
    qint16 folderType;
    bool genMessage;
    bool foundAsObject;
    std::optional<PurgeKind> purge;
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
