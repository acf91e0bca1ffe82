#include "engine/stores/AgentStore.h"

#include "engine/core/EngineVariant.h"
#include "engine/history/ModelKey.h"
#include "engine/periods/AgentStoreOwner.h"
#include "engine/stores/Store.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/runtime/NumberText.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), AgentStore::module);

    const ConfigSetting<QString> s_folderName { "FolderName", "String", QString(), MissingKey::Create,
        &EngineVariant::toText };
    // The agent store's own folder holds mail and posts whatever the agent's type.
    constexpr int s_mailAndPost = 6;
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
    return m_settings.get(s_folderName);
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
        const QString text = pstrStore.isValid() ? EngineVariant::toText(pstrStore) : QString();
        if (text.isEmpty())
            return toVariant(m_stores->handle());
        const std::shared_ptr<qv::Store> found = findStore(text);
        return toVariant(found ? found->handle() : ObjectHandle());
    });
}

qint32 AgentStore::ItemsCount()
{
    return s_trap.value("ItemsCount", qint32(0), [&] {
        qint32 total = 0;
        for (const std::shared_ptr<qv::Store>& store : storeList())
            total += store->itemsCount();
        return total;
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
    return s_trap.value("Folder", std::shared_ptr<outlook::Folder>(), [&]() -> std::shared_ptr<outlook::Folder> {
        const std::shared_ptr<AgentStoreOwner> period = owner();
        const std::shared_ptr<outlook::Folder> periodFolder = period ? period->storeFolder() : nullptr;
        if (!periodFolder) {
            s_trap.log("Folder", QStringLiteral("Unable to get parent Folder"));
            return nullptr;
        }
        const QString name = folderName();
        const auto subFolders = periodFolder->folders();
        for (int i = 1; i <= subFolders->count(); ++i) {
            std::shared_ptr<outlook::Folder> candidate = subFolders->item(i);
            if (candidate->name() == name)
                return candidate;
        }
        std::shared_ptr<outlook::Folder> made = subFolders->add(name, s_mailAndPost);
        if (!made)
            s_trap.log("Folder", QStringLiteral("Unable to create new Folder: ") + name);
        return made;
    });
}

bool AgentStore::ResetSearchItems()
{
    return s_trap.value("ResetSearchItems", false, [&] {
        for (const std::shared_ptr<qv::Store>& store : storeList())
            store->ResetSearchItems();
        return true;
    });
}

bool AgentStore::ResetWatermark()
{
    return s_trap.value("ResetWatermark", false, [&] {
        for (const std::shared_ptr<qv::Store>& store : storeList())
            store->ResetWatermark();
        return true;
    });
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
    return s_trap.value("AgentTypeName", QString(), [&] {
        const std::shared_ptr<AgentStoreOwner> period = owner();
        if (!period)
            throw AutomationError::objectNotSet();
        return period->agentTypeName(folderName());
    });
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

} // namespace qv
