#pragma once

#include "engine/core/ModelCollection.h"
#include "engine/stores/PeriodAgentStore.h"
#include "engine/stores/AgentStoreModel.h"
#include "engine/stores/AgentStoreSettings.h"
#include "engine/stores/StoreOwner.h"
#include "platform/automation/AutomationObject.h"

#include <QVariant>

namespace qv {

// One agent's share of one period store: a folder named after the agent below the period store's
// top folder, and the dated stores below it. The object keeps its key (the period's key,
// ".AgentStores." and its number), its owner and its stores, keyed by the decimal text of their
// numbers in load order; its one setting, FolderName, lives in the configuration tree.
//
// Every member traps its own failures (component "Stowlet", module "AgentStore", the member's name)
// and then returns the empty value of its result. The members relay to the agent store's behaviour
// (AgentStoreModel) and its configuration (AgentStoreSettings).
class AgentStore : public AutomationObject, public PeriodAgentStore, public StoreOwner
{
    Q_OBJECT
    // The members that change what the object serves (MemberDispatcher::changes); every other
    // member only reads, and a busy store file fails its answer for its caller.
    Q_CLASSINFO("Changes", "ResetSearchItems ResetWatermark Delete AddGenericItem ImportGenericItem DeleteGenericItem AddMailItem ImportMailItem DeleteMailItem AddAppointmentItem ImportAppointmentItem AddTaskItem ImportTaskItem AddContactItem ImportContactItem AddDistListItem ImportDistListItem AddNoteItem ImportNoteItem")
    Q_PROPERTY(qint16 Index READ index)
    Q_PROPERTY(QString MyRoot READ myRoot WRITE setMyRoot)
    Q_PROPERTY(qv::ObjectHandle Stores READ storesHandle)
    Q_PROPERTY(qv::AutomationDate EarliestStore READ earliestStore)
    Q_PROPERTY(qv::AutomationDate MostRecentStore READ mostRecentStore)
    Q_PROPERTY(QString FolderName READ folderName WRITE setFolderName)
    Q_PROPERTY(qv::ObjectHandle Parent READ parentHandle WRITE setParentHandle)
    Q_PROPERTY(qv::AutomationDate FileWatermark READ fileWatermark)
public:
    static inline const QString module = QStringLiteral("AgentStore");

    AgentStore();
    ~AgentStore() override;

    // PeriodAgentStore
    void setParent(const std::weak_ptr<AgentStoreOwner>& period) override { m_model.setOwner(period); }
    // Keeps the key, makes the entry and its "Stores" list when missing and loads one store per
    // child of the list, in stored order. A failure ends the load; the stores loaded stay.
    void setMyRoot(const QString& key) override;
    QString folderName() override;
    void setFolderName(const QString& name) override;
    qint16 index() override;
    // The item operations below by family; a family without the operation is an invalid call.
    FoundItems findItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>& span = std::nullopt) override;
    bool addItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const QString& category, const std::optional<FileSpan>& span = std::nullopt) override;
    bool importItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const QString& category, const std::optional<FileSpan>& span = std::nullopt) override;
    bool deleteItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>& span = std::nullopt) override;
    QList<std::shared_ptr<outlook::Item>> extendedRecurences(ItemFamily family) override;
    bool takeOverStore(const FilingContext& filing, const QString& storeFolder) override
    {
        return m_model.takeOverStore(storeFolder, filing);
    }
    // The context of an operation that starts here: the agent the agent store is named after.
    FilingContext filingContext() { return m_model.filingContext(); }
    void deleteAgentStore() override { Delete(); }
    void remakeMissingFolders() override;
    ObjectHandle automationHandle() override { return handle(); }

    QString myRoot() const override { return m_settings.key(); }
    std::shared_ptr<AgentStoreOwner> owner() const { return m_model.owner(); }
    const std::shared_ptr<ModelCollection>& stores() const { return m_model.stores(); }
    QList<std::shared_ptr<qv::Store>> storeList() const { return m_model.storeList(); }

    // Empty: the collection; a text whose leading number is above 0: the store under exactly that
    // key (a missing key is logged); any other text: the first store whose FolderName is the text
    // (letter case counts). Nothing when none.
    Q_INVOKABLE QVariant Store(const QVariant& pstrStore = QVariant());
    std::shared_ptr<qv::Store> findStore(const QString& text) { return m_model.findStore(text); }
    // The items of the stores; ItemsCount logs a count past the 32-bit range as an overflow and
    // answers 0, itemsCount gives it whole.
    Q_INVOKABLE qint32 ItemsCount();
    qint64 itemsCount() override;
    // The earliest FirstEntry of the stores that have one (0 when none has); the latest LastEntry;
    // the latest watermark.
    AutomationDate earliestStore();
    AutomationDate mostRecentStore();
    AutomationDate fileWatermark();
    // StoreOwner
    // The sub-folder of the period store's top folder named FolderName (exact letter case), added
    // as a mail-and-post folder when there is none; nullptr (logged) when it cannot be had.
    std::shared_ptr<outlook::Folder> folder(RunMemo* memo) override;
    std::shared_ptr<outlook::Folder> folder() { return folder(nullptr); }
    QString agentTypeName() override;
    std::shared_ptr<outlook::NameSpace> nameSpace() override;
    Q_INVOKABLE bool ResetSearchItems();
    Q_INVOKABLE bool ResetWatermark();
    // Lets go of the stores (and their links back) and of the owner; the configuration and the
    // folders stay.
    Q_INVOKABLE void Delete();

    using ItemPtr = AgentStoreModel::ItemPtr;
    using Found = AgentStoreModel::Found;

    // Routing into dated stores. Generic items, mail and notes go to the first store (in
    // collection order) whose span holds their first date, contacts and distribution lists by their
    // last date; a store is made for a date that none holds. Appointments and tasks go to every
    // store their span reaches, and to a store made for their first date when none holds it and it
    // lies in the period; a recurring item the new store already received from the carry-over is
    // not copied into it twice. True when a store took the item.
    bool AddGenericItem(const ItemPtr& item, const QString& category);
    bool ImportGenericItem(const ItemPtr& item, const QString& category);
    bool AddMailItem(const ItemPtr& item, const QString& category);
    bool ImportMailItem(const ItemPtr& item, const QString& category);
    bool AddNoteItem(const ItemPtr& item, const QString& category);
    bool ImportNoteItem(const ItemPtr& item, const QString& category);
    bool AddContactItem(const ItemPtr& item, const QString& category);
    bool ImportContactItem(const ItemPtr& item, const QString& category);
    bool AddDistListItem(const ItemPtr& item, const QString& category);
    bool ImportDistListItem(const ItemPtr& item, const QString& category);
    bool AddAppointmentItem(const ItemPtr& item, const QString& category);
    bool ImportAppointmentItem(const ItemPtr& item, const QString& category);
    bool AddTaskItem(const ItemPtr& item, const QString& category);
    bool ImportTaskItem(const ItemPtr& item, const QString& category);

    // Lookups: the store whose span holds the item's first date (an empty list when none does);
    // contacts and distribution lists in every store ending on or after their first date;
    // appointments and tasks in every store. No list when the item has no usable date or a lookup
    // failed.
    Found FindGenericItem(const ItemPtr& item);
    Found FindGenMessageItem(const ItemPtr& item);
    Found FindMailItem(const ItemPtr& item);
    Found FindNoteItem(const ItemPtr& item);
    Found FindContactItem(const ItemPtr& item);
    Found FindDistListItem(const ItemPtr& item);
    Found FindAppointmentItem(const ItemPtr& item);
    Found FindTaskItem(const ItemPtr& item);
    // Deletes an archived mail copy from the store whose span holds its first date.
    bool DeleteGenericItem(const ItemPtr& item);
    bool DeleteMailItem(const ItemPtr& item);
    // The stores' recurring items reaching past their store that also reach past the period: they
    // start on or before its first moment, end on or after its last, or have no end (see
    // extendedRecurences, above, by family).

    // The same operations on the automation interface, in its order: items in variants
    // (OutlookItemVariant), found copies and recurring items as collections (Nothing when a find
    // failed).
    Q_INVOKABLE bool AddGenericItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportGenericItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindGenericItem(QVariant& pobjItem);
    Q_INVOKABLE bool DeleteGenericItem(QVariant& pobjItem);
    Q_INVOKABLE bool AddMailItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportMailItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindMailItem(QVariant& pobjItem);
    Q_INVOKABLE bool DeleteMailItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindGenMessageItem(QVariant& pobjItem);
    Q_INVOKABLE bool AddAppointmentItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportAppointmentItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindAppointmentItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle GetExtendedAppointmentRecurences();
    Q_INVOKABLE bool AddTaskItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportTaskItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindTaskItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle GetExtendedTaskRecurences();
    Q_INVOKABLE bool AddContactItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportContactItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindContactItem(QVariant& pobjItem);
    Q_INVOKABLE bool AddDistListItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportDistListItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindDistListItem(QVariant& pobjItem);
    Q_INVOKABLE bool AddNoteItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportNoteItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindNoteItem(QVariant& pobjItem);

    // Makes the next store, spanning the block of the agent's store units that holds the date
    // (one store over the period's span, logged, when the agent's units or count are unusable),
    // registers it, and for a calendar or task agent copies in that agent's recurring items that
    // reach into it. nullptr (logged) when it could not be made; its half-made entry is removed.
    std::shared_ptr<qv::Store> CreateNewStore(AutomationDate date);

private:
    ObjectHandle storesHandle() { return m_model.stores()->handle(); }
    ObjectHandle parentHandle() { return m_model.ownerHandle(); }
    // The period of this process, or Nothing to let go of it; any other object is a type mismatch
    // (logged) and changes nothing.
    void setParentHandle(const ObjectHandle& period);
    const ErrorTrap& trap() const { return m_settings.trap(); }

    ClassRegistration m_registration { QStringLiteral("AgentStore"), QStringLiteral("Stowlet") };
    AgentStoreSettings m_settings;
    AgentStoreModel m_model;
};

} // namespace qv
