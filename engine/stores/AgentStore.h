#pragma once

#include "engine/history/ModelCollection.h"
#include "engine/periods/PeriodAgentStore.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationObject.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <QVariant>
#include <memory>

namespace qv::outlook {
class Folder;
class NameSpace;
} // namespace qv::outlook

namespace qv {

class AgentStoreOwner;
class Store;

// One agent's share of one period store: a folder named after the agent below the period store's
// top folder, and the dated stores below it. The object keeps its key (the period's key,
// ".AgentStores." and its number), its owner and its stores, keyed by the decimal text of their
// numbers in load order; its one setting, FolderName, lives in the configuration tree.
//
// Every member traps its own failures (component "Stowlet", module "AgentStore", the member's name)
// and then returns the empty value of its result.
class AgentStore : public AutomationObject, public PeriodAgentStore
{
    Q_OBJECT
    Q_PROPERTY(qint16 Index READ index)
    Q_PROPERTY(QString MyRoot READ myRoot WRITE setMyRoot)
    Q_PROPERTY(qv::ObjectHandle Stores READ storesHandle)
    Q_PROPERTY(qv::AutomationDate EarliestStore READ earliestStore)
    Q_PROPERTY(qv::AutomationDate MostRecentStore READ mostRecentStore)
    Q_PROPERTY(QString FolderName READ folderName WRITE setFolderName)
    Q_PROPERTY(qv::ObjectHandle Parent READ parentHandle)
    Q_PROPERTY(qv::AutomationDate FileWatermark READ fileWatermark)
public:
    static inline const QString module = QStringLiteral("AgentStore");

    AgentStore();
    ~AgentStore() override;

    // PeriodAgentStore
    void setParent(const std::weak_ptr<AgentStoreOwner>& period) override { m_owner = period; }
    // Keeps the key, makes the entry and its "Stores" list when missing and loads one store per
    // child of the list, in stored order. A failure ends the load; the stores loaded stay.
    void setMyRoot(const QString& key) override;
    QString folderName() override;
    void setFolderName(const QString& name) override;
    qint16 index() override;
    void deleteAgentStore() override { Delete(); }
    ObjectHandle automationHandle() override { return handle(); }

    QString myRoot() const { return m_settings.key(); }
    std::shared_ptr<AgentStoreOwner> owner() const { return m_owner.lock(); }
    const std::shared_ptr<ModelCollection>& stores() const { return m_stores; }
    QList<std::shared_ptr<qv::Store>> storeList() const;

    // Empty: the collection; a text whose leading number is above 0: the store under exactly that
    // key (a missing key is logged); any other text: the first store whose FolderName is the text
    // (letter case counts). Nothing when none.
    Q_INVOKABLE QVariant Store(const QVariant& pstrStore = QVariant());
    std::shared_ptr<qv::Store> findStore(const QString& text);
    Q_INVOKABLE qint32 ItemsCount();
    // The earliest FirstEntry of the stores that have one (0 when none has); the latest LastEntry;
    // the latest watermark.
    AutomationDate earliestStore();
    AutomationDate mostRecentStore();
    AutomationDate fileWatermark();
    // The sub-folder of the period store's top folder named FolderName (exact letter case), added
    // as a mail-and-post folder when there is none; nullptr (logged) when it cannot be had.
    std::shared_ptr<outlook::Folder> folder();
    Q_INVOKABLE bool ResetSearchItems();
    Q_INVOKABLE bool ResetWatermark();
    // Lets go of the stores (and their links back) and of the owner; the configuration and the
    // folders stay.
    Q_INVOKABLE void Delete();

    // What the stores ask through the agent store.
    QString agentTypeName();
    std::shared_ptr<outlook::NameSpace> nameSpace();

private:
    ObjectHandle storesHandle() { return m_stores->handle(); }
    ObjectHandle parentHandle();
    void loadStores(const QString& key);

    ClassRegistration m_registration { QStringLiteral("AgentStore"), QStringLiteral("Stowlet") };
    ConfigSection m_settings;
    std::shared_ptr<ModelCollection> m_stores;
    std::weak_ptr<AgentStoreOwner> m_owner;
};

} // namespace qv
