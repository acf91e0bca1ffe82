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

// One item type of the mail client as every level of the archive treats it: the family that files
// and imports it (none for a type that is never filed), the rule that dates it, the kind of folder
// that holds it, whether its purge batches it as a generic message (report, meeting and task
// request types, each its own batch), and whether its archived copy is found as the same object
// rather than by the identity stamp (task requests). Every level reads this one table.
struct ItemKind
{
    const char* typeName;
    std::optional<ItemFamily> filingFamily;
    DateRule dateRule;
    qint16 folderType;
    bool genMessage;
    bool foundAsObject;
};

class ItemKinds
{
public:
    // The kind of the type name (letter case counts); nullptr for a type the engine does not know.
    static const ItemKind* of(const QString& typeName);
    static const QList<ItemKind>& all();
};

} // namespace qv
