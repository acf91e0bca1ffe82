#include "engine/stores/AgentStore.h"

#include "interfaces/SettingVariant.h"
#include "engine/core/FileSpan.h"
#include "engine/core/SpanRouting.h"
#include "engine/core/EngineUtils.h"
#include "archiveutils/FolderNameTemplate.h"
#include "engine/core/PeriodArithmetic.h"
#include "engine/history/ItemFamily.h"
#include "engine/history/ModelKey.h"
#include "engine/stores/AgentStoreOwner.h"
#include "engine/stores/Store.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/WriteBatch.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"
#include "platform/runtime/NumberText.h"

#include <limits>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), AgentStore::module);

    const ConfigSetting<QString> s_folderName { "FolderName", "String", QString(), MissingKey::Create,
        &SettingVariant::toText };
    // The folder's name before its agent was renamed, until the folder is renamed too.
    constexpr const char* s_previousFolderName = "PreviousFolderName";
    // The agent store's own folder holds mail and posts whatever the agent's type.
    constexpr int s_mailAndPost = 6;

    // The item's span as the filing handed it down, or worked out here (a failure logged) without one.
    std::optional<FileSpan> spanOf(const AgentStore::ItemPtr& item, const std::optional<FileSpan>& handed)
    {
        return handed ? handed : FileSpan::of(item);
    }

    qint64 msecs(AutomationDate date)
    {
        return AutomationDateTime::toLinearMsecs(date);
    }

    // A store's record is complete once it holds its folder-name template, which its creation
    // writes last, after the span.
    bool isCompleteStoreRecord(const ConfigEntryRef& record)
    {
        const ConfigEntryRef format = record.Entry(QStringLiteral("FolderFormat"));
        return format && !SettingVariant::toText(format.GetContent()).isEmpty();
    }

    bool usableRule(const AgentStoreOwner::StoreRule& rule)
    {
        return (rule.units == QLatin1String("Month") || rule.units == QLatin1String("Quarter")
                   || rule.units == QLatin1String("Year"))
            && rule.count >= 1;
    }
} // namespace

AgentStore::AgentStore()
    : m_settings(s_trap, QString())
    , m_stores(std::make_shared<ModelCollection>())
{
}

AgentStore::~AgentStore()
{
    // An agent store let go without Delete still releases its stores' links back to it.
    for (const std::shared_ptr<qv::Store>& store : storeList())
        store->Delete();
}

QList<std::shared_ptr<qv::Store>> AgentStore::storeList() const
{
    return m_stores->values<qv::Store>();
}

qint16 AgentStore::index()
{
    return s_trap.value("Index", qint16(0), [&] { return ModelKey::indexOfReference(myRoot()); });
}

void AgentStore::setMyRoot(const QString& key)
{
    m_settings.setKey(key);
    s_trap.run("MyRoot", [&] { loadStores(key); });
}

void AgentStore::loadStores(const QString& key)
{
    const ConfigEntryRef node = ConfigClient::root().Entry(key, true);
    if (!node)
        return;
    const ConfigEntryRef list = node.Entry(QStringLiteral("Stores"), true);
    if (!list || list.ContentType() == QLatin1String("Empty"))
        return;
    const auto self = std::static_pointer_cast<AgentStore>(shared_from_this());
    for (const ConfigEntryRef& child : list.ConfigEntries()) {
        // A record that a creation stopped before completing names no store: it goes.
        if (!isCompleteStoreRecord(child)) {
            s_trap.log("MyRoot", QStringLiteral("Half-made store record removed: ") + child.SubReference());
            list.Remove(child.Name());
            continue;
        }
        auto store = std::make_shared<qv::Store>();
        store->setParent(self);
        store->setMyRoot(child.SubReference());
        const QString storeKey = QString::number(ModelKey::indexOfReference(store->myRoot()));
        if (!m_stores->add(store, storeKey)) {
            store->Delete();
            throw AutomationError::invalidCall();
        }
    }
}

ObjectHandle AgentStore::parentHandle()
{
    const std::shared_ptr<AgentStoreOwner> held = owner();
    return held ? held->automationHandle() : ObjectHandle();
}

QString AgentStore::folderName()
{
    if (const QString* kept = m_keptFolderName.get())
        return *kept;
    return m_keptFolderName.keep(m_settings.get(s_folderName));
}

void AgentStore::setFolderName(const QString& name)
{
    s_trap.run("FolderName", [&] { ConfigClient::root().SetContent(name, m_settings.keyOf("FolderName")); });
}

std::shared_ptr<qv::Store> AgentStore::findStore(const QString& text)
{
    // A text that starts with a positive number is a collection key, compared exactly.
    if (NumberText::leadingNumber(text) > 0) {
        const auto held = std::dynamic_pointer_cast<qv::Store>(m_stores->find(text));
        if (!held)
            throw AutomationError::invalidCall();
        return held;
    }
    for (const std::shared_ptr<qv::Store>& store : storeList()) {
        if (store->folderName() == text)
            return store;
    }
    return nullptr;
}

QVariant AgentStore::Store(const QVariant& pstrStore)
{
    return s_trap.value("Store", QVariant(), [&]() -> QVariant {
        const QString text = SettingVariant::toOptionalText(pstrStore);
        if (text.isEmpty())
            return toVariant(m_stores->handle());
        const std::shared_ptr<qv::Store> found = findStore(text);
        return toVariant(found ? found->handle() : ObjectHandle());
    });
}

qint64 AgentStore::itemsCount()
{
    return s_trap.value("ItemsCount", qint64(0), [&] {
        qint64 total = 0;
        for (const std::shared_ptr<qv::Store>& store : storeList())
            total += store->itemsCount();
        return total;
    });
}

qint32 AgentStore::ItemsCount()
{
    // Summed wide, so that a sum past the 32-bit range is a logged overflow, not a wrapped count.
    const qint64 total = itemsCount();
    return s_trap.value("ItemsCount", qint32(0), [&] {
        if (total > std::numeric_limits<qint32>::max())
            throw AutomationError::overflow();
        return qint32(total);
    });
}

AutomationDate AgentStore::earliestStore()
{
    return s_trap.value("EarliestStore", AutomationDate {}, [&] {
        // A store without a first date takes no part: it would stand for the earliest of all.
        AutomationDate earliest {};
        for (const std::shared_ptr<qv::Store>& store : storeList()) {
            const AutomationDate first = store->firstEntry();
            if (first == AutomationDate {})
                continue;
            if (earliest == AutomationDate {} || first < earliest)
                earliest = first;
        }
        return earliest;
    });
}

AutomationDate AgentStore::mostRecentStore()
{
    return s_trap.value("MostRecentStore", AutomationDate {}, [&] {
        AutomationDate latest {};
        for (const std::shared_ptr<qv::Store>& store : storeList())
            latest = std::max(latest, store->lastEntry());
        return latest;
    });
}

AutomationDate AgentStore::fileWatermark()
{
    return s_trap.value("FileWatermark", AutomationDate {}, [&] {
        AutomationDate latest {};
        for (const std::shared_ptr<qv::Store>& store : storeList())
            latest = std::max(latest, store->fileWatermark());
        return latest;
    });
}

std::shared_ptr<outlook::Folder> AgentStore::folder()
{
    // The folder found earlier in the run, while its store is attached.
    if (const std::shared_ptr<outlook::Folder>* kept = m_keptFolder.get()) {
        if ((*kept)->store()->isOpen())
            return *kept;
        m_keptFolder.drop();
    }
    return s_trap.value("Folder", std::shared_ptr<outlook::Folder>(), [&]() -> std::shared_ptr<outlook::Folder> {
        const std::shared_ptr<AgentStoreOwner> period = owner();
        const std::shared_ptr<outlook::Folder> periodFolder = period ? period->storeFolder() : nullptr;
        if (!periodFolder) {
            s_trap.log("Folder", QStringLiteral("Unable to get parent Folder"));
            return nullptr;
        }
        const QString name = folderName();
        // An agent renamed while this store was not open left the folder's old name here.
        const ConfigEntryRef previousKey = ConfigClient::root().Entry(m_settings.keyOf(s_previousFolderName));
        const QString previous = previousKey ? SettingVariant::toText(previousKey.GetContent()) : QString();
        const auto subFolders = periodFolder->folders();
        std::shared_ptr<outlook::Folder> current;
        std::shared_ptr<outlook::Folder> renamed;
        const int count = subFolders->count();
        for (int i = 1; i <= count; ++i) {
            std::shared_ptr<outlook::Folder> candidate = subFolders->item(i);
            if (!current && candidate->name() == name)
                current = candidate;
            else if (!renamed && !previous.isEmpty() && candidate->name() == previous)
                renamed = candidate;
        }
        // A folder of the new name wins; one of the old name is left as it is beside it.
        if (current)
            return m_keptFolder.keep(current);
        if (renamed) {
            renamed->setName(name);
            RunScope::invalidate();
            if (previousKey)
                ConfigClient::root().Remove(m_settings.keyOf(s_previousFolderName));
            return renamed;
        }
        std::shared_ptr<outlook::Folder> made = subFolders->add(name, s_mailAndPost);
        if (!made)
            s_trap.log("Folder", QStringLiteral("Unable to create new Folder: ") + name);
        else
            m_keptFolder.keep(made);
        return made;
    });
}

bool AgentStore::ResetSearchItems()
{
    s_trap.run("ResetSearchItems", [&] {
        for (const std::shared_ptr<qv::Store>& store : storeList())
            store->ResetSearchItems();
    });
    return false;
}

bool AgentStore::ResetWatermark()
{
    s_trap.run("ResetWatermark", [&] {
        for (const std::shared_ptr<qv::Store>& store : storeList())
            store->ResetWatermark();
    });
    return false;
}

void AgentStore::Delete()
{
    s_trap.run("Delete", [&] {
        for (const std::shared_ptr<qv::Store>& store : storeList()) {
            m_stores->remove(QString::number(store->index()));
            store->Delete();
        }
        m_stores->clear();
        m_owner.reset();
    });
}

QString AgentStore::agentTypeName()
{
    if (const QString* kept = m_keptAgentTypeName.get())
        return *kept;
    bool found = false;
    const QString typeName = s_trap.value("AgentTypeName", QString(), [&] {
        const std::shared_ptr<AgentStoreOwner> period = owner();
        if (!period)
            throw AutomationError::objectNotSet();
        const QString name = period->agentTypeName(folderName());
        found = true;
        return name;
    });
    return found ? m_keptAgentTypeName.keep(typeName) : typeName;
}

std::shared_ptr<outlook::NameSpace> AgentStore::nameSpace()
{
    return s_trap.value("NameSpace", std::shared_ptr<outlook::NameSpace>(), [&] {
        const std::shared_ptr<AgentStoreOwner> period = owner();
        if (!period)
            throw AutomationError::objectNotSet();
        return period->nameSpace();
    });
}

std::shared_ptr<AgentStoreOwner> AgentStore::requireOwner() const
{
    std::shared_ptr<AgentStoreOwner> period = owner();
    if (!period)
        throw AutomationError::objectNotSet();
    return period;
}

// ---- Store creation ----

qint32 AgentStore::nextStoreNumber()
{
    // The next number after every one in use, loaded or only in the tree, so that a new store
    // never writes into the entry of another.
    qint32 highest = qint32(m_stores->Count());
    for (const std::shared_ptr<qv::Store>& store : storeList())
        highest = std::max<qint32>(highest, store->index());
    const ConfigEntryRef list = ConfigClient::root().Entry(myRoot() + QStringLiteral(".Stores"));
    if (list && list.ContentType() != QLatin1String("Empty")) {
        for (const ConfigEntryRef& child : list.ConfigEntries())
            highest = std::max<qint32>(highest, qint32(NumberText::leadingNumber(child.Name())));
    }
    return highest + 1;
}

std::shared_ptr<qv::Store> AgentStore::CreateNewStore(AutomationDate date)
{
    std::shared_ptr<qv::Store> made;
    QString key;
    try {
        const std::shared_ptr<AgentStoreOwner> period = requireOwner();
        const qint32 number = nextStoreNumber();
        key = myRoot() + QStringLiteral(".Stores.") + QString::number(number);

        const std::optional<AgentStoreOwner::StoreRule> rule = period->storeRule(folderName());
        if (!rule)
            throw AutomationError::objectNotSet();
        AutomationDate first;
        AutomationDate last;
        if (usableRule(*rule)) {
            first
                = PeriodArithmetic::CalculatePeriodStart(period->periodReferenceDate(), date, rule->units, rule->count);
            last = PeriodArithmetic::CalculatePeriodEnd(first, rule->units, rule->count);
        } else {
            // Unusable settings would give a store that holds no date, and a new one for every item:
            // one store over the period's span takes them all.
            first = period->firstEntry();
            last = period->lastEntry();
            s_trap.log("CreateNewStore",
                QStringLiteral("Invalid store units or count for ") + folderName() + QStringLiteral(": \"")
                    + rule->units + QStringLiteral("\" ") + QString::number(rule->count)
                    + QStringLiteral("; one store covers the period"));
        }
        // The store's folder, with its fields, is in the file before the configuration records
        // the store; the record is complete only with its FolderFormat, written last. So a
        // complete record always names a folder of the file, and a kill leaves at most a
        // half-made record, which the next load removes.
        makeStoreFolder(FolderNameTemplate::CreateFolderName(first, last, rule->format));
        auto store = std::make_shared<qv::Store>();
        store->setParent(std::static_pointer_cast<AgentStore>(shared_from_this()));
        store->setMyRoot(key);
        if (store->myRoot() != key)
            throw AutomationError::objectNotSet();
        made = store;
        store->setFirstEntry(first);
        store->setLastEntry(last);
        store->setFolderFormat(rule->format);
        if (!m_stores->add(store, QString::number(store->index())))
            throw AutomationError::invalidCall();
        EngineUtils::saveArchiveRecord();
    } catch (const std::exception& failure) {
        s_trap.logFailure("CreateNewStore", failure);
        // A half-made store must not be loaded as a real one later.
        if (made) {
            made->Delete();
            s_trap.run("CreateNewStore", [&] {
                const ConfigEntryRef list = ConfigClient::root().Entry(myRoot() + QStringLiteral(".Stores"));
                if (list && ConfigClient::root().Entry(key))
                    list.Remove(key.section(QLatin1Char('.'), -1));
            });
        }
        return nullptr;
    }

    const QString type = agentTypeName();
    if (type == QLatin1String("Calendar"))
        carryOver(made, QStringLiteral("AppointmentItem"));
    if (type == QLatin1String("Tasks"))
        carryOver(made, QStringLiteral("TaskItem"));
    return made;
}

void AgentStore::makeStoreFolder(const QString& name)
{
    const std::shared_ptr<outlook::Folder> parent = folder();
    if (!parent)
        throw AutomationError::objectNotSet();
    const std::shared_ptr<outlook::Folder> made
        = qv::Store::folderNamed(parent, name, EngineUtils::FolderType(agentTypeName()));
    if (!made)
        throw AutomationError::objectNotSet();
    qv::Store::defineFields(made);
    // Committed now, not with the run's next batch: the record written next must not outlive it.
    outlook::WriteBatch::commitPending();
}

void AgentStore::remakeMissingFolders()
{
    s_trap.run("MyRoot", [&] {
        // Without its agent (not loaded yet, or gone) the folder's kind is unknown: the folder is
        // then made on first use.
        if (agentTypeName().isEmpty())
            return;
        for (const std::shared_ptr<qv::Store>& store : storeList()) {
            if (store->hasFolder())
                continue;
            // A store recorded while its folder never reached the file: its folder is made again.
            if (!store->folder())
                continue;
            store->CreateUserProperties();
            s_trap.log("MyRoot", QStringLiteral("Store folder made again: ") + store->myRoot());
        }
    });
}

// Copies into a new store the agent's recurring items of the kind that reach into its span: those
// of every period that reach past their period, and this agent store's own that stay inside it.
// An item the store already holds a copy of is not copied again.
void AgentStore::carryOver(const std::shared_ptr<qv::Store>& made, const QString& typeName)
{
    s_trap.run("CreateNewStore", [&] {
        const std::shared_ptr<AgentStoreOwner> period = requireOwner();
        const bool appointments = typeName == QLatin1String("AppointmentItem");
        const std::optional<QList<ItemPtr>> gathered = period->agentRecurences(folderName(), typeName);
        if (!gathered)
            throw AutomationError::objectNotSet();
        QList<ItemPtr> candidates = *gathered;
        for (const std::shared_ptr<qv::Store>& store : storeList()) {
            const QList<ItemPtr> extended
                = appointments ? store->GetExtendedAppointmentRecurences() : store->GetExtendedTaskRecurences();
            for (const ItemPtr& item : extended) {
                const std::optional<FileSpan> span = FileSpan::of(item);
                if (!span || span->noEndDate)
                    continue;
                if (msecs(span->first) >= msecs(period->firstEntry()) && msecs(span->last) <= msecs(period->lastEntry()))
                    candidates.append(item);
            }
        }
        const AutomationDate first = made->firstEntry();
        const AutomationDate last = made->lastEntry();
        for (const ItemPtr& item : candidates) {
            const std::optional<FileSpan> span = FileSpan::of(item);
            if (!span || !span->hitTest(first, last))
                continue;
            if (made->holdsCopyOf(item))
                continue;
            if (appointments)
                made->AddAppointmentItem(item, QString());
            else
                made->AddTaskItem(item, QString());
        }
    });
}

// ---- Routing ----

std::shared_ptr<qv::Store> AgentStore::coveringStore(AutomationDate date)
{
    return SpanRouting::covering(storeList(), date, SpanRouting::Pick::First);
}

bool AgentStore::routeToOne(const char* routine, const ItemPtr& item, const QString& category, const QString& typeName,
    bool byLastDate, StoreAdd operation, const std::optional<FileSpan>& span)
{
    return s_trap.value(routine, false, [&] {
        requireItemOfType(item, typeName);
        const std::optional<FileSpan> dated = spanOf(item, span);
        if (!dated)
            return false;
        const AutomationDate date = byLastDate ? dated->last : dated->first;
        const std::shared_ptr<qv::Store> store = SpanRouting::coveringOrMade<qv::Store>(
            storeList(), date, SpanRouting::Pick::First, [&](AutomationDate dated) { return CreateNewStore(dated); });
        if (!store) {
            s_trap.log(routine,
                QStringLiteral("Unable to create Store in ") + folderName() + QStringLiteral(" for date: ")
                    + DatePattern::generalDate(date));
            return false;
        }
        return (store.get()->*operation)(item, category);
    });
}

bool AgentStore::routeBySpan(const char* routine, const ItemPtr& item, const QString& category,
    const QString& typeName, StoreAdd operation, const std::optional<FileSpan>& span)
{
    bool result = false;
    s_trap.run(routine, [&] {
        requireItemOfType(item, typeName);
        const std::optional<FileSpan> dated = spanOf(item, span);
        if (!dated) {
            s_trap.log(routine,
                QStringLiteral("File Date Error ") + item->typeName() + QStringLiteral(" - ") + item->subject());
            return;
        }
        // A store is made for the first date only inside the period's own span.
        const std::function<std::shared_ptr<qv::Store>(AutomationDate)> make
            = [&](AutomationDate first) -> std::shared_ptr<qv::Store> {
            if (!SpanRouting::covers(*requireOwner(), first))
                return nullptr;
            std::shared_ptr<qv::Store> made = CreateNewStore(first);
            if (!made) {
                s_trap.log(routine,
                    QStringLiteral("Unable to create Store for Item dated: ")
                        + DatePattern::format(first, QStringLiteral("SHORT DATE")));
            }
            return made;
        };
        const std::function<bool(qv::Store&, bool)> take = [&](qv::Store& store, bool made) {
            // The carry-over may already have brought this recurring item into a new store.
            const bool taken = (made && store.holdsCopyOf(item)) || (store.*operation)(item, category);
            result = result || taken;
            return taken;
        };
        SpanRouting::toEveryReached(*dated, storeList(), make, take);
    });
    return result;
}

bool AgentStore::AddGenericItem(const ItemPtr& item, const QString& category)
{
    return addItem(ItemFamily::Generic, item, category, std::nullopt);
}

bool AgentStore::ImportGenericItem(const ItemPtr& item, const QString& category)
{
    return importItem(ItemFamily::Generic, item, category, std::nullopt);
}

bool AgentStore::AddMailItem(const ItemPtr& item, const QString& category)
{
    return addItem(ItemFamily::Mail, item, category, std::nullopt);
}

bool AgentStore::ImportMailItem(const ItemPtr& item, const QString& category)
{
    return importItem(ItemFamily::Mail, item, category, std::nullopt);
}

bool AgentStore::AddNoteItem(const ItemPtr& item, const QString& category)
{
    return addItem(ItemFamily::Note, item, category, std::nullopt);
}

bool AgentStore::ImportNoteItem(const ItemPtr& item, const QString& category)
{
    return importItem(ItemFamily::Note, item, category, std::nullopt);
}

bool AgentStore::AddContactItem(const ItemPtr& item, const QString& category)
{
    return addItem(ItemFamily::Contact, item, category, std::nullopt);
}

bool AgentStore::ImportContactItem(const ItemPtr& item, const QString& category)
{
    return importItem(ItemFamily::Contact, item, category, std::nullopt);
}

bool AgentStore::AddDistListItem(const ItemPtr& item, const QString& category)
{
    return addItem(ItemFamily::DistList, item, category, std::nullopt);
}

bool AgentStore::ImportDistListItem(const ItemPtr& item, const QString& category)
{
    return importItem(ItemFamily::DistList, item, category, std::nullopt);
}

bool AgentStore::AddAppointmentItem(const ItemPtr& item, const QString& category)
{
    return addItem(ItemFamily::Appointment, item, category, std::nullopt);
}

bool AgentStore::ImportAppointmentItem(const ItemPtr& item, const QString& category)
{
    return importItem(ItemFamily::Appointment, item, category, std::nullopt);
}

bool AgentStore::AddTaskItem(const ItemPtr& item, const QString& category)
{
    return addItem(ItemFamily::Task, item, category, std::nullopt);
}

bool AgentStore::ImportTaskItem(const ItemPtr& item, const QString& category)
{
    return importItem(ItemFamily::Task, item, category, std::nullopt);
}

// ---- Lookup and deletion ----

AgentStore::Found AgentStore::findInCovering(const char* routine, const ItemPtr& item, const QString& typeName,
    StoreFind operation, const std::optional<FileSpan>& span)
{
    return s_trap.value(routine, Found(), [&]() -> Found {
        const std::optional<FileSpan> dated = spanOf(item, span);
        if (!dated)
            return std::nullopt;
        const std::shared_ptr<qv::Store> store = coveringStore(dated->first);
        if (!store)
            return QList<ItemPtr>();
        requireItemOfType(item, typeName);
        return (store.get()->*operation)(item);
    });
}

AgentStore::Found AgentStore::findInStores(const char* routine, const ItemPtr& item, const QString& typeName,
    bool fromFirstDate, StoreFind operation, const std::optional<FileSpan>& span)
{
    return s_trap.value(routine, Found(), [&]() -> Found {
        requireItemOfType(item, typeName);
        const std::optional<FileSpan> dated = spanOf(item, span);
        if (!dated)
            return std::nullopt;
        QList<ItemPtr> found;
        for (const std::shared_ptr<qv::Store>& store : storeList()) {
            if (fromFirstDate && msecs(store->lastEntry()) < msecs(dated->first))
                continue;
            const Found copies = (store.get()->*operation)(item);
            // A store whose lookup failed fails the whole lookup.
            if (!copies)
                throw AutomationError::objectNotSet();
            found += *copies;
        }
        return found;
    });
}

bool AgentStore::deleteInCovering(const char* routine, const ItemPtr& item,
    bool (qv::Store::*operation)(const ItemPtr&), const std::optional<FileSpan>& span)
{
    return s_trap.value(routine, false, [&] {
        const std::optional<FileSpan> dated = spanOf(item, span);
        if (!dated)
            return false;
        const std::shared_ptr<qv::Store> store = coveringStore(dated->first);
        if (!store)
            return false;
        requireItemOfType(item, QStringLiteral("MailItem"));
        return (store.get()->*operation)(item);
    });
}

AgentStore::Found AgentStore::FindGenericItem(const ItemPtr& item)
{
    return findItem(ItemFamily::Generic, item, std::nullopt);
}

AgentStore::Found AgentStore::FindGenMessageItem(const ItemPtr& item)
{
    return findItem(ItemFamily::GenMessage, item, std::nullopt);
}

AgentStore::Found AgentStore::FindMailItem(const ItemPtr& item)
{
    return findItem(ItemFamily::Mail, item, std::nullopt);
}

AgentStore::Found AgentStore::FindNoteItem(const ItemPtr& item)
{
    return findItem(ItemFamily::Note, item, std::nullopt);
}

AgentStore::Found AgentStore::FindContactItem(const ItemPtr& item)
{
    return findItem(ItemFamily::Contact, item, std::nullopt);
}

AgentStore::Found AgentStore::FindDistListItem(const ItemPtr& item)
{
    return findItem(ItemFamily::DistList, item, std::nullopt);
}

AgentStore::Found AgentStore::FindAppointmentItem(const ItemPtr& item)
{
    return findItem(ItemFamily::Appointment, item, std::nullopt);
}

AgentStore::Found AgentStore::FindTaskItem(const ItemPtr& item)
{
    return findItem(ItemFamily::Task, item, std::nullopt);
}

bool AgentStore::DeleteGenericItem(const ItemPtr& item)
{
    return deleteItem(ItemFamily::Generic, item, std::nullopt);
}

bool AgentStore::DeleteMailItem(const ItemPtr& item)
{
    return deleteItem(ItemFamily::Mail, item, std::nullopt);
}

QList<AgentStore::ItemPtr> AgentStore::extendedRecurences(const char* routine, QList<ItemPtr> (qv::Store::*gather)())
{
    QList<ItemPtr> found;
    s_trap.run(routine, [&] {
        const std::shared_ptr<AgentStoreOwner> period = requireOwner();
        for (const std::shared_ptr<qv::Store>& store : storeList()) {
            for (const ItemPtr& item : (store.get()->*gather)()) {
                const std::optional<FileSpan> span = FileSpan::of(item);
                if (!span)
                    continue;
                // A series without an end reaches past the period's end, so later periods get it.
                if (msecs(span->first) <= msecs(period->firstEntry()) || span->noEndDate
                    || msecs(span->last) >= msecs(period->lastEntry()))
                    found.append(item);
            }
        }
    });
    return found;
}

// The one dispatch by family: the automation members above come here too, without a span.
FoundItems AgentStore::findItem(ItemFamily family, const ItemPtr& item, const std::optional<FileSpan>& span)
{
    const QString mail = QStringLiteral("MailItem");
    switch (family) {
    case ItemFamily::Generic:
        return findInCovering("FindGenericItem", item, QString(), &qv::Store::FindGenericItem, span);
    case ItemFamily::Mail:
        return findInCovering("FindMailItem", item, mail, &qv::Store::FindMailItem, span);
    case ItemFamily::GenMessage:
        return findInCovering("FindGenMessageItem", item, QString(), &qv::Store::FindObject, span);
    case ItemFamily::Note:
        return findInCovering("FindNoteItem", item, QStringLiteral("NoteItem"), &qv::Store::FindNoteItem, span);
    case ItemFamily::Contact:
        return findInStores(
            "FindContactItem", item, QStringLiteral("ContactItem"), true, &qv::Store::FindContactItem, span);
    case ItemFamily::DistList:
        return findInStores(
            "FindDistListItem", item, QStringLiteral("DistListItem"), true, &qv::Store::FindDistListItem, span);
    case ItemFamily::Appointment:
        return findInStores("FindAppointmentItem", item, QStringLiteral("AppointmentItem"), false,
            &qv::Store::FindAppointmentItem, span);
    case ItemFamily::Task:
        return findInStores("FindTaskItem", item, QStringLiteral("TaskItem"), false, &qv::Store::FindTaskItem, span);
    }
    throw AutomationError::invalidCall();
}

bool AgentStore::addOrImport(
    bool import, ItemFamily family, const ItemPtr& item, const QString& category, const std::optional<FileSpan>& span)
{
    using S = qv::Store;
    const auto one = [&](const char* add, const char* imported, const QString& typeName, bool byLastDate,
                         StoreAdd addOperation, StoreAdd importOperation) {
        return routeToOne(import ? imported : add, item, category, typeName, byLastDate,
            import ? importOperation : addOperation, span);
    };
    switch (family) {
    case ItemFamily::Generic:
        return one("AddGenericItem", "ImportGenericItem", QString(), false, &S::AddGenericItem, &S::ImportGenericItem);
    case ItemFamily::Mail:
        return one("AddMailItem", "ImportMailItem", QStringLiteral("MailItem"), false, &S::AddMailItem,
            &S::ImportMailItem);
    case ItemFamily::Note:
        return one("AddNoteItem", "ImportNoteItem", QStringLiteral("NoteItem"), false, &S::AddNoteItem,
            &S::ImportNoteItem);
    case ItemFamily::Contact:
        return one("AddContactItem", "ImportContactItem", QStringLiteral("ContactItem"), true, &S::AddContactItem,
            &S::ImportContactItem);
    case ItemFamily::DistList:
        return one("AddDistListItem", "ImportDistListItem", QStringLiteral("DistListItem"), true,
            &S::AddDistListItem, &S::ImportDistListItem);
    case ItemFamily::Appointment:
        return routeBySpan(import ? "ImportAppointmentItem" : "AddAppointmentItem", item, category,
            QStringLiteral("AppointmentItem"), import ? &S::ImportAppointmentItem : &S::AddAppointmentItem, span);
    case ItemFamily::Task:
        return routeBySpan(import ? "ImportTaskItem" : "AddTaskItem", item, category, QStringLiteral("TaskItem"),
            import ? &S::ImportTaskItem : &S::AddTaskItem, span);
    case ItemFamily::GenMessage:
        break;
    }
    throw AutomationError::invalidCall();
}

bool AgentStore::addItem(
    ItemFamily family, const ItemPtr& item, const QString& category, const std::optional<FileSpan>& span)
{
    return addOrImport(false, family, item, category, span);
}

bool AgentStore::importItem(
    ItemFamily family, const ItemPtr& item, const QString& category, const std::optional<FileSpan>& span)
{
    return addOrImport(true, family, item, category, span);
}

bool AgentStore::deleteItem(ItemFamily family, const ItemPtr& item, const std::optional<FileSpan>& span)
{
    if (family == ItemFamily::Generic)
        return deleteInCovering("DeleteGenericItem", item, &qv::Store::DeleteGenericItem, span);
    if (family == ItemFamily::Mail)
        return deleteInCovering("DeleteMailItem", item, &qv::Store::DeleteMailItem, span);
    throw AutomationError::invalidCall();
}

QList<AgentStore::ItemPtr> AgentStore::extendedRecurences(ItemFamily family)
{
    if (family == ItemFamily::Appointment)
        return GetExtendedAppointmentRecurences();
    if (family == ItemFamily::Task)
        return GetExtendedTaskRecurences();
    throw AutomationError::invalidCall();
}

QList<AgentStore::ItemPtr> AgentStore::GetExtendedAppointmentRecurences()
{
    return extendedRecurences("GetExtendedAppointmentRecurences", &qv::Store::GetExtendedAppointmentRecurences);
}

QList<AgentStore::ItemPtr> AgentStore::GetExtendedTaskRecurences()
{
    return extendedRecurences("GetExtendedTaskRecurences", &qv::Store::GetExtendedTaskRecurences);
}

} // namespace qv
