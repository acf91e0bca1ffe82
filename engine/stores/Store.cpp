#include "engine/stores/Store.h"

#include "engine/core/ItemKind.h"

#include "engine/core/EngineProcessValues.h"
#include "archiveutils/ArchiveUtils.h"
#include "engine/core/EngineUtils.h"
#include "interfaces/SettingVariant.h"
#include "archiveutils/FolderNameTemplate.h"
#include "engine/core/FileSpan.h"
#include "engine/history/ModelKey.h"
#include "engine/stores/ArchiveCopy.h"
#include "engine/stores/ItemMarks.h"
#include "engine/stores/StoreOwner.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Attachments.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/MailText.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/UserProperties.h"
#include "platform/runtime/AutomationDateTime.h"

#include <algorithm>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), Store::module);

    // How each key is read: FolderFormat is made empty when missing, the span is only read, the
    // watermark is made holding 0.
    const ConfigSetting<QString> s_folderFormat { "FolderFormat", "", QVariant(), MissingKey::Create,
        &SettingVariant::toText };
    const ConfigSetting<AutomationDate> s_firstEntry { "FirstEntry", "", QVariant(), MissingKey::Leave,
        &SettingVariant::toDate };
    const ConfigSetting<AutomationDate> s_lastEntry { "LastEntry", "", QVariant(), MissingKey::Leave,
        &SettingVariant::toDate };
    const ConfigSetting<AutomationDate> s_fileWatermark { "FileWatermark", "Date", qint16(0), MissingKey::Create,
        &SettingVariant::toDate };
    const ConfigSetting<qint32> s_itemsCount { "ItemsCount", "", QVariant(), MissingKey::Create,
        &SettingVariant::toLong };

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

    bool isTaskRequest(const QString& type)
    {
        const ItemKind* kind = ItemKinds::of(type);
        return kind && kind->foundAsObject;
    }
} // namespace

Store::Store()
    : m_settings(s_trap, QString())
{
}

Store::~Store() = default;

// ---- The store's keys and folder ----

void Store::setMyRoot(const QString& key)
{
    s_trap.run("MyRoot", [&] {
        if (ConfigClient::root().Entry(key, true)) {
            m_myRoot = key;
            m_settings.setKey(key);
        }
    });
}

qint16 Store::index()
{
    return s_trap.value("Index", qint16(0), [&] { return ModelKey::indexOfReference(m_myRoot); });
}

ObjectHandle Store::parentHandle()
{
    const std::shared_ptr<StoreOwner> held = parent();
    return held ? held->automationHandle() : ObjectHandle();
}

std::shared_ptr<StoreOwner> Store::requireParent() const
{
    std::shared_ptr<StoreOwner> held = parent();
    if (!held)
        throw AutomationError::objectNotSet();
    return held;
}

QString Store::folderFormat()
{
    return m_settings.get(s_folderFormat);
}

void Store::setFolderFormat(const QString& format)
{
    s_trap.run("FolderFormat", [&] {
        const QString stored = SettingVariant::toText(m_settings.entry(s_folderFormat.name()).GetContent());
        if (stored.isEmpty()) {
            m_settings.entry(s_folderFormat.name()).SetContent(format);
            return;
        }
        if (stored == format)
            return;
        const QString newName = FolderNameTemplate::CreateFolderName(firstEntry(), lastEntry(), format);
        if (newName.isEmpty()) {
            s_trap.log("FolderFormat", QStringLiteral("Unable to create valid new Period Folder Name"));
            return;
        }
        // The folder is renamed first, so that the stored template names it while a rename fails.
        requireFolder()->setName(newName);
        RunScope::invalidate();
        m_settings.entry(s_folderFormat.name()).SetContent(format);
    });
}

AutomationDate Store::firstEntry()
{
    if (const AutomationDate* kept = m_keptFirstEntry.get())
        return *kept;
    return m_keptFirstEntry.keep(m_settings.get(s_firstEntry));
}

void Store::setFirstEntry(AutomationDate value)
{
    m_settings.set(s_firstEntry, value);
}

AutomationDate Store::lastEntry()
{
    if (const AutomationDate* kept = m_keptLastEntry.get())
        return *kept;
    return m_keptLastEntry.keep(m_settings.get(s_lastEntry));
}

void Store::setLastEntry(AutomationDate value)
{
    m_settings.set(s_lastEntry, value);
}

AutomationDate Store::fileWatermark()
{
    return m_settings.get(s_fileWatermark);
}

QString Store::folderName()
{
    return s_trap.value("FolderName", QString(),
        [&] { return FolderNameTemplate::CreateFolderName(firstEntry(), lastEntry(), folderFormat()); });
}

std::shared_ptr<outlook::Folder> Store::folder()
{
    return s_trap.value("Folder", std::shared_ptr<outlook::Folder>(), [&]() -> std::shared_ptr<outlook::Folder> {
        // The folder found earlier in the run, while its store is attached and it keeps its name.
        // Another program can rename it only between the run's transactions on its file, and this
        // one renames through the archive, which drops what the run kept: within one transaction
        // the name is read once.
        if (const KeptFolder* kept = m_keptFolder.get()) {
            const std::shared_ptr<outlook::Store> file = kept->folder->store();
            const quint64 batch = file->batchSerial();
            const bool seenInThisBatch = batch != 0 && batch == kept->seenInBatch;
            if (file->isOpen() && (seenInThisBatch || kept->folder->name() == kept->name)) {
                if (!seenInThisBatch)
                    m_keptFolder.keep({ kept->folder, kept->name, batch });
                return m_keptFolder.get()->folder;
            }
            m_keptFolder.drop();
        }
        const std::shared_ptr<StoreOwner> agentStore = requireParent();
        const std::shared_ptr<outlook::Folder> parentFolder = agentStore->folder();
        if (!parentFolder) {
            s_trap.log("Folder", QStringLiteral("Unable to get parent Folder"));
            return nullptr;
        }
        const QString name = folderName();
        std::shared_ptr<outlook::Folder> found
            = folderNamed(parentFolder, name, EngineUtils::FolderType(agentStore->agentTypeName()));
        if (!found)
            s_trap.log("Folder", QStringLiteral("Unable to create new Folder: ") + name);
        else
            m_keptFolder.keep({ found, name, found->store()->batchSerial() });
        return found;
    });
}

std::shared_ptr<outlook::Folder> Store::folderNamed(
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

bool Store::hasFolder()
{
    return s_trap.value("Folder", false, [&] {
        const std::shared_ptr<outlook::Folder> parentFolder = requireParent()->folder();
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

std::shared_ptr<outlook::Folder> Store::requireFolder()
{
    std::shared_ptr<outlook::Folder> found = folder();
    if (!found)
        throw AutomationError::objectNotSet();
    return found;
}

qint32 Store::itemsCount()
{
    return s_trap.value("ItemsCount", qint32(0), [&] { return qint32(requireFolder()->items()->count()); });
}

std::shared_ptr<outlook::Items> Store::items()
{
    return s_trap.value("Items", std::shared_ptr<outlook::Items>(), [&] {
        if (!m_itemsCache)
            m_itemsCache = requireFolder()->items();
        m_itemsCache->setColumns(QStringLiteral("ReceivedTime"));
        return m_itemsCache;
    });
}

void Store::RefreshItemsCache()
{
    s_trap.run("RefreshItemsCache", [&] {
        std::shared_ptr<outlook::Items> fresh = requireFolder()->items();
        m_itemsCache = fresh;
        m_settings.write(s_itemsCount, qint32(fresh->count()));
        fresh->setColumns(QStringLiteral("ReceivedTime"));
    });
}

bool Store::ResetWatermark()
{
    return s_trap.value("ResetWatermark", false, [&] {
        if (m_touched) {
            // The newest modification among the folder's items, read from that one item.
            AutomationDate newest {};
            const auto folderItems = requireFolder()->items();
            folderItems->sort(QStringLiteral("[LastModificationTime]"), true);
            if (const std::shared_ptr<outlook::Item> item = folderItems->getFirst())
                newest = std::max(newest, dateOf(item->lastModificationTime()));
            m_settings.write(s_fileWatermark, newest);
        }
        return true;
    });
}

bool Store::ResetSearchItems()
{
    m_searchList.reset();
    return true;
}

// ---- Identity, stamp and category ----

QString Store::GetStowletID(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("GetStowletID", QString(), [&] {
        const std::optional<QString> identity = ItemMarks::identityOf(requireObject(item));
        if (!identity)
            throw AutomationError::overflow();
        return *identity;
    });
}

bool Store::CreateUserProperties()
{
    return s_trap.value("CreateUserProperties", false, [&] { return defineFields(requireFolder()); });
}

bool Store::defineFields(const std::shared_ptr<outlook::Folder>& folder)
{
    const auto folderItems = folder->items();
    // The throw-away item only carries the fields into the folder's definition, which the folder
    // takes at once: it is never saved, so that no empty item can stay in the folder (as one
    // would when the engine stopped between its save and its delete).
    std::shared_ptr<outlook::Item> scratch = folderItems->add();
    if (isMail(*scratch))
        scratch = folderItems->add(outlook::Folder::PostItems);
    const QString type = scratch->typeName();
    const bool withFields = type == QLatin1String("PostItem") || type == QLatin1String("AppointmentItem")
        || type == QLatin1String("TaskItem") || type == QLatin1String("JournalItem")
        || type == QLatin1String("ContactItem") || type == QLatin1String("NoteItem");
    if (!withFields)
        return false;
    const auto properties = ItemMarks::propertiesOf(*scratch);
    properties->add(EngineProcessValues::identityPropertyName(), outlook::UserProperties::Text, true);
    properties->add(EngineProcessValues::modStampPropertyName(), outlook::UserProperties::Number, true);
    return true;
}

bool Store::CategoryPresent(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return s_trap.value(
        "AddCategory", false, [&] { return ItemMarks::categoryPresent(requireObject(item).categories(), category); });
}

bool Store::AddCategory(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return s_trap.value("AddCategory", false, [&] {
        // No category is added for an empty text (a carried-over copy keeps the categories it has).
        if (category.isEmpty())
            return true;
        const QString categories = requireObject(item).categories();
        if (categories.isEmpty())
            item->setCategories(category);
        else if (!CategoryPresent(item, category))
            item->setCategories(categories + QStringLiteral(", ") + category);
        return true;
    });
}

// ---- Finding archived copies ----

Store::Found Store::FindGenericItem(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("FindGenericItem", Found(), [&]() -> Found {
        const QString type = requireObject(item).typeName();
        if (type == QLatin1String("MailItem"))
            return FindMailItem(item);
        if (isTaskRequest(type))
            return FindObject(item);
        for (const char* byIdentity : { "PostItem", "AppointmentItem", "ContactItem", "DistListItem", "NoteItem",
                 "TaskItem", "JournalItem", "ReportItem", "DocumentItem", "MeetingItem" }) {
            if (type == QLatin1String(byIdentity))
                return FindByIdentity(item, type);
        }
        return std::nullopt;
    });
}

Store::Found Store::FindByIdentity(const std::shared_ptr<outlook::Item>& item, const QString& typeName)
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
        const auto matching = requireFolder()->items()->restrict(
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

Store::Found Store::FindObject(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("FindObject", Found(), [&]() -> Found {
        const QString type = requireObject(item).typeName();
        // Looked up in the folder's creation-time index; only the items created in that second
        // with that subject are read.
        const auto matching = requireFolder()
                                  ->items()
                                  ->restrict(outlook::Filter::compare(
                                      QStringLiteral("CreationTime"), QStringLiteral("="), item->creationTime()))
                                  ->restrict(outlook::Filter::compare(
                                      QStringLiteral("Subject"), QStringLiteral("="), item->subject()));
        QList<std::shared_ptr<outlook::Item>> found;
        for (const std::shared_ptr<outlook::Item>& candidate : *matching) {
            if (candidate->typeName() == type)
                found.append(candidate);
        }
        return found;
    });
}

Store::Found Store::FindPostItem(const std::shared_ptr<outlook::Item>& item)
{
    return FindByIdentity(item, QStringLiteral("PostItem"));
}

Store::Found Store::FindAppointmentItem(const std::shared_ptr<outlook::Item>& item)
{
    return FindByIdentity(item, QStringLiteral("AppointmentItem"));
}

Store::Found Store::FindContactItem(const std::shared_ptr<outlook::Item>& item)
{
    return FindByIdentity(item, QStringLiteral("ContactItem"));
}

Store::Found Store::FindDistListItem(const std::shared_ptr<outlook::Item>& item)
{
    return FindByIdentity(item, QStringLiteral("DistListItem"));
}

Store::Found Store::FindNoteItem(const std::shared_ptr<outlook::Item>& item)
{
    return FindByIdentity(item, QStringLiteral("NoteItem"));
}

Store::Found Store::FindTaskItem(const std::shared_ptr<outlook::Item>& item)
{
    return FindByIdentity(item, QStringLiteral("TaskItem"));
}

Store::Found Store::FindJournalItem(const std::shared_ptr<outlook::Item>& item)
{
    return FindByIdentity(item, QStringLiteral("JournalItem"));
}

Store::Found Store::FindReportItem(const std::shared_ptr<outlook::Item>& item)
{
    return FindByIdentity(item, QStringLiteral("ReportItem"));
}

Store::Found Store::FindDocumentItem(const std::shared_ptr<outlook::Item>& item)
{
    return FindByIdentity(item, QStringLiteral("DocumentItem"));
}

Store::Found Store::FindMeetingItem(const std::shared_ptr<outlook::Item>& item)
{
    return FindByIdentity(item, QStringLiteral("MeetingItem"));
}

// ---- The mail search list ----

SearchItem Store::searchItemOf(outlook::Item& item)
{
    SearchItem entry;
    entry.ReceivedTime = dateOf(item.property(QStringLiteral("ReceivedTime")).toDateTime());
    entry.Subject = item.subject();
    entry.EntryID = item.entryID();
    return entry;
}

bool Store::BuildSearchList()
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

bool Store::AddItemToSearchList(const std::shared_ptr<outlook::Item>& item)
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

bool Store::RemoveItemFromSearchList(const std::shared_ptr<outlook::Item>& item)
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

Store::Found Store::FindMailItem(const std::shared_ptr<outlook::Item>& item)
{
    if (!m_searchList)
        BuildSearchList();
    return s_trap.value("FindMailItem", Found(), [&]() -> Found {
        const SearchItem wanted = searchItemOf(requireObject(item));
        QStringList candidates;
        const auto [first, last] = m_searchList->receivedAt(wanted.ReceivedTime);
        for (auto entry = first; entry != last; ++entry) {
            if (entry->Subject == wanted.Subject)
                candidates.append(entry->EntryID);
        }
        QList<std::shared_ptr<outlook::Item>> found;
        if (candidates.isEmpty())
            return found;
        const QString storeID = requireFolder()->storeID();
        const std::shared_ptr<outlook::NameSpace> session = requireParent()->nameSpace();
        if (!session)
            throw AutomationError::objectNotSet();
        for (const QString& entryID : candidates) {
            const std::shared_ptr<outlook::Item> archived = session->getItemFromID(entryID, storeID);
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
            if (ArchiveUtils::TrimAll(archivedText.text()) == ArchiveUtils::TrimAll(itemText.text()))
                found.append(archived);
        }
        return found;
    });
}

bool Store::holdsCopyOf(const std::shared_ptr<outlook::Item>& item)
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

// ---- Adding items ----

bool Store::AddGenericItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return s_trap.value("AddGenericItem", false, [&] {
        const QString type = requireObject(item).typeName();
        if (type == QLatin1String("PostItem"))
            return AddPostItem(item, category);
        if (type == QLatin1String("MailItem"))
            return AddMailItem(item, category);
        if (type == QLatin1String("AppointmentItem"))
            return AddAppointmentItem(item, category);
        if (type == QLatin1String("ContactItem"))
            return AddContactItem(item, category);
        if (type == QLatin1String("DistListItem"))
            return AddDistListItem(item, category);
        if (type == QLatin1String("NoteItem"))
            return AddNoteItem(item, category);
        if (type == QLatin1String("TaskItem"))
            return AddTaskItem(item, category);
        if (type == QLatin1String("JournalItem"))
            return AddJournalItem(item, category);
        if (type == QLatin1String("ReportItem"))
            return AddReportItem(item, category);
        if (type == QLatin1String("DocumentItem"))
            return AddDocumentItem(item, category);
        if (type == QLatin1String("MeetingItem"))
            return AddMeetingItem(item, category);
        if (isTaskRequest(type))
            return AddObject(item, category);
        return false;
    });
}

bool Store::AddObject(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(*this, QStringLiteral("AddObject"), item, category, ArchiveCopy::plainAdd(QString()));
}

bool Store::AddMailItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(*this, QStringLiteral("AddMailItem"), item, category, ArchiveCopy::mailAdd());
}

bool Store::AddMeetingItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(
        *this, QStringLiteral("AddMeetingItem"), item, category, ArchiveCopy::plainAdd(QStringLiteral("MeetingItem")));
}

bool Store::AddReportItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(
        *this, QStringLiteral("AddReportItem"), item, category, ArchiveCopy::plainAdd(QStringLiteral("ReportItem")));
}

bool Store::AddContactItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(*this, QStringLiteral("AddContactItem"), item, category,
        ArchiveCopy::stampedAdd(QStringLiteral("ContactItem")));
}

bool Store::AddDistListItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(*this, QStringLiteral("AddDistListItem"), item, category,
        ArchiveCopy::stampedAdd(QStringLiteral("DistListItem")));
}

bool Store::AddPostItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(
        *this, QStringLiteral("AddPostItem"), item, category, ArchiveCopy::stampedAdd(QStringLiteral("PostItem")));
}

bool Store::AddAppointmentItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(*this, QStringLiteral("AddAppointmentItem"), item, category,
        ArchiveCopy::stampedAdd(QStringLiteral("AppointmentItem")));
}

bool Store::AddTaskItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(
        *this, QStringLiteral("AddTaskItem"), item, category, ArchiveCopy::stampedAdd(QStringLiteral("TaskItem")));
}

bool Store::AddNoteItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(
        *this, QStringLiteral("AddNoteItem"), item, category, ArchiveCopy::stampedAdd(QStringLiteral("NoteItem")));
}

bool Store::AddJournalItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(*this, QStringLiteral("AddJournalItem"), item, category,
        ArchiveCopy::stampedAdd(QStringLiteral("JournalItem")));
}

bool Store::AddDocumentItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(*this, QStringLiteral("AddDocumentItem"), item, category,
        ArchiveCopy::stampedAdd(QStringLiteral("DocumentItem")));
}

// ---- Importing items ----

bool Store::ImportGenericItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return s_trap.value("ImportGenericItem", false, [&] {
        const QString type = requireObject(item).typeName();
        if (type == QLatin1String("PostItem"))
            return ImportPostItem(item, category);
        if (type == QLatin1String("MailItem"))
            return ImportMailItem(item, category);
        if (type == QLatin1String("AppointmentItem"))
            return ImportAppointmentItem(item, category);
        if (type == QLatin1String("ContactItem"))
            return ImportContactItem(item, category);
        if (type == QLatin1String("DistListItem"))
            return ImportDistListItem(item, category);
        if (type == QLatin1String("NoteItem"))
            return ImportNoteItem(item, category);
        if (type == QLatin1String("TaskItem"))
            return ImportTaskItem(item, category);
        if (type == QLatin1String("JournalItem"))
            return ImportJournalItem(item, category);
        if (type == QLatin1String("ReportItem"))
            return ImportReportItem(item, category);
        if (type == QLatin1String("DocumentItem"))
            return ImportDocumentItem(item, category);
        if (type == QLatin1String("MeetingItem"))
            return ImportMeetingItem(item, category);
        if (isTaskRequest(type))
            return ImportObject(item, category);
        return false;
    });
}

bool Store::ImportObject(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(*this, QStringLiteral("ImportObject"), item, category, ArchiveCopy::plainImport(QString()));
}

bool Store::ImportMailItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    ArchiveCopy::Steps steps = ArchiveCopy::plainImport(QStringLiteral("MailItem"));
    steps.holdFlag = true;
    return ArchiveCopy::run(*this, QStringLiteral("ImportMailItem"), item, category, steps);
}

bool Store::ImportMeetingItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(*this, QStringLiteral("ImportMeetingItem"), item, category,
        ArchiveCopy::plainImport(QStringLiteral("MeetingItem")));
}

bool Store::ImportReportItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    ArchiveCopy::Steps steps = ArchiveCopy::plainImport(QStringLiteral("ReportItem"));
    steps.folderAgain = true;
    steps.category = ArchiveCopy::CategoryStep::AfterMove;
    steps.saveCopy = true;
    return ArchiveCopy::run(*this, QStringLiteral("ImportReportItem"), item, category, steps);
}

bool Store::ImportContactItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    ArchiveCopy::Steps steps = ArchiveCopy::plainImport(QStringLiteral("ContactItem"));
    steps.saveCopy = true;
    return ArchiveCopy::run(*this, QStringLiteral("ImportContactItem"), item, category, steps);
}

bool Store::ImportDistListItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(*this, QStringLiteral("ImportDistListItem"), item, category,
        ArchiveCopy::plainImport(QStringLiteral("DistListItem")));
}

bool Store::ImportPostItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return ArchiveCopy::run(
        *this, QStringLiteral("ImportPostItem"), item, category, ArchiveCopy::plainImport(QStringLiteral("PostItem")));
}

bool Store::ImportAppointmentItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    ArchiveCopy::Steps steps = ArchiveCopy::plainImport(QStringLiteral("AppointmentItem"));
    steps.reminderOff = true;
    return ArchiveCopy::run(*this, QStringLiteral("ImportAppointmentItem"), item, category, steps);
}

bool Store::ImportTaskItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    ArchiveCopy::Steps steps = ArchiveCopy::plainImport(QStringLiteral("TaskItem"));
    steps.clearCompletedRecurrence = true;
    steps.category = ArchiveCopy::CategoryStep::AfterMove;
    // The category is put on after the move; saved, so that the archived copy keeps it.
    steps.saveCopy = true;
    return ArchiveCopy::run(*this, QStringLiteral("ImportTaskItem"), item, category, steps);
}

bool Store::ImportNoteItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    ArchiveCopy::Steps steps = ArchiveCopy::plainImport(QStringLiteral("NoteItem"));
    steps.noteLeftover = true;
    steps.category = ArchiveCopy::CategoryStep::AfterMove;
    // The category is put on after the move; saved, so that the archived copy keeps it.
    steps.saveCopy = true;
    return ArchiveCopy::run(*this, QStringLiteral("ImportNoteItem"), item, category, steps);
}

bool Store::ImportJournalItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    ArchiveCopy::Steps steps = ArchiveCopy::plainImport(QStringLiteral("JournalItem"));
    steps.saveCopy = true;
    return ArchiveCopy::run(*this, QStringLiteral("ImportJournalItem"), item, category, steps);
}

bool Store::ImportDocumentItem(const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    ArchiveCopy::Steps steps = ArchiveCopy::plainImport(QStringLiteral("DocumentItem"));
    steps.saveCopy = true;
    return ArchiveCopy::run(*this, QStringLiteral("ImportDocumentItem"), item, category, steps);
}

// ---- Deleting mail and recurring items past the span ----

bool Store::deleteMail(const char* routine, const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value(routine, false, [&] {
        if (!isMail(requireObject(item)))
            throw AutomationError::typeMismatch();
        if (m_searchList)
            RemoveItemFromSearchList(item);
        item->deleteItem();
        return true;
    });
}

bool Store::DeleteGenericItem(const std::shared_ptr<outlook::Item>& item)
{
    return deleteMail("DeleteGenericItem", item);
}

bool Store::DeleteMailItem(const std::shared_ptr<outlook::Item>& item)
{
    return deleteMail("DeleteMailItem", item);
}

QList<std::shared_ptr<outlook::Item>> Store::extendedRecurences(const char* routine, const QString& typeName)
{
    QList<std::shared_ptr<outlook::Item>> found;
    std::shared_ptr<outlook::Items> recurring;
    // No folder or no filtered collection: nothing to walk, and nothing logged here.
    try {
        const std::shared_ptr<outlook::Folder> storeFolder = folder();
        if (!storeFolder)
            return found;
        recurring = storeFolder->items()->restrict(QStringLiteral("[IsRecurring] = 'True'"));
    } catch (const std::exception&) {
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
            if (first < AutomationDateTime::toLinearMsecs(firstEntry()) || span->noEndDate
                || last > AutomationDateTime::toLinearMsecs(lastEntry()))
                found.append(item);
        }
    });
    return found;
}

QList<std::shared_ptr<outlook::Item>> Store::GetExtendedAppointmentRecurences()
{
    return extendedRecurences("GetExtendedAppointmentRecurences", QStringLiteral("AppointmentItem"));
}

QList<std::shared_ptr<outlook::Item>> Store::GetExtendedTaskRecurences()
{
    return extendedRecurences("GetExtendedTaskRecurences", QStringLiteral("TaskItem"));
}

} // namespace qv
