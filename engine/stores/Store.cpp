#include "engine/stores/Store.h"

#include "engine/core/ItemKind.h"
#include "engine/core/ItemKindList.h"
#include "engine/core/OutlookItemVariant.h"
#include "engine/stores/StoreOwner.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/ObjectHandle.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), StoreSettings::module);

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

void Store::setParentHandle(const ObjectHandle& agentStore)
{
    s_trap.run("Parent", [&] { setParent(localOrNothing<StoreOwner>(agentStore)); });
}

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

// The served members take the item out of its variant under their own names, so that a value that
// holds no item is logged there, and hand found copies out as a collection.
#define QV_STORE_SERVED_COPY(Member)                                                                                   \
    bool Store::Member(QVariant& pobjItem, const QString& pstrCategory)                                                \
    {                                                                                                                  \
        return s_trap.value(                                                                                           \
            #Member, false, [&] { return Member(OutlookItemVariant::unwrap(pobjItem), pstrCategory); });               \
    }
#define QV_STORE_SERVED_FIND(Member)                                                                                   \
    ObjectHandle Store::Member(QVariant& pobjItem)                                                                     \
    {                                                                                                                  \
        return s_trap.value(#Member, ObjectHandle(),                                                                   \
            [&] { return foundItemsCollection(Member(OutlookItemVariant::unwrap(pobjItem))); });                       \
    }
#define QV_STORE_SERVED_TAKE(Member)                                                                                   \
    bool Store::Member(QVariant& pobjItem)                                                                             \
    {                                                                                                                  \
        return s_trap.value(#Member, false, [&] { return Member(OutlookItemVariant::unwrap(pobjItem)); });             \
    }

#define QV_STORE_SERVED_ROW_COPY(Stem, Kind) QV_STORE_SERVED_COPY(Add##Stem) QV_STORE_SERVED_COPY(Import##Stem)
#define QV_STORE_SERVED_ROW_FIND(Stem, Kind) QV_STORE_SERVED_FIND(Find##Stem)
#define QV_STORE_SERVED_KIND(Stem, Family, Kind, FamilyMembers, StoreMembers, Comparison, HistoryMembers)              \
    QV_KIND_MEMBERS(StoreMembers, QV_STORE_SERVED_ROW_COPY, QV_STORE_SERVED_ROW_FIND, , Stem, Kind)

QV_FILED_KINDS(QV_STORE_SERVED_KIND)

// The members that no row's store column makes: the generic item's, the finds of mail and of an
// item of any type, the search list's and the deletes.
QV_STORE_SERVED_COPY(AddGenericItem)
QV_STORE_SERVED_COPY(ImportGenericItem)
QV_STORE_SERVED_FIND(FindGenericItem)
QV_STORE_SERVED_FIND(FindObject)
QV_STORE_SERVED_FIND(FindMailItem)
QV_STORE_SERVED_TAKE(RemoveItemFromSearchList)
QV_STORE_SERVED_TAKE(AddItemToSearchList)
QV_STORE_SERVED_TAKE(DeleteGenericItem)
QV_STORE_SERVED_TAKE(DeleteMailItem)

#undef QV_STORE_SERVED_KIND
#undef QV_STORE_SERVED_ROW_COPY
#undef QV_STORE_SERVED_ROW_FIND
#undef QV_STORE_SERVED_COPY
#undef QV_STORE_SERVED_FIND
#undef QV_STORE_SERVED_TAKE

ObjectHandle Store::GetExtendedAppointmentRecurences()
{
    return s_trap.value("GetExtendedAppointmentRecurences", ObjectHandle(),
        [&] { return foundItemsCollection(extendedRecurences(ItemFamily::Appointment)); });
}

ObjectHandle Store::GetExtendedTaskRecurences()
{
    return s_trap.value("GetExtendedTaskRecurences", ObjectHandle(),
        [&] { return foundItemsCollection(extendedRecurences(ItemFamily::Task)); });
}

} // namespace qv
