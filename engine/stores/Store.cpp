#include "engine/stores/Store.h"

#include "engine/core/ItemKind.h"

namespace qv {

namespace {
    // The row of a type the kinds table holds.
    const ItemKind& kindNamed(const char* typeName)
    {
        const ItemKind* kind = ItemKinds::of(QLatin1String(typeName));
        Q_ASSERT(kind);
        return *kind;
    }
} // namespace

Store::Store() = default;

Store::~Store() = default;

#define QV_STORE_FIND(Type)                                                                                            \
    Store::Found Store::Find##Type(const std::shared_ptr<outlook::Item>& item)                                         \
    {                                                                                                                  \
        return m_model.findByIdentity(item, QStringLiteral(#Type));                                                    \
    }

QV_STORE_FIND(PostItem)
QV_STORE_FIND(AppointmentItem)
QV_STORE_FIND(ContactItem)
QV_STORE_FIND(DistListItem)
QV_STORE_FIND(NoteItem)
QV_STORE_FIND(TaskItem)
QV_STORE_FIND(JournalItem)
QV_STORE_FIND(ReportItem)
QV_STORE_FIND(DocumentItem)
QV_STORE_FIND(MeetingItem)

#undef QV_STORE_FIND

// The named members copy an item of their own kind (the "Object" ones: of the task requests' kind,
// whose members take an item of any type); the kind's row is looked up once.
#define QV_STORE_COPY(Member, operation, typeName)                                                                     \
    bool Store::Member(const std::shared_ptr<outlook::Item>& item, const QString& category)                            \
    {                                                                                                                  \
        static const ItemKind& kind = kindNamed(typeName);                                                             \
        return m_model.operation(kind, item, category);                                                                \
    }
#define QV_STORE_ADD_IMPORT(What, typeName)                                                                            \
    QV_STORE_COPY(Add##What, add, typeName)                                                                            \
    QV_STORE_COPY(Import##What, importItem, typeName)

QV_STORE_ADD_IMPORT(Object, "TaskRequestItem")
QV_STORE_ADD_IMPORT(MailItem, "MailItem")
QV_STORE_ADD_IMPORT(MeetingItem, "MeetingItem")
QV_STORE_ADD_IMPORT(ReportItem, "ReportItem")
QV_STORE_ADD_IMPORT(ContactItem, "ContactItem")
QV_STORE_ADD_IMPORT(DistListItem, "DistListItem")
QV_STORE_ADD_IMPORT(PostItem, "PostItem")
QV_STORE_ADD_IMPORT(AppointmentItem, "AppointmentItem")
QV_STORE_ADD_IMPORT(TaskItem, "TaskItem")
QV_STORE_ADD_IMPORT(NoteItem, "NoteItem")
QV_STORE_ADD_IMPORT(JournalItem, "JournalItem")
QV_STORE_ADD_IMPORT(DocumentItem, "DocumentItem")

#undef QV_STORE_ADD_IMPORT
#undef QV_STORE_COPY

QList<std::shared_ptr<outlook::Item>> Store::GetExtendedAppointmentRecurences()
{
    return m_model.extendedRecurences("GetExtendedAppointmentRecurences", QStringLiteral("AppointmentItem"));
}

QList<std::shared_ptr<outlook::Item>> Store::GetExtendedTaskRecurences()
{
    return m_model.extendedRecurences("GetExtendedTaskRecurences", QStringLiteral("TaskItem"));
}

} // namespace qv
