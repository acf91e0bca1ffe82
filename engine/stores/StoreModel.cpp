#include "engine/stores/StoreModel.h"

#include "archiveutils/ArchiveUtils.h"
#include "archiveutils/FolderNameTemplate.h"
#include "engine/core/EngineProcessValues.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FileSpan.h"
#include "engine/core/ItemKind.h"
#include "engine/core/FamilyRoute.h"
#include "engine/core/LookAhead.h"
#include "engine/core/RunMemo.h"
#include "engine/stores/ArchiveCopy.h"
#include "engine/stores/ItemComparison.h"
#include "engine/stores/ItemMarks.h"
#include "engine/stores/StoreOwner.h"
#include "engine/stores/StoreSettings.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Attachments.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Filter.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MailText.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreLockWait.h"
#include "platform/outlook/UserProperties.h"
#include "platform/runtime/AutomationDateTime.h"

#include <algorithm>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), StoreSettings::module);

    AutomationDate dateOf(const QDateTime& time)
    {
        const std::optional<AutomationDate> date = AutomationDateTime::fromDateTime(time);
        if (!date)
            throw AutomationError::overflow();
        return *date;
    }

    bool isMail(const outlook::Item& item)
    {
        return item.typeName() == QLatin1String("MailItem");
    }

    SearchItem searchItemOf(outlook::Item& item)
    {
        SearchItem entry;
        entry.ReceivedTime = dateOf(item.property(QStringLiteral("ReceivedTime")).toDateTime());
        entry.Subject = item.subject();
        entry.EntryID = item.entryID();
        return entry;
    }

    // The kind of the item's type when it is filed; nullptr otherwise. Throws for no item.
    const ItemKind* filedKindOf(const std::shared_ptr<outlook::Item>& item)
    {
        const ItemKind* kind = ItemKinds::of(requireObject(item).typeName());
        return kind && kind->filingFamily ? kind : nullptr;
    }
} // namespace

StoreModel::StoreModel(StoreSettings& settings)
    : m_settings(settings)
{
}

StoreModel::~StoreModel() = default;

// ---- The store's folder ----

ObjectHandle StoreModel::parentHandle() const
{
    const std::shared_ptr<StoreOwner> held = parent();
    return held ? held->automationHandle() : ObjectHandle();
}

void StoreModel::setFolderFormat(const QString& format)
{
    s_trap.run("FolderFormat", [&] {
        const QString stored = m_settings.storedFolderFormat();
        if (stored.isEmpty()) {
            m_settings.storeFolderFormat(format);
            return;
        }
        if (stored == format)
            return;
        const QString newName
            = FolderNameTemplate::CreateFolderName(m_settings.firstEntry(), m_settings.lastEntry(), format);
        if (newName.isEmpty()) {
            s_trap.log("FolderFormat", QStringLiteral("Unable to create valid new Period Folder Name"));
            return;
        }
        // The folder is renamed first, so that the stored template names it while a rename fails.
        requireFolder()->setName(newName);
        m_settings.storeFolderFormat(format);
    });
}

QString StoreModel::folderName()
{
    return s_trap.value("FolderName", QString(), [&] {
        return FolderNameTemplate::CreateFolderName(
            m_settings.firstEntry(), m_settings.lastEntry(), m_settings.folderFormat());
    });
}

std::shared_ptr<outlook::Folder> StoreModel::folder(RunMemo* memo)
{
    return s_trap.value("Folder", std::shared_ptr<outlook::Folder>(), [&]() -> std::shared_ptr<outlook::Folder> {
        if (memo) {
            if (std::shared_ptr<outlook::Folder> kept = memo->folder(m_settings.myRoot()))
                return kept;
        }
        const std::shared_ptr<StoreOwner> agentStore = requireParent();
        const std::shared_ptr<outlook::Folder> parentFolder = agentStore->folder(memo);
        if (!parentFolder) {
            s_trap.log("Folder", QStringLiteral("Unable to get parent Folder"));
            return nullptr;
        }
        const QString name = folderName();
        std::shared_ptr<outlook::Folder> found
            = folderNamed(parentFolder, name, EngineUtils::FolderType(agentStore->agentTypeName()));
        if (!found)
            s_trap.log("Folder", QStringLiteral("Unable to create new Folder: ") + name);
        else if (memo)
            memo->keep(m_settings.myRoot(), found);
        return found;
    });
}

std::shared_ptr<outlook::Folder> StoreModel::folderNamed(
    const std::shared_ptr<outlook::Folder>& parent, const QString& name, int folderType)
{
    const auto subFolders = parent->folders();
    const int count = subFolders->count();
    for (int i = 1; i <= count; ++i) {
        std::shared_ptr<outlook::Folder> candidate = subFolders->item(i);
        if (candidate->name() == name)
            return candidate;
    }
    return subFolders->add(name, folderType);
}

bool StoreModel::hasFolder()
{
    return s_trap.value("Folder", false, [&] {
        const std::shared_ptr<outlook::Folder> parentFolder = requireParent()->folder(nullptr);
        if (!parentFolder)
            return false;
        const QString name = folderName();
        const auto subFolders = parentFolder->folders();
        const int count = subFolders->count();
        for (int i = 1; i <= count; ++i) {
            if (subFolders->item(i)->name() == name)
                return true;
        }
        return false;
    });
}

std::shared_ptr<outlook::Folder> StoreModel::requireFolder(RunMemo* memo)
{
    std::shared_ptr<outlook::Folder> found = folder(memo);
    if (!found)
        throw AutomationError::objectNotSet();
    return found;
}

qint32 StoreModel::itemsCount()
{
    const EngineUtils::BusyFails busyFails;
    return s_trap.value("ItemsCount", qint32(0), [&] { return qint32(requireFolder()->items()->count()); });
}

std::shared_ptr<outlook::Items> StoreModel::items()
{
    return s_trap.value("Items", std::shared_ptr<outlook::Items>(), [&] {
        if (!m_itemsCache)
            m_itemsCache = requireFolder()->items();
        m_itemsCache->setColumns(QStringLiteral("ReceivedTime"));
        return m_itemsCache;
    });
}

void StoreModel::refreshItemsCache()
{
    s_trap.run("RefreshItemsCache", [&] {
        std::shared_ptr<outlook::Items> fresh = requireFolder()->items();
        m_itemsCache = fresh;
        m_settings.writeItemsCount(qint32(fresh->count()));
        fresh->setColumns(QStringLiteral("ReceivedTime"));
    });
}

bool StoreModel::resetWatermark()
{
    // A store whose file another program holds keeps its watermark, and stays touched: the items
    // it holds past that are read again by the next run, which resets it then. That loses nothing,
    // so it is not logged (a run logs the hold where it met it), and it is waited for as briefly
    // as a call waits, whatever waits for the reset.
    try {
        const outlook::StoreLockWait::CallDeadline deadline(outlook::StoreLockWait::callWaitMs);
        const EngineUtils::BusyFails busyFails;
        return resetFromNewestItem();
    } catch (const outlook::Error& failure) {
        if (!failure.isBusy())
            throw;
        return false;
    }
}

bool StoreModel::resetFromNewestItem()
{
    return s_trap.value("ResetWatermark", false, [&] {
        if (m_touched) {
            // The newest modification among the folder's items, read from that one item.
            AutomationDate newest {};
            const auto folderItems = requireFolder()->items();
            folderItems->sort(QStringLiteral("[LastModificationTime]"), true);
            if (const std::shared_ptr<outlook::Item> item = folderItems->getFirst())
                newest = std::max(newest, dateOf(item->lastModificationTime()));
            m_settings.writeFileWatermark(newest);
        }
        return true;
    });
}

// ---- Identity, stamp and category ----

QString StoreModel::stowletID(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("GetStowletID", QString(), [&] {
        const std::optional<QString> identity = ItemMarks::identityOf(requireObject(item));
        if (!identity)
            throw AutomationError::overflow();
        return *identity;
    });
}

bool StoreModel::createUserProperties()
{
    return s_trap.value("CreateUserProperties", false, [&] { return defineFields(requireFolder()); });
}

bool StoreModel::defineFields(const std::shared_ptr<outlook::Folder>& folder)
{
    const auto folderItems = folder->items();
    // The throw-away item only carries the fields into the folder's definition, which the folder
    // takes at once: it is never saved, so that no empty item can stay in the folder (as one
    // would when the engine stopped between its save and its delete).
    std::shared_ptr<outlook::Item> scratch = folderItems->add();
    if (isMail(*scratch))
        scratch = folderItems->add(outlook::Folder::PostItems);
    const ItemKind* kind = ItemKinds::of(scratch->typeName());
    if (!kind || !kind->stampsIdentity())
        return false;
    const auto properties = ItemMarks::propertiesOf(*scratch);
    properties->add(EngineProcessValues::identityPropertyName(), outlook::UserProperties::Text, true);
    properties->add(EngineProcessValues::modStampPropertyName(), outlook::UserProperties::Number, true);
    return true;
}

bool StoreModel::categoryPresent(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return s_trap.value(
        "AddCategory", false, [&] { return ItemMarks::categoryPresent(requireObject(item).categories(), category); });
}

bool StoreModel::addCategory(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return s_trap.value("AddCategory", false, [&] {
        // No category is added for an empty text (a carried-over copy keeps the categories it has).
        if (category.isEmpty())
            return true;
        const QString categories = requireObject(item).categories();
        if (categories.isEmpty())
            item->setCategories(category);
        else if (!categoryPresent(item, category))
            item->setCategories(categories + QStringLiteral(", ") + category);
        return true;
    });
}

// ---- Finding archived copies ----

StoreModel::Found StoreModel::findGeneric(const std::shared_ptr<outlook::Item>& item, const FilingContext& filing)
{
    return s_trap.value("FindGenericItem", Found(), [&]() -> Found {
        const ItemKind* kind = filedKindOf(item);
        if (!kind)
            return std::nullopt;
        if (FamilyRoute::of(*kind->filingFamily).lookup == FamilyRoute::Lookup::SearchList)
            return findMail(item, filing);
        if (kind->foundAsObject)
            return findObject(item, &filing.memo());
        return findByIdentity(item, QLatin1String(kind->typeName), &filing.memo());
    });
}

StoreModel::Found StoreModel::findByIdentity(
    const std::shared_ptr<outlook::Item>& item, const QString& typeName, RunMemo* memo)
{
    const QString routine = QStringLiteral("Find") + typeName;
    return s_trap.value(routine, Found(), [&]() -> Found {
        requireObject(item);
        std::optional<QString> identity;
        bool carriesProperty = false;
        // A property that cannot be read counts as missing.
        try {
            const QString name = EngineProcessValues::identityPropertyName();
            carriesProperty = !name.isEmpty() && ItemMarks::propertiesOf(*item)->find(name) != nullptr;
            identity = ItemMarks::carriedIdentity(*item);
        } catch (const std::exception&) {
            return QList<std::shared_ptr<outlook::Item>>();
        }
        if (!identity) {
            // An empty identity would match every copy stamped with none; the item is taken as
            // not archived here.
            if (carriesProperty)
                s_trap.log(
                    routine, QStringLiteral("Empty item identity, no archived copy looked up: ") + item->subject());
            return QList<std::shared_ptr<outlook::Item>>();
        }
        const auto matching = requireFolder(memo)->items()->restrict(
            outlook::Filter::compare(EngineProcessValues::identityPropertyName(), QStringLiteral("="), *identity));
        QList<std::shared_ptr<outlook::Item>> found;
        // A copy stamped for another item under the same identity is not this item's.
        for (const std::shared_ptr<outlook::Item>& candidate : *matching) {
            if (candidate->typeName() == typeName && ItemMarks::standsFor(*candidate, *item))
                found.append(candidate);
        }
        return found;
    });
}

StoreModel::Found StoreModel::findObject(const std::shared_ptr<outlook::Item>& item, RunMemo* memo)
{
    return s_trap.value("FindObject", Found(), [&]() -> Found {
        const QString type = requireObject(item).typeName();
        // Looked up in the folder's creation-time index; only the items created in that second
        // with that subject are read.
        const auto matching
            = requireFolder(memo)
                  ->items()
                  ->restrict(outlook::Filter::compare(
                      QStringLiteral("CreationTime"), QStringLiteral("="), item->creationTime()))
                  ->restrict(outlook::Filter::compare(QStringLiteral("Subject"), QStringLiteral("="), item->subject()));
        QList<std::shared_ptr<outlook::Item>> found;
        for (const std::shared_ptr<outlook::Item>& candidate : *matching) {
            if (candidate->typeName() == type)
                found.append(candidate);
        }
        return found;
    });
}

// ---- The mail search list ----

bool StoreModel::buildSearchList()
{
    return s_trap.value("BuildSearchList", false, [&] {
        m_searchList.emplace();
        const auto folderItems = requireFolder()->items();
        for (const std::shared_ptr<outlook::Item>& item : *folderItems) {
            if (isMail(*item))
                m_searchList->insert(searchItemOf(*item));
        }
        return true;
    });
}

bool StoreModel::addToSearchList(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("AddItemToSearchList", false, [&] {
        if (!isMail(requireObject(item)))
            return false;
        if (!m_searchList)
            throw AutomationError::objectNotSet();
        m_searchList->insert(searchItemOf(*item));
        return true;
    });
}

bool StoreModel::removeFromSearchList(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("RemoveItemFromSearchList", false, [&] {
        if (!isMail(requireObject(item)))
            return false;
        if (!m_searchList)
            throw AutomationError::objectNotSet();
        m_searchList->remove(searchItemOf(*item));
        return true;
    });
}

QStringList StoreModel::listedCandidates(const SearchItem& wanted) const
{
    QStringList candidates;
    const auto [first, last] = m_searchList->receivedAt(wanted.ReceivedTime);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->Subject == wanted.Subject)
            candidates.append(entry->EntryID);
    }
    return candidates;
}

QList<std::shared_ptr<outlook::Item>> StoreModel::indexedCandidates(
    const std::shared_ptr<outlook::Item>& item, RunMemo* memo)
{
    // The folder's received-time index gives the mails of that second with that subject, in the
    // order a list built now would hold them (the one met later first), without reading the rest;
    // one statement of the same text for every mail, its copies read with their details at once.
    const QList<std::shared_ptr<outlook::Item>> mails = requireFolder(memo)->items()->mailReceivedWithSubject(
        { { item->property(QStringLiteral("ReceivedTime")).toDateTime(), item->subject() } });
    return QList<std::shared_ptr<outlook::Item>>(mails.crbegin(), mails.crend());
}

StoreModel::Found StoreModel::findMail(const std::shared_ptr<outlook::Item>& item, const FilingContext& filing)
{
    return s_trap.value("FindMailItem", Found(), [&]() -> Found {
        const SearchItem wanted = searchItemOf(requireObject(item));
        QList<std::shared_ptr<outlook::Item>> found;
        for (const std::shared_ptr<outlook::Item>& archived : mailCandidates(item, wanted, filing)) {
            if (!isMail(*archived))
                throw AutomationError::typeMismatch();
            // Importance is carried unchanged by a copy (the flag status is not: filing copies a
            // mail with its flag cleared).
            if (archived->importance() != item->importance())
                continue;
            if (archived->attachments()->count() != item->attachments()->count())
                continue;
            outlook::MailText archivedText;
            outlook::MailText itemText;
            archivedText.attach(archived);
            itemText.attach(item);
            // Texts the same as they stand are the same without their white space.
            const QString archivedBody = archivedText.text();
            const QString itemBody = itemText.text();
            if (archivedBody == itemBody || ArchiveUtils::TrimAll(archivedBody) == ArchiveUtils::TrimAll(itemBody))
                found.append(archived);
        }
        return found;
    });
}

QList<std::shared_ptr<outlook::Item>> StoreModel::mailCandidates(
    const std::shared_ptr<outlook::Item>& item, const SearchItem& wanted, const FilingContext& filing)
{
    if (LookAhead* ahead = filing.memo().lookAhead(); ahead && ahead->holds(item))
        return lookAheadCandidates(*ahead, item, filing);
    // A present list answers as it stands; without one, the folder's index does, so that a first
    // look-up costs no more than the next however large the store has grown.
    if (!m_searchList)
        return indexedCandidates(item, &filing.memo());
    const QStringList entryIDs = listedCandidates(wanted);
    QList<std::shared_ptr<outlook::Item>> candidates;
    if (entryIDs.isEmpty())
        return candidates;
    const QString storeID = requireFolder(&filing.memo())->storeID();
    const std::shared_ptr<outlook::NameSpace> session = filing.session();
    if (!session)
        throw AutomationError::objectNotSet();
    for (const QString& entryID : entryIDs)
        candidates.append(session->getItemFromID(entryID, storeID));
    return candidates;
}

QList<std::shared_ptr<outlook::Item>> StoreModel::lookAheadCandidates(
    LookAhead& ahead, const std::shared_ptr<outlook::Item>& item, const FilingContext& filing)
{
    const auto keyOf = [](const outlook::Item& mail) -> QString {
        const QDateTime received = mail.property(QStringLiteral("ReceivedTime")).toDateTime();
        return (received.isValid() ? QString::number(received.toSecsSinceEpoch()) : QString()) + QLatin1Char('|')
            + mail.subject();
    };
    const std::shared_ptr<outlook::Folder> folder = requireFolder(&filing.memo());
    // The folder's place in its store file, known without a query.
    const QString storeKey = folder->storeID() + QLatin1Char('|') + QString::number(folder->folderId());
    const LookAhead::Read* read = ahead.read(storeKey);
    if (!read) {
        // The folder's index gives the mails of every look-ahead mail's second and subject in one
        // query; each key's list holds the one met later first, as a list built now would.
        QList<std::pair<QDateTime, QString>> wanted;
        for (const std::shared_ptr<outlook::Item>& each : ahead.items()) {
            if (each && isMail(*each))
                wanted.append({ each->property(QStringLiteral("ReceivedTime")).toDateTime(), each->subject() });
        }
        const QList<std::shared_ptr<outlook::Item>> mails = folder->items()->mailReceivedWithSubject(wanted);
        LookAhead::Read byKey;
        for (auto mail = mails.crbegin(); mail != mails.crend(); ++mail)
            byKey[keyOf(**mail)].append(*mail);
        ahead.keep(storeKey, std::move(byKey));
        read = ahead.read(storeKey);
    }
    return read->value(keyOf(*item));
}

bool StoreModel::holdsCopyOf(const std::shared_ptr<outlook::Item>& item)
{
    const QString name = EngineProcessValues::identityPropertyName();
    if (name.isEmpty())
        return false;
    const std::optional<QString> carried = ItemMarks::carriedIdentity(requireObject(item));
    const std::optional<QString> identity = carried ? carried : ItemMarks::identityOf(*item);
    if (!identity)
        return false;
    const auto matching
        = requireFolder()->items()->restrict(outlook::Filter::compare(name, QStringLiteral("="), *identity));
    // An item stamped with its identity is held by its own copies: a copy of it, or a copy of the
    // same source when the item is an archived copy itself (a recurring item carried over). One
    // never stamped (imported) is held by any copy of its formed identity.
    const std::optional<QString> origin = carried ? ItemMarks::identitySource(*item) : std::nullopt;
    for (const std::shared_ptr<outlook::Item>& candidate : *matching) {
        if (candidate->typeName() != item->typeName())
            continue;
        if (!carried || ItemMarks::standsFor(*candidate, *item)
            || (origin && ItemMarks::identitySource(*candidate) == origin))
            return true;
    }
    return false;
}

// ---- Adding and importing items ----

bool StoreModel::add(const ItemKind& kind, const std::shared_ptr<outlook::Item>& item, const QString& category,
    const FilingContext& filing)
{
    return ArchiveCopy::run(*this, ArchiveCopy::Verb::Add, kind, item, category, filing);
}

bool StoreModel::importItem(const ItemKind& kind, const std::shared_ptr<outlook::Item>& item, const QString& category,
    const FilingContext& filing)
{
    return ArchiveCopy::run(*this, ArchiveCopy::Verb::Import, kind, item, category, filing);
}

bool StoreModel::addGeneric(
    const std::shared_ptr<outlook::Item>& item, const QString& category, const FilingContext& filing)
{
    return s_trap.value("AddGenericItem", false, [&] {
        const ItemKind* kind = filedKindOf(item);
        return kind && add(*kind, item, category, filing);
    });
}

bool StoreModel::importGeneric(
    const std::shared_ptr<outlook::Item>& item, const QString& category, const FilingContext& filing)
{
    return s_trap.value("ImportGenericItem", false, [&] {
        const ItemKind* kind = filedKindOf(item);
        return kind && importItem(*kind, item, category, filing);
    });
}

// ---- The general operations by family ----

namespace {
    // The row of a family's typed operations; nullptr for a family whose add and import take any
    // item, which goes by its own kind.
    const ItemKind* familyKind(ItemFamily family)
    {
        const FamilyRoute& route = FamilyRoute::of(family);
        if (!route.files())
            throw AutomationError::invalidCall();
        if (route.typeName.isEmpty())
            return nullptr;
        const ItemKind* kind = ItemKinds::of(route.typeName);
        if (!kind)
            throw AutomationError::invalidCall();
        return kind;
    }
} // namespace

bool StoreModel::add(
    ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    const ItemKind* kind = familyKind(family);
    // In a store made over an earlier configuration's copies, a copy equivalent to the item stands
    // for it already, unseen by the filing's look-up: none is made beside it, and the store counts
    // as met by the run as it would had the copy been made now (its watermark moves on).
    if (m_madeOverCopies) {
        // Looked up as the filing looks the item up: one archived without an identity (a meeting
        // request, a report) is found as the same object.
        const Found copies = findItem(FamilyRoute::lookupFamilyOf(family, item), filing, item);
        for (const std::shared_ptr<outlook::Item>& copy : copies.value_or(QList<std::shared_ptr<outlook::Item>>())) {
            if (ItemComparison::compare(FamilyRoute::of(family).comparison, item, copy)
                == osCompareItemResults::osEquivalent) {
                markTouched();
                return true;
            }
        }
    }
    return kind ? add(*kind, item, category, filing) : addGeneric(item, category, filing);
}

bool StoreModel::importItem(
    ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    const ItemKind* kind = familyKind(family);
    return kind ? importItem(*kind, item, category, filing) : importGeneric(item, category, filing);
}

StoreModel::Found StoreModel::findItem(
    ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item)
{
    const FamilyRoute& route = FamilyRoute::of(family);
    switch (route.lookup) {
    case FamilyRoute::Lookup::ByItemKind:
        return findGeneric(item, filing);
    case FamilyRoute::Lookup::SearchList:
        return findMail(item, filing);
    case FamilyRoute::Lookup::SameObject:
        return findObject(item, &filing.memo());
    case FamilyRoute::Lookup::Identity:
        break;
    }
    return findByIdentity(item, route.typeName, &filing.memo());
}

bool StoreModel::deleteItem(ItemFamily family, const std::shared_ptr<outlook::Item>& item)
{
    const FamilyRoute& route = FamilyRoute::of(family);
    if (route.removal != FamilyRoute::Removal::ThroughCovering)
        throw AutomationError::invalidCall();
    return deleteMail(route.deleteMember, item);
}

QList<std::shared_ptr<outlook::Item>> StoreModel::extendedRecurences(ItemFamily family)
{
    const FamilyRoute& route = FamilyRoute::of(family);
    if (!route.gathersRecurences())
        throw AutomationError::invalidCall();
    return extendedRecurences(route.recurencesMember, route.typeName);
}

FilingContext StoreModel::filingContext() const
{
    return FilingContext(QString(), {}, [this]() -> std::shared_ptr<outlook::NameSpace> {
        const std::shared_ptr<StoreOwner> agentStore = parent();
        return agentStore ? agentStore->nameSpace() : nullptr;
    });
}

// ---- Deleting mail and recurring items past the span ----

bool StoreModel::deleteMail(const char* routine, const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value(routine, false, [&] {
        if (!isMail(requireObject(item)))
            throw AutomationError::typeMismatch();
        if (m_searchList)
            removeFromSearchList(item);
        item->deleteItem();
        return true;
    });
}

QList<std::shared_ptr<outlook::Item>> StoreModel::extendedRecurences(const char* routine, const QString& typeName)
{
    QList<std::shared_ptr<outlook::Item>> found;
    std::shared_ptr<outlook::Items> recurring;
    // No folder or no filtered collection: nothing to walk, and nothing logged here.
    try {
        const std::shared_ptr<outlook::Folder> storeFolder = folder();
        if (!storeFolder)
            return found;
        recurring = storeFolder->items()->restrict(QStringLiteral("[IsRecurring] = 'True'"));
    } catch (const std::exception& failure) {
        if (ErrorTrap::PassOn::passesOn(failure))
            throw;
        return found;
    }
    s_trap.run(routine, [&] {
        for (const std::shared_ptr<outlook::Item>& item : *recurring) {
            if (item->typeName() != typeName)
                continue;
            const std::optional<FileSpan> span = FileSpan::of(item);
            if (!span)
                continue;
            const qint64 first = AutomationDateTime::toLinearMsecs(span->first);
            const qint64 last = AutomationDateTime::toLinearMsecs(span->last);
            // A series without an end reaches past every store's end, so that later stores get it.
            if (first < AutomationDateTime::toLinearMsecs(m_settings.firstEntry()) || span->noEndDate
                || last > AutomationDateTime::toLinearMsecs(m_settings.lastEntry()))
                found.append(item);
        }
    });
    return found;
}

} // namespace qv
