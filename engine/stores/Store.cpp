#include "engine/stores/Store.h"

#include "engine/core/ItemKind.h"
#include "engine/core/ItemKindList.h"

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

// The members made from a kind's row, one set per row of the filed kinds' list: the finds by
// identity of the kind's type, and the adds and imports that copy an item of the kind (the
// "Object" ones: of the task requests' kind, whose members take an item of any type); the kind's
// row is looked up once.
#define QV_STORE_FIND(Stem, Kind)                                                                                      \
    Store::Found Store::Find##Stem(const std::shared_ptr<outlook::Item>& item)                                         \
    {                                                                                                                  \
        return m_model.findByIdentity(item, QStringLiteral(#Kind));                                                    \
    }
#define QV_STORE_ADD(Member, operation, Kind)                                                                          \
    bool Store::Member(const std::shared_ptr<outlook::Item>& item, const QString& category)                            \
    {                                                                                                                  \
        static const ItemKind& kind = kindNamed(#Kind);                                                                \
        return m_model.operation(kind, item, category, m_model.filingContext());                                       \
    }
#define QV_STORE_COPY(Stem, Kind) QV_STORE_ADD(Add##Stem, add, Kind) QV_STORE_ADD(Import##Stem, importItem, Kind)
#define QV_STORE_KIND(Stem, Family, Kind, FamilyMembers, StoreMembers, Comparison, HistoryMembers)                     \
    QV_KIND_MEMBERS(StoreMembers, QV_STORE_COPY, QV_STORE_FIND, , Stem, Kind)

QV_FILED_KINDS(QV_STORE_KIND)

#undef QV_STORE_KIND
#undef QV_STORE_FIND
#undef QV_STORE_ADD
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
