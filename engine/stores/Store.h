#pragma once

#include "engine/core/ItemFamily.h"
#include "engine/stores/SearchList.h"
#include "engine/stores/StoreModel.h"
#include "engine/stores/StoreSettings.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/AutomationObject.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
class Item;
class Items;
} // namespace qv::outlook

namespace qv {

class StoreOwner;

// One dated folder of archived items below its agent store's folder, as the automation clients and
// its agent store see it. Each member relays to the store's behaviour (StoreModel) or its
// configuration (StoreSettings, the bookkeeping below MyRoot).
//
// Finds return the archived copies of an item in the folder's order; an empty list means none is
// archived here, no list (std::nullopt) that the lookup failed. Every member traps its own
// failures (component "Stowlet", module "Store", the member's name).
class Store : public AutomationObject
{
    Q_OBJECT
    // The members that change what the object serves (MemberDispatcher::changes); every other
    // member only reads, and a busy store file fails its answer for its caller.
    Q_CLASSINFO("Changes", "RefreshItemsCache Delete AddObject ImportObject AddGenericItem ImportGenericItem AddMailItem ImportMailItem AddMeetingItem ImportMeetingItem AddContactItem ImportContactItem AddDistListItem ImportDistListItem AddPostItem ImportPostItem AddAppointmentItem ImportAppointmentItem AddTaskItem ImportTaskItem AddNoteItem ImportNoteItem AddJournalItem ImportJournalItem AddDocumentItem ImportDocumentItem AddReportItem ImportReportItem BuildSearchList RemoveItemFromSearchList AddItemToSearchList ResetWatermark ResetSearchItems CreateUserProperties DeleteGenericItem DeleteMailItem")
    Q_PROPERTY(bool Touched READ touched)
    Q_PROPERTY(QString FolderFormat READ folderFormat WRITE setFolderFormat)
    Q_PROPERTY(QString FolderName READ folderName)
    Q_PROPERTY(qint16 Index READ index)
    Q_PROPERTY(QString MyRoot READ myRoot WRITE setMyRoot)
    Q_PROPERTY(qv::AutomationDate FirstEntry READ firstEntry WRITE setFirstEntry)
    Q_PROPERTY(qv::AutomationDate LastEntry READ lastEntry WRITE setLastEntry)
    Q_PROPERTY(qv::AutomationDate FileWatermark READ fileWatermark)
    Q_PROPERTY(qint32 ItemsCount READ itemsCount)
    Q_PROPERTY(qv::ObjectHandle Parent READ parentHandle WRITE setParentHandle)
public:
    using Found = std::optional<QList<std::shared_ptr<outlook::Item>>>;
    static inline const QString& module = StoreSettings::module;

    Store();
    ~Store() override;

    // The store's behaviour and configuration, for the agent store that holds it.
    StoreModel& model() { return m_model; }
    StoreSettings& settings() { return m_settings; }

    bool touched() const { return m_model.touched(); }
    // Set by the add operations when an item reached the folder.
    void markTouched() { m_model.markTouched(); }

    QString myRoot() const { return m_settings.myRoot(); }
    // Makes the store's entry when missing; keeps the key only when the entry could be had.
    void setMyRoot(const QString& key) { m_settings.setMyRoot(key); }
    void setParent(const std::weak_ptr<StoreOwner>& agentStore) { m_model.setParent(agentStore); }
    std::shared_ptr<StoreOwner> parent() const { return m_model.parent(); }
    // The number at the end of MyRoot; 0 (logged) without one.
    qint16 index() { return m_settings.index(); }

    QString folderFormat() { return m_settings.folderFormat(); }
    // A store without a template takes it as it is; a new template renames the folder first, and
    // one that gives no folder name changes nothing.
    void setFolderFormat(const QString& format) { m_model.setFolderFormat(format); }
    AutomationDate firstEntry() { return m_settings.firstEntry(); }
    void setFirstEntry(AutomationDate value) { m_settings.setFirstEntry(value); }
    AutomationDate lastEntry() { return m_settings.lastEntry(); }
    void setLastEntry(AutomationDate value) { m_settings.setLastEntry(value); }
    AutomationDate fileWatermark() { return m_settings.fileWatermark(); }
    QString folderName() { return m_model.folderName(); }
    // The sub-folder of the agent store's folder named FolderName (exact letter case), added with
    // the folder kind of the agent's type when there is none; nullptr (logged) when it cannot be had.
    std::shared_ptr<outlook::Folder> folder() { return m_model.folder(); }
    // Whether the agent store's folder holds this store's folder (nothing is made).
    bool hasFolder() { return m_model.hasFolder(); }
    // The sub-folder of that name (exact letter case), added with that folder kind when there is
    // none; nullptr when it cannot be added.
    static std::shared_ptr<outlook::Folder> folderNamed(
        const std::shared_ptr<outlook::Folder>& parent, const QString& name, int folderType)
    {
        return StoreModel::folderNamed(parent, name, folderType);
    }
    // The items now in the folder, counted live.
    virtual qint32 itemsCount() { return m_model.itemsCount(); }
    // The cache of the folder's items, taken on first use.
    std::shared_ptr<outlook::Items> items() { return m_model.items(); }

    // Identity, stamp and category.
    // The item's identity; empty text (logged) when it cannot be formed, which callers never store.
    QString GetStowletID(const std::shared_ptr<outlook::Item>& item) { return m_model.stowletID(item); }
    // The same for any folder: False for a folder kind without such fields; throws on a failure.
    static bool defineFields(const std::shared_ptr<outlook::Folder>& folder)
    {
        return StoreModel::defineFields(folder);
    }
    // Adds the category to the item's categories unless it is there; the item is not saved.
    bool AddCategory(const std::shared_ptr<outlook::Item>& item, const QString& category)
    {
        return m_model.addCategory(item, category);
    }
    bool CategoryPresent(const std::shared_ptr<outlook::Item>& item, const QString& category)
    {
        return m_model.categoryPresent(item, category);
    }

    // Finding archived copies: of the item's kind (FindGenericItem), by identity (the kinds that
    // have their own member), or as the same object.
    Found FindGenericItem(const std::shared_ptr<outlook::Item>& item)
    {
        return m_model.findGeneric(item, m_model.filingContext());
    }
    // Items of the same type with the same creation time and subject.
    Found FindObject(const std::shared_ptr<outlook::Item>& item) { return m_model.findObject(item); }
    // Items of the given type that carry the item's identity. An item without an identity, or
    // with an empty one (logged), has no archived copy; the folder is not read.
    Found FindByIdentity(const std::shared_ptr<outlook::Item>& item, const QString& typeName)
    {
        return m_model.findByIdentity(item, typeName);
    }
    Found FindPostItem(const std::shared_ptr<outlook::Item>& item);
    Found FindAppointmentItem(const std::shared_ptr<outlook::Item>& item);
    Found FindContactItem(const std::shared_ptr<outlook::Item>& item);
    Found FindDistListItem(const std::shared_ptr<outlook::Item>& item);
    Found FindNoteItem(const std::shared_ptr<outlook::Item>& item);
    Found FindTaskItem(const std::shared_ptr<outlook::Item>& item);
    Found FindJournalItem(const std::shared_ptr<outlook::Item>& item);
    Found FindReportItem(const std::shared_ptr<outlook::Item>& item);
    Found FindDocumentItem(const std::shared_ptr<outlook::Item>& item);
    Found FindMeetingItem(const std::shared_ptr<outlook::Item>& item);

    // The mail search list: the folder's mail items by received time (ascending; a new entry goes
    // before those of the same time), subject and entry identifier.
    // The copies of a mail: listed with its received time and subject, and with the same
    // importance, number of attachments and text (white space and control characters aside).
    Found FindMailItem(const std::shared_ptr<outlook::Item>& item)
    {
        return m_model.findMail(item, m_model.filingContext());
    }
    // Lists a mail item (False for any other kind); the list must be present.
    bool AddItemToSearchList(const std::shared_ptr<outlook::Item>& item) { return m_model.addToSearchList(item); }
    // Removes the first entry of the mail item (True also when none matched; False for any other
    // kind); the list must be present.
    bool RemoveItemFromSearchList(const std::shared_ptr<outlook::Item>& item)
    {
        return m_model.removeFromSearchList(item);
    }
    const std::optional<SearchList>& searchList() const { return m_model.searchList(); }

    // Whether the folder holds an item of the item's type that carries its identity (the one the
    // item carries, else the one it would be given). Throws the folder's or the item's failure.
    bool holdsCopyOf(const std::shared_ptr<outlook::Item>& item) { return m_model.holdsCopyOf(item); }

    // Adding items (filing): a copy of the source is moved into the folder with the category, by
    // the steps the kind's row in ItemKinds gives its add. The stamped adds (contacts,
    // distribution lists, posts, appointments, tasks, notes, journal items, documents) give the
    // source its identity (saved once the copy is in the folder, so that a failed copy leaves the
    // source as it was) and the copy the modification stamp; a source without an identity whose
    // copy the folder holds already (it records the source) takes that copy's identity instead of
    // a second copy; the plain adds (meeting and report items, task requests through AddObject) do
    // not; the mail add copies while the source's flag is cleared, lists the copy when the search
    // list is present, and files no "Ink" message (False). True when the copy reached the folder;
    // it sets Touched. A failure before the move deletes the copy again (see ArchiveCopy).
    // AddGenericItem takes the kind of the item's type (False for a type that is not filed); each
    // named member an item of its own type (AddObject: of any type).
    bool AddGenericItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
    {
        return m_model.addGeneric(item, category, m_model.filingContext());
    }
    bool AddObject(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool AddMailItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool AddMeetingItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool AddReportItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool AddContactItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool AddDistListItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool AddPostItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool AddAppointmentItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool AddTaskItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool AddNoteItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool AddJournalItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool AddDocumentItem(const std::shared_ptr<outlook::Item>& item, const QString& category);

    // Importing: the same road without identity, stamp, Touched or search list, each kind with its
    // own order of category, move and save. Inside an import run (its context names the import) the copy records the
    // import and an item the folder holds a copy of for it is not copied again.
    bool ImportGenericItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
    {
        return m_model.importGeneric(item, category, m_model.filingContext());
    }
    bool ImportObject(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool ImportMailItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool ImportMeetingItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool ImportReportItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool ImportContactItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool ImportDistListItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool ImportPostItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool ImportAppointmentItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool ImportTaskItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool ImportNoteItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool ImportJournalItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool ImportDocumentItem(const std::shared_ptr<outlook::Item>& item, const QString& category);

    // Deletes an archived mail copy of this store, first taking it off a present search list.
    bool DeleteGenericItem(const std::shared_ptr<outlook::Item>& item)
    {
        return m_model.deleteMail("DeleteGenericItem", item);
    }
    bool DeleteMailItem(const std::shared_ptr<outlook::Item>& item)
    {
        return m_model.deleteMail("DeleteMailItem", item);
    }

    // The recurring appointments (tasks) of the folder whose span starts before FirstEntry or
    // ends after LastEntry; a series without an end reaches past every store's end. Always a list
    // (empty without folder); a failure during the walk keeps what was gathered.
    QList<std::shared_ptr<outlook::Item>> extendedRecurences(ItemFamily family)
    {
        return m_model.extendedRecurences(family);
    }

    // The automation interface, in its order: the members above, items in variants
    // (OutlookItemVariant), found copies and recurring items as collections (Nothing when a find
    // failed).
    Q_INVOKABLE void RefreshItemsCache() { m_model.refreshItemsCache(); }
    Q_INVOKABLE bool ImportGenericItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddGenericItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindGenericItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindPostItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindObject(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindMailItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindAppointmentItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindContactItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindDistListItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindNoteItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindTaskItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindJournalItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindReportItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindDocumentItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindMeetingItem(QVariant& pobjItem);
    // Lets go of the owner; the configuration and the folder stay.
    Q_INVOKABLE void Delete() { m_model.releaseParent(); }
    Q_INVOKABLE bool AddObject(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportObject(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddMailItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportMailItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddMeetingItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportMeetingItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddContactItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportContactItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddDistListItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportDistListItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddPostItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportPostItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddAppointmentItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportAppointmentItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddTaskItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportTaskItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddNoteItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportNoteItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddJournalItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportJournalItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddDocumentItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportDocumentItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddReportItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportReportItem(QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool BuildSearchList() { return m_model.buildSearchList(); }
    Q_INVOKABLE bool RemoveItemFromSearchList(QVariant& pobjItem);
    Q_INVOKABLE bool AddItemToSearchList(QVariant& pobjItem);
    // While Touched: stores the newest last-modification time of the folder's items as the
    // watermark. False when the folder could not be read.
    Q_INVOKABLE bool ResetWatermark() { return m_model.resetWatermark(); }
    // Drops the mail search list; the next mail lookup builds it again.
    Q_INVOKABLE bool ResetSearchItems() { return m_model.resetSearchItems(); }
    // Defines the identity and stamp properties as fields of the folder through a throw-away item
    // of the folder's kind (a post in a mail folder), which is never saved.
    Q_INVOKABLE bool CreateUserProperties() { return m_model.createUserProperties(); }
    Q_INVOKABLE bool DeleteGenericItem(QVariant& pobjItem);
    Q_INVOKABLE bool DeleteMailItem(QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle GetExtendedAppointmentRecurences();
    Q_INVOKABLE qv::ObjectHandle GetExtendedTaskRecurences();

private:
    ObjectHandle parentHandle() const { return m_model.parentHandle(); }
    // The agent store of this process, or Nothing to let go of it; any other object is a type
    // mismatch (logged) and changes nothing.
    void setParentHandle(const ObjectHandle& agentStore);

    ClassRegistration m_registration { QStringLiteral("Store"), QStringLiteral("Stowlet") };
    StoreSettings m_settings;
    StoreModel m_model { m_settings };
};

} // namespace qv
