#pragma once

#include "engine/periods/HistoryPeriod.h"
#include "engine/stores/PeriodAgentStore.h"
#include "engine/periods/PeriodModel.h"
#include "engine/periods/PeriodOwner.h"
#include "engine/periods/PeriodSettings.h"
#include "engine/stores/AgentStoreOwner.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/AutomationObject.h"
#include "platform/runtime/AutomationTypes.h"

#include <functional>
#include <memory>

namespace qv::outlook {
class Item;
} // namespace qv::outlook

namespace qv {

// One period store: a store file that covers one span of time, with one folder per agent inside.
// The store is known in the mail client's session by its file (FullFileName), and its root folder
// carries the display name FolderName; its structure record, a post item in the root folder,
// ties the file to the span and the archive's reference date.
// Its settings live in the configuration tree below MyRoot (the history's key, ".Periods." and the
// period's number) and are read and written there at every access.
//
// The served face: each member relays to the period's settings (PeriodSettings), its behaviour
// (PeriodModel) or its store file (PeriodStoreFile). Every member traps its own failures
// (component "Stowlet", module "Period", the member's name) and then returns the empty value of
// its result.
class Period : public AutomationObject, public HistoryPeriod, public AgentStoreOwner
{
    Q_OBJECT
    // The members that change what the object serves (MemberDispatcher::changes); every other
    // member only reads, and a busy store file fails its answer for its caller.
    Q_CLASSINFO("Changes", "Drop UpdateStructure Validate SetFileName ResetWatermark ResetSearchItems ChangeFolderFormat Delete Remove AddGenericItem ImportGenericItem DeleteGenericItem AddMailItem ImportMailItem DeleteMailItem AddAppointmentItem ImportAppointmentItem AddTaskItem ImportTaskItem AddContactItem ImportContactItem AddDistListItem ImportDistListItem AddNoteItem ImportNoteItem")
    Q_PROPERTY(qint16 Index READ index WRITE setIndex)
    Q_PROPERTY(qv::AutomationDate BackupRecorded READ backupRecorded WRITE setBackupRecorded)
    Q_PROPERTY(qv::AutomationDate BackupLocated READ backupLocated)
    Q_PROPERTY(QString MyRoot READ myRoot WRITE setMyRoot)
    Q_PROPERTY(qint64 ItemsCount READ itemsCount)
    Q_PROPERTY(qv::AutomationDate MostRecentStore READ mostRecentStore)
    Q_PROPERTY(qv::AutomationDate EarliestStore READ earliestStore)
    Q_PROPERTY(QString FolderFormat READ folderFormat WRITE setFolderFormat)
    Q_PROPERTY(QString FileName READ fileName)
    Q_PROPERTY(QString FolderName READ folderName)
    Q_PROPERTY(qv::AutomationDate FirstEntry READ firstEntry WRITE setFirstEntry)
    Q_PROPERTY(bool Connected READ connected WRITE setConnected)
    Q_PROPERTY(qv::AutomationDate LastEntry READ lastEntry WRITE setLastEntry)
    Q_PROPERTY(qv::ObjectHandle Parent READ parentHandle WRITE setParentHandle)
    Q_PROPERTY(QString FullFileName READ fullFileName)
    Q_PROPERTY(QString FullBackupFileName READ fullBackupFileName)
    Q_PROPERTY(qv::ObjectHandle AgentStores READ agentStoresHandle)
    Q_PROPERTY(qint64 FileSize READ fileSize)
    Q_PROPERTY(bool SourceReleased READ sourceReleased)
    Q_PROPERTY(qint32 BackupStatus READ backupStatus)
public:
    static inline const QString module = QStringLiteral("Period");

    Period();
    ~Period() override;

    qint16 index() override { return m_settings.index(); }
    void setIndex(qint16 number) override { m_model.renumber(number); }
    QString myRoot() const override { return m_settings.key(); }
    // The loader: keeps the key, makes the period's entry and its "AgentStores" list when missing.
    void setMyRoot(const QString& key) override { m_model.load(key); }
    void setParent(const std::weak_ptr<PeriodOwner>& history) override { m_model.setOwner(history); }
    std::shared_ptr<PeriodOwner> owner() const { return m_model.owner(); }

    AutomationDate firstEntry() override { return m_settings.firstEntry(); }
    void setFirstEntry(AutomationDate value) override { m_settings.setFirstEntry(value); }
    AutomationDate lastEntry() override { return m_settings.lastEntry(); }
    void setLastEntry(AutomationDate value) override { m_settings.setLastEntry(value); }
    AutomationDate backupRecorded() { return m_settings.backupRecorded(); }
    // Records a backup of the store file: the moment, and the commit its backup copy holds.
    void setBackupRecorded(AutomationDate value);
    bool connected() { return m_settings.connected(); }
    void setConnected(bool value) { m_settings.setConnected(value); }
    QString folderFormat() override { return m_settings.folderFormat(); }
    // Stores the format only while the period has none.
    void setFolderFormat(const QString& format) override { m_settings.setFolderFormat(format); }
    // The display name of the store's root folder, made from the dates and the folder format.
    QString folderName() override { return m_settings.folderName(); }

    // The agent-store collection itself.
    const std::shared_ptr<AutomationCollection>& agentStores() const { return m_model.agentStores(); }
    // What the period makes its agent stores with: AgentStore, unless a test hands in its own
    // maker before the period loads.
    using AgentStoreMaker = PeriodModel::AgentStoreMaker;
    void setAgentStoreMaker(AgentStoreMaker make) { m_model.setAgentStoreMaker(std::move(make)); }
    // The figures of the agent store named after an agent, as the agents read them, the name
    // looked up as a name only; a period without that agent store answers false, 0 and the zero
    // date.
    bool hasAgentStore(const QString& agentName) override;
    qint64 agentItemsCount(const QString& agentName) override;
    ObjectHandle namedAgentStore(const QString& agentName) override;
    // The newest file watermark of the agent store named after the agent, or of all the agent
    // stores for an empty name; the zero date without one.
    AutomationDate fileWatermark(const QString& agentName) override;
    void deletePeriod() override { Delete(); }
    ObjectHandle automationHandle() override { return handle(); }

    // The root folder of the period's own store file, in the session under FolderName. Either
    // way, a missing file is brought back from the backup path while no store of the period is
    // attached. With create, a store that is not there is then attached (made new only when
    // there is no file) and named. nullptr when there is none.
    std::shared_ptr<outlook::Folder> Folder(bool create = true);
    std::shared_ptr<outlook::Folder> rootFolder(bool create) override { return Folder(create); }
    void detachStore() override;
    bool changeFolderFormat(const QString& format, const std::shared_ptr<outlook::Folder>& rootFolder);

    bool updateStructure() override { return UpdateStructure(); }
    PeriodCheck check(QString& reason) override;
    bool adoptFile(const QString& fileName) override { return SetFileName(fileName); }

    // AgentStoreOwner
    // The period's store, made when missing; an operation's memo keeps it once found.
    std::shared_ptr<outlook::Folder> storeFolder(RunMemo* memo) override;
    QString agentTypeName(const QString& agentName) override;
    // The first agent of that name, its store settings read as its automation properties.
    std::optional<StoreRule> storeRule(const QString& agentName) override;
    AutomationDate periodReferenceDate() override;
    // Every period's first agent store of that agent, in period order.
    std::optional<Items> agentRecurences(const QString& agentName, const QString& typeName) override;
    std::shared_ptr<outlook::NameSpace> nameSpace() override;
    // Item forwarding: every operation goes, with its context, to the agent store whose FolderName
    // is the context's agent's name (letter case counts; a name is never taken as a number). An add
    // or import makes the agent store when the period has none ("Unable to create new Agent: " when
    // that fails); a find then gives an empty list and a delete False. An empty agent name is a type
    // mismatch, as is an item of another kind for the typed operations (finds of appointments,
    // tasks, contacts and distribution lists; adds and imports of contacts and distribution lists).
    // The span, when the filing has worked it out, is handed on to the agent store.
    FoundItems findItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>& span = std::nullopt) override;
    bool addItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const QString& category, const std::optional<FileSpan>& span = std::nullopt) override;
    bool importItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const QString& category, const std::optional<FileSpan>& span = std::nullopt) override;
    bool deleteItem(ItemFamily family, const FilingContext& filing, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>& span = std::nullopt) override;
    bool takeOverStore(const FilingContext& filing, const QString& storeFolder) override
    {
        return m_model.takeOverStore(filing, storeFolder);
    }
    // The context of an operation of the agent that starts here (see PeriodModel::filingContext).
    FilingContext filingContext(const QString& agentName) { return m_model.filingContext(agentName); }
    // The recurring appointments (tasks) of every agent store of the period, whatever its agent.
    FoundItems extendedRecurences(ItemFamily family) override;
    // The agent store named after the agent; null when the period has none.
    std::shared_ptr<PeriodAgentStore> agentStoreNamed(const QString& agentName);
    // The first held agent store, of the engine or not, whose folder name is the name exactly;
    // null when none.
    std::shared_ptr<AutomationObject> heldAgentStoreNamed(const QString& agentName);

    // The store file's name, made and stored on the first read once both dates are set.
    QString fileName() override;
    QString storedFileName() override;
    void setFileName(const QString& name);
    QString fullFileName() override;
    QString fullBackupFileName();
    // Bytes of the store file; 0 (logged) when it cannot be read.
    qint64 fileSize() override;
    // True when no session holds the store file and it opens for writing.
    bool sourceReleased();
    // True when the store file exists, or a file of the same span in the store path was adopted.
    bool SyncFileAndFolderName();
    // Adopts the first file of the store path whose name carries the period's span. Files whose
    // names are not period file names are passed over.
    bool CheckForExistingPeriodFolder();

    // The sum of the agent stores' item counts, 64-bit.
    qint64 itemsCount() override;
    // The latest LastEntry, and the earliest FirstEntry, of the agent stores' dated stores; the
    // zero date when none has one.
    AutomationDate mostRecentStore() override;
    AutomationDate earliestStore() override;
    void resetWatermark() override { ResetWatermark(); }
    void resetSearchItems() override { ResetSearchItems(); }
    bool changeFolderFormat(const QString& format) override { return ChangeFolderFormat(format); }

    // The last-modified time of the store file's backup copy; the zero date when there is none.
    AutomationDate backupLocated();
    // osBackupStatus under the archive's backup policy.
    qint32 backupStatus();

    // The automation interface _Period: its methods in the interface's order (the properties, at
    // the top, keep the same order).
    // The newest file watermark of the agent store named after the agent (fileWatermark, above).
    Q_INVOKABLE qv::AutomationDate FileWatermark(const QVariant& pstrAgentName = QVariant());
    Q_INVOKABLE bool Drop() { return false; }
    // Writes the structure record; the earlier records go only once the new one is saved.
    Q_INVOKABLE bool UpdateStructure();
    // The load-time check against the store's structure record and the archive's settings.
    Q_INVOKABLE bool Validate();
    // Whether another held period shares an instant with this one.
    Q_INVOKABLE bool Conflicted();
    // Takes an existing store file of the store path (a bare file name) into this period. A file
    // that is refused is left as it was: nothing renamed, rewritten or left attached.
    Q_INVOKABLE bool SetFileName(const QString& pstrFileName);
    // A new name for the current span, or empty text while a date is the zero date.
    Q_INVOKABLE QString MakeFileName();
    // Passed on to every agent store; always False.
    Q_INVOKABLE bool ResetWatermark();
    Q_INVOKABLE bool ResetSearchItems();
    // A new folder-name template and the root folder renamed after it; when the new name does
    // not hold, the old template and the folder's old name are put back.
    Q_INVOKABLE bool ChangeFolderFormat(const QString& pstrFolderFormat);
    // Empty: the collection; a number, or a text that is a key held by the collection: that agent
    // store; else the first agent store whose folder name is the text. Nothing when none; a
    // number that finds none is logged.
    Q_INVOKABLE QVariant AgentStore(const QVariant& pstrAgentStore = QVariant());
    // The newest last-modification time of any item in the store's folder tree (the store is
    // attached first when it is not); the zero date when no item is found. A folder that cannot
    // be read is logged and passed over, and the newest time found elsewhere stands.
    Q_INVOKABLE qv::AutomationDate Watermark();
    // Whether any item of the store was modified after the moment (to the minute).
    Q_INVOKABLE bool TestWatermark(qv::AutomationDate pdtmWatermark);
    // Whether the store yields a watermark at all.
    Q_INVOKABLE bool IntegrityCheck();
    // Lets go of the agent stores and the owner; the configuration and the store file stay.
    Q_INVOKABLE void Delete();
    Q_INVOKABLE void Remove() { }
    // The item operations: items in variants, found copies as a collection (Nothing when the find
    // failed).
    Q_INVOKABLE qv::ObjectHandle FindGenericItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool AddGenericItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportGenericItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool DeleteGenericItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindMailItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool AddMailItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportMailItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool DeleteMailItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindGenMessageItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindAppointmentItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool AddAppointmentItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportAppointmentItem(
        const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle GetExtendedAppointmentRecurences();
    Q_INVOKABLE qv::ObjectHandle FindTaskItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool AddTaskItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportTaskItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle GetExtendedTaskRecurences();
    Q_INVOKABLE qv::ObjectHandle FindContactItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool AddContactItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportContactItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindDistListItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool AddDistListItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportDistListItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindNoteItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool AddNoteItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportNoteItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);

private:
    ObjectHandle parentHandle();
    // The history of this process, or Nothing to let go of it; any other object is a type
    // mismatch (logged) and changes nothing.
    void setParentHandle(const ObjectHandle& history);
    ObjectHandle agentStoresHandle() { return m_model.agentStores()->handle(); }
    std::shared_ptr<AgentStoreOwner> asAgentStoreOwner();

    ClassRegistration m_registration { QStringLiteral("Period"), QStringLiteral("Stowlet") };
    PeriodSettings m_settings;
    PeriodModel m_model;
};

} // namespace qv
