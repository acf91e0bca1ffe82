/*
 * Relays calls on an agent store to two objects it owns: the settings, which hold the key and the
 * error trap, and the model, which holds the owner and the stores. Where the model lets a failure
 * out, a trap here usually turns it into a log entry and a fallback result. The per-kind item
 * members are generated from one list in two layers. A served member unwraps the item from its
 * variant and calls the typed overload of the same name, which passes its family to the model.
 */
#include "engine/stores/AgentStore.h"
#include "engine/core/EngineUtils.h"

#include "engine/core/ItemKindList.h"
#include "engine/core/OutlookItemVariant.h"
#include "engine/core/ModelKey.h"
#include "engine/stores/AgentStoreOwner.h"
#include "engine/stores/Store.h"
#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationError.h"

namespace qv {

// The model gets a callback instead of a pointer because shared_from_this cannot work until a
// shared_ptr owns the object, which is not yet so during construction. It is called only when a
// store is loaded or made, so the object must be held by a shared_ptr by then. The settings are
// declared before the model, which keeps a reference to them.
AgentStore::AgentStore()
    : m_settings(ErrorTrap(QStringLiteral("Stowlet"), module))
    , m_model(m_settings, [this] { return std::static_pointer_cast<AgentStore>(shared_from_this()); })
{
}

// Members go in reverse order, so the model releases its stores while the settings are still
// alive.
AgentStore::~AgentStore() = default;

void AgentStore::setParentHandle(const ObjectHandle& period)
{
    // The handle is converted before setOwner is entered, so a failed conversion leaves the
    // previous owner in place.
    trap().run("Parent", [&] { m_model.setOwner(localOrNothing<AgentStoreOwner>(period)); });
}

qint16 AgentStore::index()
{
    // Worked out from the key on each call, so it follows setMyRoot; a failure answers 0.
    return trap().value("Index", qint16(0), [&] { return ModelKey::indexOfReference(myRoot()); });
}

void AgentStore::setMyRoot(const QString& key)
{
    // The model takes the key before it reads the store records, so the new key stays even when a
    // store fails to load.
    trap().run("MyRoot", [&] { m_model.load(key); });
}

QString AgentStore::folderName()
{
    return m_settings.folderName();
}

void AgentStore::setFolderName(const QString& name)
{
    m_settings.setFolderName(name);
}

QVariant AgentStore::Store(const QVariant& pstrStore)
{
    // The variant is converted inside the trap, so a bad argument is logged too. A text such as
    // "2024 Mail" starts with a positive number and is therefore looked up as a key, never
    // compared with folder names.
    return trap().value("Store", QVariant(),
        [&] { return toVariant(m_model.storeOrCollection(SettingVariant::toOptionalText(pstrStore))); });
}

qint64 AgentStore::itemsCount()
{
    // The guard must outlive the trapped call, since the stores are counted inside it.
    const EngineUtils::BusyFails busyFails;
    return trap().value("ItemsCount", qint64(0), [&] { return m_model.itemsCount(); });
}

// Differs from itemsCount only by letter case and width, and logs under the same name. The sum is
// made in 64 bits: 2147483647 is still returned, while 2147483648 raises an overflow and answers
// 0.
qint32 AgentStore::ItemsCount()
{
    const EngineUtils::BusyFails busyFails;
    return trap().value("ItemsCount", qint32(0), [&] { return m_model.clientItemsCount(); });
}

AutomationDate AgentStore::earliestStore()
{
    // Stores without a first date are skipped, or their zero would win: first dates of 0, 5 and 3
    // give 3. An empty date can mean no dated store or a logged failure.
    return trap().value("EarliestStore", AutomationDate {}, [&] { return m_model.earliestStore(); });
}

AutomationDate AgentStore::mostRecentStore()
{
    // No skipping is needed here, because an empty date never replaces a later one in a maximum.
    return trap().value("MostRecentStore", AutomationDate {}, [&] { return m_model.mostRecentStore(); });
}

AutomationDate AgentStore::fileWatermark()
{
    return trap().value("FileWatermark", AutomationDate {}, [&] { return m_model.fileWatermark(); });
}

std::shared_ptr<outlook::Folder> AgentStore::folder(RunMemo* memo)
{
    // The model traps this itself. The memo may be null; the sub-folders are then searched on
    // every call.
    return m_model.folder(memo);
}

QString AgentStore::agentTypeName()
{
    return m_model.agentTypeName();
}

std::shared_ptr<outlook::NameSpace> AgentStore::nameSpace()
{
    // Unlike the folder and the type name, the model's name space is not trapped inside and throws
    // without an owner, so the trap is needed here.
    return trap().value("NameSpace", std::shared_ptr<outlook::NameSpace>(), [&] { return m_model.nameSpace(); });
}

// The resets answer False whatever happened, as the period's and the history's do.
bool AgentStore::ResetSearchItems()
{
    // One trap spans the whole loop, so a failure that leaves one store also ends the reset for
    // the stores after it.
    trap().run("ResetSearchItems", [&] { m_model.resetSearchItems(); });
    return false;
}

bool AgentStore::ResetWatermark()
{
    trap().run("ResetWatermark", [&] { m_model.resetWatermark(); });
    return false;
}

void AgentStore::Delete()
{
    // The owner is dropped last, after every store has been removed and released. Operations that
    // need an owner fail from then on.
    trap().run("Delete", [&] { m_model.release(); });
}

void AgentStore::remakeMissingFolders()
{
    // Does nothing while the agent's type is unknown, so call it once the owner is set and can
    // name the agent's type.
    trap().run("MyRoot", [&] { m_model.remakeMissingFolders(); });
}

std::shared_ptr<qv::Store> AgentStore::CreateNewStore(AutomationDate date)
{
    // Files under a fresh context, so the agent's current type and store rule apply.
    return m_model.createNewStore(date);
}

FoundItems AgentStore::findItem(
    ItemFamily family, const FilingContext& filing, const ItemPtr& item, const std::optional<FileSpan>& span)
{
    // An absent list means the lookup failed or the item has no usable date; an empty list means
    // no copy was found.
    return m_model.findItem(family, filing, item, span);
}

bool AgentStore::addItem(ItemFamily family, const FilingContext& filing, const ItemPtr& item, const QString& category,
    const std::optional<FileSpan>& span)
{
    // The first argument selects add or import. A family that cannot be filed throws before the
    // model's trap starts, so that exception reaches the caller.
    return m_model.addOrImport(false, family, filing, item, category, span);
}

bool AgentStore::importItem(ItemFamily family, const FilingContext& filing, const ItemPtr& item,
    const QString& category, const std::optional<FileSpan>& span)
{
    return m_model.addOrImport(true, family, filing, item, category, span);
}

bool AgentStore::deleteItem(
    ItemFamily family, const FilingContext& filing, const ItemPtr& item, const std::optional<FileSpan>& span)
{
    // False also covers an item without a date and a date that no store holds.
    return m_model.deleteItem(family, filing, item, span);
}

QList<AgentStore::ItemPtr> AgentStore::extendedRecurences(ItemFamily family)
{
    // A failure midway is logged and the items gathered up to then are still returned.
    return m_model.extendedRecurences(family);
}

// The per-kind members, one set per row of the filed kinds' list, each the general operation of
// its family.
#define QV_AGENTSTORE_ADD(Member, Family, operation)                                                                   \
    bool AgentStore::Member(const ItemPtr& item, const QString& category)                                              \
    {                                                                                                                  \
        return m_model.operation(ItemFamily::Family, item, category, std::nullopt);                                    \
    }
// The stem MailItem gives AddMailItem and ImportMailItem. These use the model overloads without a
// filing context, so each call builds its own.
#define QV_AGENTSTORE_COPY(Stem, Family)                                                                               \
    QV_AGENTSTORE_ADD(Add##Stem, Family, addItem) QV_AGENTSTORE_ADD(Import##Stem, Family, importItem)
#define QV_AGENTSTORE_FIND(Stem, Family)                                                                               \
    AgentStore::Found AgentStore::Find##Stem(const ItemPtr& item)                                                      \
    {                                                                                                                  \
        return m_model.findItem(ItemFamily::Family, item, std::nullopt);                                               \
    }
// Only for kinds whose row asks for it; the class declares deletion for generic items and mail
// alone.
#define QV_AGENTSTORE_DELETE(Stem, Family)                                                                             \
    bool AgentStore::Delete##Stem(const ItemPtr& item)                                                                 \
    {                                                                                                                  \
        return m_model.deleteItem(ItemFamily::Family, item, std::nullopt);                                             \
    }
// Takes every column of a row, though only the stem, the family and the member selection are used
// here.
#define QV_AGENTSTORE_KIND(Stem, Family, Kind, FamilyMembers, StoreMembers, Comparison, HistoryMembers)                \
    QV_KIND_MEMBERS(FamilyMembers, QV_AGENTSTORE_COPY, QV_AGENTSTORE_FIND, QV_AGENTSTORE_DELETE, Stem, Family)

// The helper macros are replaced at this point, so they must stay defined until after it. A new
// row also needs matching declarations in the class, and its changing members belong in the
// "Changes" list there.
QV_FILED_KINDS(QV_AGENTSTORE_KIND)

#undef QV_AGENTSTORE_KIND
#undef QV_AGENTSTORE_ADD
#undef QV_AGENTSTORE_COPY
#undef QV_AGENTSTORE_FIND
#undef QV_AGENTSTORE_DELETE

// The served members take the item out of its variant under their own names, so that a value that
// holds no item is logged there, and hand found copies out as a collection.
#define QV_AGENTSTORE_SERVED_ADD(Member)                                                                               \
    bool AgentStore::Member(QVariant& pobjItem, const QString& pstrCategory)                                           \
    {                                                                                                                  \
        return trap().value(                                                                                           \
            #Member, false, [&] { return Member(OutlookItemVariant::unwrap(pobjItem), pstrCategory); });               \
    }
#define QV_AGENTSTORE_SERVED_COPY(Stem, Family)                                                                        \
    QV_AGENTSTORE_SERVED_ADD(Add##Stem) QV_AGENTSTORE_SERVED_ADD(Import##Stem)
#define QV_AGENTSTORE_SERVED_FIND(Stem, Family)                                                                        \
    ObjectHandle AgentStore::Find##Stem(QVariant& pobjItem)                                                            \
    {                                                                                                                  \
        return trap().value("Find" #Stem, ObjectHandle(),                                                              \
            [&] { return foundItemsCollection(Find##Stem(OutlookItemVariant::unwrap(pobjItem))); });                   \
    }
#define QV_AGENTSTORE_SERVED_DELETE(Stem, Family)                                                                      \
    bool AgentStore::Delete##Stem(QVariant& pobjItem)                                                                  \
    {                                                                                                                  \
        return trap().value(                                                                                           \
            "Delete" #Stem, false, [&] { return Delete##Stem(OutlookItemVariant::unwrap(pobjItem)); });                \
    }
#define QV_AGENTSTORE_SERVED_KIND(Stem, Family, Kind, FamilyMembers, StoreMembers, Comparison, HistoryMembers)         \
    QV_KIND_MEMBERS(FamilyMembers, QV_AGENTSTORE_SERVED_COPY, QV_AGENTSTORE_SERVED_FIND, QV_AGENTSTORE_SERVED_DELETE,  \
        Stem, Family)

QV_FILED_KINDS(QV_AGENTSTORE_SERVED_KIND)

#undef QV_AGENTSTORE_SERVED_KIND
#undef QV_AGENTSTORE_SERVED_ADD
#undef QV_AGENTSTORE_SERVED_COPY
#undef QV_AGENTSTORE_SERVED_FIND
#undef QV_AGENTSTORE_SERVED_DELETE

ObjectHandle AgentStore::GetExtendedAppointmentRecurences()
{
    // Gathering has its own trap in the model, so a failure there still yields a collection,
    // perhaps a partial one. Nothing is answered only when a failure reaches this outer trap.
    return trap().value("GetExtendedAppointmentRecurences", ObjectHandle(),
        [&] { return foundItemsCollection(extendedRecurences(ItemFamily::Appointment)); });
}

ObjectHandle AgentStore::GetExtendedTaskRecurences()
{
    return trap().value("GetExtendedTaskRecurences", ObjectHandle(),
        [&] { return foundItemsCollection(extendedRecurences(ItemFamily::Task)); });
}

} // namespace qv
