#pragma once

#include "engine/core/RunScope.h"
#include "engine/stores/SearchList.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorLogClient.h"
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

// One dated folder of archived items below its agent store's folder. Its bookkeeping lives in the
// configuration tree below MyRoot (the agent store's key, ".Stores." and the store's number) and
// is read there at every access: the span FirstEntry to LastEntry (both ends included), the
// folder-name template FolderFormat, the watermark and the last counted number of items. In memory
// it keeps its owner, whether items were added in this process (Touched), a cache of its folder's
// items and the mail search list.
//
// Finds return the archived copies of an item in the folder's order; an empty list means none is
// archived here, no list (std::nullopt) that the lookup failed. Every member traps its own
// failures (component "Stowlet", module "Store", the member's name).
class Store : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(bool Touched READ touched)
    Q_PROPERTY(QString FolderFormat READ folderFormat WRITE setFolderFormat)
    Q_PROPERTY(QString FolderName READ folderName)
    Q_PROPERTY(qint16 Index READ index)
    Q_PROPERTY(QString MyRoot READ myRoot WRITE setMyRoot)
    Q_PROPERTY(qv::AutomationDate FirstEntry READ firstEntry WRITE setFirstEntry)
    Q_PROPERTY(qv::AutomationDate LastEntry READ lastEntry WRITE setLastEntry)
    Q_PROPERTY(qv::AutomationDate FileWatermark READ fileWatermark)
    Q_PROPERTY(qint32 ItemsCount READ itemsCount)
    Q_PROPERTY(qv::ObjectHandle Parent READ parentHandle)
public:
    using Found = std::optional<QList<std::shared_ptr<outlook::Item>>>;
    static inline const QString module = QStringLiteral("Store");

    Store();
    ~Store() override;

    bool touched() const { return m_touched; }
    // Set by the add operations when an item reached the folder.
    void markTouched() { m_touched = true; }

    QString myRoot() const { return m_myRoot; }
    // Makes the store's entry when missing; keeps the key only when the entry could be had.
    void setMyRoot(const QString& key);
    void setParent(const std::weak_ptr<StoreOwner>& agentStore) { m_parent = agentStore; }
    std::shared_ptr<StoreOwner> parent() const { return m_parent.lock(); }
    // The number at the end of MyRoot; 0 (logged) without one.
    qint16 index();

    QString folderFormat();
    // A store without a template takes it as it is; a new template renames the folder first, and
    // one that gives no folder name changes nothing.
    void setFolderFormat(const QString& format);
    AutomationDate firstEntry();
    void setFirstEntry(AutomationDate value);
    AutomationDate lastEntry();
    void setLastEntry(AutomationDate value);
    AutomationDate fileWatermark();
    QString folderName();
    // The sub-folder of the agent store's folder named FolderName (exact letter case), added with
    // the folder kind of the agent's type when there is none; nullptr (logged) when it cannot be had.
    std::shared_ptr<outlook::Folder> folder();
    // Whether the agent store's folder holds this store's folder (nothing is made).
    bool hasFolder();
    // The sub-folder of that name (exact letter case), added with that folder kind when there is
    // none; nullptr when it cannot be added.
    static std::shared_ptr<outlook::Folder> folderNamed(
        const std::shared_ptr<outlook::Folder>& parent, const QString& name, int folderType);
    // The items now in the folder, counted live.
    virtual qint32 itemsCount();
    // The cache of the folder's items, taken on first use.
    std::shared_ptr<outlook::Items> items();
    Q_INVOKABLE void RefreshItemsCache();

    // Lets go of the owner; the configuration and the folder stay.
    Q_INVOKABLE void Delete() { m_parent.reset(); }
    // While Touched: stores the newest last-modification time of the folder's items as the
    // watermark. False when the folder could not be read.
    Q_INVOKABLE bool ResetWatermark();
    // Drops the mail search list; the next mail lookup builds it again.
    Q_INVOKABLE bool ResetSearchItems();

    // Identity, stamp and category.
    // The item's identity; empty text (logged) when it cannot be formed, which callers never store.
    QString GetStowletID(const std::shared_ptr<outlook::Item>& item);
    // Defines the identity and stamp properties as fields of the folder through a throw-away item
    // of the folder's kind (a post in a mail folder), which is never saved.
    Q_INVOKABLE bool CreateUserProperties();
    // The same for any folder: False for a folder kind without such fields; throws on a failure.
    static bool defineFields(const std::shared_ptr<outlook::Folder>& folder);
    // Adds the category to the item's categories unless it is there; the item is not saved.
    bool AddCategory(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool CategoryPresent(const std::shared_ptr<outlook::Item>& item, const QString& category);

    // Finding archived copies.
    Found FindGenericItem(const std::shared_ptr<outlook::Item>& item);
    // Items of the same type with the same creation time and subject.
    Found FindObject(const std::shared_ptr<outlook::Item>& item);
    // Items of the given type that carry the item's identity. An item without an identity, or
    // with an empty one (logged), has no archived copy; the folder is not read.
    Found FindByIdentity(const std::shared_ptr<outlook::Item>& item, const QString& typeName);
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
    Found FindMailItem(const std::shared_ptr<outlook::Item>& item);
    Q_INVOKABLE bool BuildSearchList();
    // Lists a mail item (False for any other kind); the list must be present.
    bool AddItemToSearchList(const std::shared_ptr<outlook::Item>& item);
    // Removes the first entry of the mail item (True also when none matched; False for any other
    // kind); the list must be present.
    bool RemoveItemFromSearchList(const std::shared_ptr<outlook::Item>& item);
    const std::optional<SearchList>& searchList() const { return m_searchList; }

    // Whether the folder holds an item of the item's type that carries its identity (the one the
    // item carries, else the one it would be given). Throws the folder's or the item's failure.
    bool holdsCopyOf(const std::shared_ptr<outlook::Item>& item);

    // Adding items (filing): a copy of the source is moved into the folder with the category. The
    // stamped adds (contacts, distribution lists, posts, appointments, tasks, notes, journal items,
    // documents) give the source its identity (saved once the copy is in the folder, so that a
    // failed copy leaves the source as it was) and the copy the modification stamp; a source
    // without an identity whose copy the folder holds already (it records the source) takes that
    // copy's identity instead of a second copy;
    // the plain adds (meeting and report items, task requests through AddObject) do not; the mail
    // add copies while the source's flag is cleared, lists the copy when the search list is
    // present, and files no "Ink" message (False). True when the copy reached the folder; it sets
    // Touched. A failure before the move deletes the copy again (see ArchiveCopy).
    bool AddGenericItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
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
    // own order of category, move and save. Inside an import run (ImportMark) the copy records the
    // import and an item the folder holds a copy of for it is not copied again.
    bool ImportGenericItem(const std::shared_ptr<outlook::Item>& item, const QString& category);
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
    bool DeleteGenericItem(const std::shared_ptr<outlook::Item>& item);
    bool DeleteMailItem(const std::shared_ptr<outlook::Item>& item);

    // The recurring appointments (tasks) of the folder whose span starts before FirstEntry or
    // ends after LastEntry; a series without an end reaches past every store's end. Always a list
    // (empty without folder); a failure during the walk keeps what was gathered.
    QList<std::shared_ptr<outlook::Item>> GetExtendedAppointmentRecurences();
    QList<std::shared_ptr<outlook::Item>> GetExtendedTaskRecurences();

private:
    ObjectHandle parentHandle();
    std::shared_ptr<StoreOwner> requireParent() const;
    std::shared_ptr<outlook::Folder> requireFolder();
    static SearchItem searchItemOf(outlook::Item& item);
    bool deleteMail(const char* routine, const std::shared_ptr<outlook::Item>& item);
    QList<std::shared_ptr<outlook::Item>> extendedRecurences(const char* routine, const QString& typeName);

    ClassRegistration m_registration { QStringLiteral("Store"), QStringLiteral("Stowlet") };
    ConfigSection m_settings;
    // Kept for the run: the dated folder (under the name it was found by) and the settings that
    // name and route it.
    struct KeptFolder
    {
        std::shared_ptr<outlook::Folder> folder;
        QString name;
        // The batch transaction of the folder's file in which the name was last seen, 0 for none.
        quint64 seenInBatch = 0;
    };
    RunKept<KeptFolder> m_keptFolder;
    RunKept<AutomationDate> m_keptFirstEntry;
    RunKept<AutomationDate> m_keptLastEntry;
    std::weak_ptr<StoreOwner> m_parent;
    QString m_myRoot;
    std::shared_ptr<outlook::Items> m_itemsCache;
    std::optional<SearchList> m_searchList;
    bool m_touched = false;
};

} // namespace qv
