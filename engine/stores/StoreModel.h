#pragma once

#include "engine/core/FilingContext.h"
#include "engine/core/ItemFamily.h"
#include "engine/stores/SearchList.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
class Item;
class Items;
} // namespace qv::outlook

namespace qv {

class LookAhead;
class RunMemo;
class StoreOwner;
class StoreSettings;
struct ItemKind;

// What a dated store does with its folder of archived items: finds or makes the folder below its
// agent store's folder, files and imports copies of items into it, finds the archived copies of
// items again, keeps the mail search list and the watermark. It reads and writes its configuration
// through its settings and reaches its agent store through StoreOwner (a non-owning link). In
// memory it keeps whether items were added in this process (touched), a cache of its folder's
// items and the mail search list.
//
// Finds return the archived copies of an item in the folder's order; an empty list means none is
// archived here, no list (std::nullopt) that the lookup failed. Every member traps its own
// failures (component "Stowlet", module "Store", the automation member's name), except where said.
class StoreModel
{
public:
    using Found = std::optional<QList<std::shared_ptr<outlook::Item>>>;

    explicit StoreModel(StoreSettings& settings);
    ~StoreModel();
    StoreModel(const StoreModel&) = delete;
    StoreModel& operator=(const StoreModel&) = delete;

    bool touched() const { return m_touched; }
    // Set by the add operations when an item reached the folder.
    void markTouched() { m_touched = true; }
    // The store was made over a folder that held archived copies already: an earlier
    // configuration's, in the same file. A filing looked for the item it adds before the store was
    // part of the archive, and never saw them; the add looks here first (see add).
    void setMadeOverCopies() { m_madeOverCopies = true; }

    void setParent(const std::weak_ptr<StoreOwner>& agentStore) { m_parent = agentStore; }
    std::shared_ptr<StoreOwner> parent() const { return m_parent.lock(); }
    // Lets go of the owner; the configuration and the folder stay.
    void releaseParent() { m_parent.reset(); }
    ObjectHandle parentHandle() const;

    // A store without a template takes it as it is; a new template renames the folder first, and
    // one that gives no folder name changes nothing.
    void setFolderFormat(const QString& format);
    QString folderName();
    // The sub-folder of the agent store's folder named folderName() (exact letter case), added with
    // the folder kind of the agent's type when there is none; nullptr (logged) when it cannot be had.
    // An operation's memo gives the folder it found before, and keeps the one found now.
    std::shared_ptr<outlook::Folder> folder(RunMemo* memo = nullptr);
    // Whether the agent store's folder holds this store's folder (nothing is made).
    bool hasFolder();
    // The sub-folder of that name (exact letter case), added with that folder kind when there is
    // none; nullptr when it cannot be added.
    static std::shared_ptr<outlook::Folder> folderNamed(
        const std::shared_ptr<outlook::Folder>& parent, const QString& name, int folderType);
    // The items now in the folder, counted live.
    qint32 itemsCount();
    // The cache of the folder's items, taken on first use.
    std::shared_ptr<outlook::Items> items();
    void refreshItemsCache();
    // While touched: stores the newest last-modification time of the folder's items as the
    // watermark. False when the folder could not be read; a store file that another program holds
    // leaves the watermark and the mark as they are.
    bool resetWatermark();
    // Drops the mail search list; the next mail lookup builds it again. Always True.
    bool resetSearchItems()
    {
        m_searchList.reset();
        return true;
    }

    // Identity, stamp and category.
    // The item's identity; empty text (logged) when it cannot be formed, which callers never store.
    QString stowletID(const std::shared_ptr<outlook::Item>& item);
    // Defines the identity and stamp properties as fields of the folder through a throw-away item
    // of the folder's kind (a post in a mail folder), which is never saved.
    bool createUserProperties();
    // The same for any folder: False for a folder kind without such fields; throws on a failure.
    static bool defineFields(const std::shared_ptr<outlook::Folder>& folder);
    // Adds the category to the item's categories unless it is there; the item is not saved.
    bool addCategory(const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool categoryPresent(const std::shared_ptr<outlook::Item>& item, const QString& category);

    // Finding archived copies: of the item's kind, looked up by its type (none for a type that is
    // not filed): mail through the search list, a kind found as the same object by type, creation
    // time and subject, any other by identity.
    Found findGeneric(const std::shared_ptr<outlook::Item>& item, const FilingContext& filing);
    // Items of the same type with the same creation time and subject.
    Found findObject(const std::shared_ptr<outlook::Item>& item, RunMemo* memo = nullptr);
    // Items of the given type that carry the item's identity. An item without an identity, or
    // with an empty one (logged), has no archived copy; the folder is not read.
    Found findByIdentity(const std::shared_ptr<outlook::Item>& item, const QString& typeName, RunMemo* memo = nullptr);

    // The mail search list: the folder's mail items by received time (ascending; a new entry goes
    // before those of the same time), subject and entry identifier.
    // The copies of a mail: with its received time and subject (from the search list when one is
    // present, else from the folder's received-time index; the list is not built for it), and
    // with the same importance, number of attachments and text (white space and control
    // characters aside).
    Found findMail(const std::shared_ptr<outlook::Item>& item, const FilingContext& filing);
    bool buildSearchList();
    // Lists a mail item (False for any other kind); the list must be present.
    bool addToSearchList(const std::shared_ptr<outlook::Item>& item);
    // Removes the first entry of the mail item (True also when none matched; False for any other
    // kind); the list must be present.
    bool removeFromSearchList(const std::shared_ptr<outlook::Item>& item);
    const std::optional<SearchList>& searchList() const { return m_searchList; }

    // Whether the folder holds an item of the item's type that carries its identity (the one the
    // item carries, else the one it would be given). Throws the folder's or the item's failure.
    bool holdsCopyOf(const std::shared_ptr<outlook::Item>& item);

    // Adding (filing) and importing an item of the kind: a copy of the source goes into the folder
    // with the category, by the steps the kind's row gives the verb (see ArchiveCopy), logged under
    // the kind's store member. True when the copy reached the folder. Without the trap.
    // The session a copy's leftovers and a mail's copies are looked up in comes from the context.
    bool add(const ItemKind& kind, const std::shared_ptr<outlook::Item>& item, const QString& category,
        const FilingContext& filing);
    bool importItem(const ItemKind& kind, const std::shared_ptr<outlook::Item>& item, const QString& category,
        const FilingContext& filing);
    // The same for the item's kind, looked up by its type: False for a type that is not filed.
    bool addGeneric(const std::shared_ptr<outlook::Item>& item, const QString& category, const FilingContext& filing);
    bool importGeneric(
        const std::shared_ptr<outlook::Item>& item, const QString& category, const FilingContext& filing);

    // The general operations by family, as the agent store hands them down with the operation's
    // context: the add and import of the family's kind (a generic item's own), its find (mail
    // through the search list, generic messages as the same object, the others by identity), the
    // mail delete, and the recurring items of appointments and tasks. A family without the
    // operation is an invalid call (AutomationError 5).
    bool add(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const QString& category);
    bool importItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const QString& category);
    Found findItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item);
    bool deleteItem(ItemFamily family, const std::shared_ptr<outlook::Item>& item);
    QList<std::shared_ptr<outlook::Item>> extendedRecurences(ItemFamily family);
    // The context of an operation that starts at the store (one of its served members): the
    // session of its agent store.
    FilingContext filingContext() const;

    // Deletes an archived mail copy of this store, first taking it off a present search list;
    // logged under the routine's name.
    bool deleteMail(const char* routine, const std::shared_ptr<outlook::Item>& item);

    // The recurring items of the type in the folder whose span starts before FirstEntry or ends
    // after LastEntry; a series without an end reaches past every store's end. Always a list
    // (empty without folder); a failure during the walk (logged under the routine's name) keeps
    // what was gathered.
    QList<std::shared_ptr<outlook::Item>> extendedRecurences(const char* routine, const QString& typeName);

private:
    bool resetFromNewestItem();
    std::shared_ptr<StoreOwner> requireParent() const { return requireLinked(m_parent); }
    std::shared_ptr<outlook::Folder> requireFolder(RunMemo* memo = nullptr);
    // The mails received at the wanted time with its subject, in list order: their entry
    // identifiers from the present search list, or the mails themselves from the folder's index.
    QStringList listedCandidates(const SearchItem& wanted) const;
    QList<std::shared_ptr<outlook::Item>> indexedCandidates(const std::shared_ptr<outlook::Item>& item, RunMemo* memo);
    // The mails of the folder received with the mail and of its subject, in list order: read with
    // those of the other mails of the run's look-ahead when the mail is one of them, else one by one.
    QList<std::shared_ptr<outlook::Item>> mailCandidates(
        const std::shared_ptr<outlook::Item>& item, const SearchItem& wanted, const FilingContext& filing);
    QList<std::shared_ptr<outlook::Item>> lookAheadCandidates(
        LookAhead& ahead, const std::shared_ptr<outlook::Item>& item, const FilingContext& filing);

    StoreSettings& m_settings;
    std::weak_ptr<StoreOwner> m_parent;
    std::shared_ptr<outlook::Items> m_itemsCache;
    std::optional<SearchList> m_searchList;
    bool m_touched = false;
    bool m_madeOverCopies = false;
};

} // namespace qv
