#pragma once

#include "platform/automation/AutomationObject.h"
#include "engine/agents/AgentModel.h"
#include "engine/agents/AgentNaming.h"
#include "engine/agents/AgentOwner.h"
#include "engine/agents/AgentSettings.h"
#include "engine/agents/HistoryAgent.h"
#include "platform/runtime/AutomationTypes.h"

#include <QStringList>
#include <memory>

namespace qv {

class AgentArchive;
class PurgeArchive;

// One archiving rule of the archive history: the folder type it watches, the shape and names of
// its dated stores, its filing and purge schedules, its switches, its watched folders and its
// one-shot imports, as clients reach it. The agent is the face of two plain objects it relays to:
// its settings (AgentSettings: every get and let goes to the configuration tree at the moment of
// the call) and what it does (AgentModel: its name, lists, figures, schedule and runs).
//
// Every member traps its own failures (component "Stowlet", module "Agent", the member's name);
// a getter then returns its empty value, a let leaves the stored value as it was. Members refuse
// to work while MyRoot is empty, so that nothing is made below the root by mistake.
class Agent : public AutomationObject, public HistoryAgent
{
    Q_OBJECT
    // The members that change what the object serves (MemberDispatcher::changes); every other
    // member only reads, and a busy store file fails its answer for its caller.
    Q_CLASSINFO("Changes", "AddFolder RemoveFolder AddImport RemoveImport SetImportSubfolders Delete PollTasks RunFile RunImport RunPurge PurgeFolder PurgeNoteItems PurgeMailItems PurgePostItems PurgeAppointmentItems PurgeTaskItems PurgeGenMessageItems PurgeDocumentItems PurgeRemoteItems PurgeDistListItems PurgeContactItems")
    Q_PROPERTY(QString MonitorType READ monitorType WRITE setMonitorType)
    Q_PROPERTY(qint16 Index READ index WRITE setIndex)
    Q_PROPERTY(QString MyRoot READ myRoot WRITE setMyRoot)
    Q_PROPERTY(qv::ObjectHandle Parent READ parentHandle WRITE setParentHandle)
    Q_PROPERTY(QString StoreFormat READ storeFormat WRITE setStoreFormat)
    Q_PROPERTY(QString StoreUnits READ storeUnits WRITE setStoreUnits)
    Q_PROPERTY(QString FileAfterUnits READ fileAfterUnits WRITE setFileAfterUnits)
    Q_PROPERTY(QString RunPurgeAfterUnits READ runPurgeAfterUnits WRITE setRunPurgeAfterUnits)
    Q_PROPERTY(qint32 ItemsCount READ itemsCount)
    Q_PROPERTY(qint32 UnfiledItems READ unfiledItems)
    Q_PROPERTY(qint32 ItemsToPurge READ itemsToPurge)
    Q_PROPERTY(qv::ObjectHandle Periods READ periodsHandle)
    Q_PROPERTY(qint16 RunPurgeAfterCount READ runPurgeAfterCount WRITE setRunPurgeAfterCount)
    Q_PROPERTY(qint16 StoreBoundary READ storeBoundary WRITE setStoreBoundary)
    Q_PROPERTY(qint16 StoreCount READ storeCount WRITE setStoreCount)
    Q_PROPERTY(qint16 FileAfterCount READ fileAfterCount WRITE setFileAfterCount)
    Q_PROPERTY(bool ImportDisabled READ importDisabled WRITE setImportDisabled)
    Q_PROPERTY(bool FileDisabled READ fileDisabled WRITE setFileDisabled)
    Q_PROPERTY(bool PurgeDisabled READ purgeDisabled WRITE setPurgeDisabled)
    Q_PROPERTY(bool SubFolders READ subFolders WRITE setSubFolders)
    Q_PROPERTY(qint16 RemovePeriod READ removePeriod WRITE setRemovePeriod)
    Q_PROPERTY(qv::AutomationDate OldestItem READ oldestItem WRITE setOldestItem)
    Q_PROPERTY(qv::AutomationDate ImportTime READ importTime WRITE setImportTime)
    Q_PROPERTY(qv::AutomationDate EarliestStore READ earliestStore)
    Q_PROPERTY(qv::AutomationDate MostRecentStore READ mostRecentStore)
    Q_PROPERTY(qv::AutomationDate LastPurge READ lastPurge WRITE setLastPurge)
    Q_PROPERTY(qv::AutomationDate LastFile READ lastFile WRITE setLastFile)
    Q_PROPERTY(qv::ObjectHandle Folders READ foldersHandle)
    Q_PROPERTY(qv::ObjectHandle Imports READ importsHandle)
    Q_PROPERTY(qint32 PurgeNotify READ purgeNotify WRITE setPurgeNotify)
    Q_PROPERTY(QString Name READ name WRITE setName)
public:
    static inline const QString module = QStringLiteral("Agent");
    static inline const QString& previousFolderNameKey = AgentNaming::previousFolderNameKey;
    static constexpr qsizetype maxNameLength = AgentNaming::maxNameLength;

    Agent();
    ~Agent() override;

    // Links
    void setParent(const std::weak_ptr<AgentOwner>& history) override { m_model.setOwner(history); }
    std::shared_ptr<AgentOwner> owner() const { return m_model.owner(); }
    QString myRoot() const { return m_settings.key(); }
    // Takes the key only when its entry exists; otherwise nothing changes.
    void setMyRoot(const QString& key) override { m_settings.setMyRoot(key); }
    qint16 index() override { return m_settings.index(); }
    // Renames the agent's entry to the number; a number a sibling has changes nothing.
    void setIndex(qint16 number) override { m_settings.setIndex(number); }

    // Settings (see AgentSettings)
    QString monitorType() override { return m_settings.monitorType(); }
    void setMonitorType(const QString& value) { m_settings.setMonitorType(value); }
    QString storeFormat() override { return m_settings.storeFormat(); }
    void setStoreFormat(const QString& value) { m_settings.setStoreFormat(value); }
    QString storeUnits() override { return m_settings.storeUnits(); }
    void setStoreUnits(const QString& value) { m_settings.setStoreUnits(value); }
    QString fileAfterUnits() { return m_settings.fileAfterUnits(); }
    void setFileAfterUnits(const QString& value) { m_settings.setFileAfterUnits(value); }
    QString runPurgeAfterUnits() { return m_settings.runPurgeAfterUnits(); }
    void setRunPurgeAfterUnits(const QString& value) { m_settings.setRunPurgeAfterUnits(value); }
    qint16 runPurgeAfterCount() { return m_settings.runPurgeAfterCount(); }
    void setRunPurgeAfterCount(qint16 value) { m_settings.setRunPurgeAfterCount(value); }
    qint16 storeBoundary() { return m_settings.storeBoundary(); }
    void setStoreBoundary(qint16 value) { m_settings.setStoreBoundary(value); }
    qint16 storeCount() override { return m_settings.storeCount(); }
    void setStoreCount(qint16 value) { m_settings.setStoreCount(value); }
    qint16 fileAfterCount() { return m_settings.fileAfterCount(); }
    void setFileAfterCount(qint16 value) { m_settings.setFileAfterCount(value); }
    qint16 removePeriod() { return m_settings.removePeriod(); }
    void setRemovePeriod(qint16 value) { m_settings.setRemovePeriod(value); }
    bool importDisabled() { return m_settings.importDisabled(); }
    void setImportDisabled(bool value) { m_settings.setImportDisabled(value); }
    bool fileDisabled() { return m_settings.fileDisabled(); }
    void setFileDisabled(bool value) { m_settings.setFileDisabled(value); }
    bool purgeDisabled() { return m_settings.purgeDisabled(); }
    void setPurgeDisabled(bool value) { m_settings.setPurgeDisabled(value); }
    bool subFolders() { return m_settings.subFolders(); }
    void setSubFolders(bool value) { m_settings.setSubFolders(value); }
    AutomationDate oldestItem() { return m_settings.oldestItem(); }
    void setOldestItem(AutomationDate value) { m_settings.setOldestItem(value); }
    AutomationDate importTime() { return m_settings.importTime(); }
    void setImportTime(AutomationDate value) { m_settings.setImportTime(value); }
    AutomationDate earliestStore() { return m_model.earliestStore(); }
    AutomationDate mostRecentStore() { return m_model.mostRecentStore(); }
    AutomationDate lastPurge() { return m_settings.lastPurge(); }
    void setLastPurge(AutomationDate value) { m_settings.setLastPurge(value); }
    AutomationDate lastFile() { return m_settings.lastFile(); }
    void setLastFile(AutomationDate value) { m_settings.setLastFile(value); }
    qint32 purgeNotify() { return m_settings.purgeNotify(); }
    void setPurgeNotify(qint32 value) { m_settings.setPurgeNotify(value); }
    QString name() override { return m_settings.name(); }
    // Stores the name and renames the agent's agent stores in every period with it (see
    // AgentModel::setName).
    void setName(const QString& value) { m_model.setName(value); }

    // Watched folders and one-shot imports. Paths are compared exactly, letter case counting.
    Q_INVOKABLE bool AddFolder(const QString& pstrFolderPath) { return m_model.addFolder(pstrFolderPath); }
    Q_INVOKABLE bool RemoveFolder(const QString& pstrFolderPath) { return m_model.removeFolder(pstrFolderPath); }
    Q_INVOKABLE bool AddImport(const QString& pstrImportPath, bool pblnSubfolders)
    {
        return m_model.addImport(pstrImportPath, pblnSubfolders);
    }
    Q_INVOKABLE bool RemoveImport(const QString& pstrImportPath) { return m_model.removeImport(pstrImportPath); }
    Q_INVOKABLE bool GetImportSubfolders(const QString& pstrImportPath)
    {
        return m_model.importSubfolders(pstrImportPath);
    }
    Q_INVOKABLE bool SetImportSubfolders(const QString& pstrImportPath, bool pblnSubfolders)
    {
        return m_model.setImportSubfolders(pstrImportPath, pblnSubfolders);
    }
    // The paths of the two lists in their order.
    QStringList folders() { return m_model.folders(); }
    QStringList imports() { return m_model.imports(); }

    // Figures, computed anew on every read (see AgentModel).
    qint32 itemsCount() { return m_model.itemsCount(); }
    qint32 unfiledItems() { return m_model.unfiledItems(); }
    qint32 itemsToPurge() { return m_model.itemsToPurge(); }

    Q_INVOKABLE void Delete() { m_model.setOwner({}); }
    void deleteAgent() override { Delete(); }
    void releaseKey() override { m_settings.releaseKey(); }

    // ---- Runs (see AgentModel) ----
    // A served call may let go of the agent or its history: the run keeps them until it ends.
    qint32 pollTasks(osPollEvents event) override { return m_model.pollTasks(event); }
    // The file timer's runs give up for the tick on a held mailbox; a client's call is told of it.
    bool runFile() override
    {
        return AgentModel::givesUpWhenBusy([this] { return m_model.runFile(weak_from_this().lock()); });
    }
    bool runPurge() override
    {
        return AgentModel::givesUpWhenBusy([this] { return m_model.runPurge(weak_from_this().lock()); });
    }
    bool runImport() override { return AgentModel::givesUpWhenBusy([this] { return RunImport(); }); }
    qint32 countActiveManagedItems() override { return m_model.countActiveManagedItems(); }
    ObjectHandle automationHandle() override { return handle(); }
    Q_INVOKABLE qint32 PollTasks(qint32 penmEvent) { return pollTasks(osPollEvents(penmEvent)); }
    Q_INVOKABLE qint32 CountActiveManagedItems() { return countActiveManagedItems(); }
    Q_INVOKABLE bool RunFile() { return m_model.runFileForClient(weak_from_this().lock()); }
    Q_INVOKABLE bool RunImport() { return m_model.runImport(weak_from_this().lock()); }
    Q_INVOKABLE bool RunPurge() { return m_model.runPurgeForClient(weak_from_this().lock()); }

    // The purge's parts outside a run (see PurgeRun): one folder (a missing pvarRecurse counts as
    // False), and each item type's selection in a folder, the generic messages by their type name
    // (another type name has no candidates). The folder is a mail client folder in a variant; False
    // on an abort, a failure or while a run is in progress.
    Q_INVOKABLE bool PurgeFolder(const QVariant& pobjFolder, const QVariant& pvarRecurse = QVariant());
    Q_INVOKABLE bool PurgeNoteItems(const QVariant& pobjFolder);
    Q_INVOKABLE bool PurgeMailItems(const QVariant& pobjFolder);
    Q_INVOKABLE bool PurgePostItems(const QVariant& pobjFolder);
    Q_INVOKABLE bool PurgeAppointmentItems(const QVariant& pobjFolder);
    Q_INVOKABLE bool PurgeTaskItems(const QVariant& pobjFolder);
    Q_INVOKABLE bool PurgeGenMessageItems(const QVariant& pobjFolder, const QString& pstrItemType);
    // Whether the item (in a variant) is a report, meeting or task request item.
    Q_INVOKABLE bool IsGenMessageItem(const QVariant& pobjItem);
    Q_INVOKABLE bool PurgeDocumentItems(const QVariant& pobjFolder);
    Q_INVOKABLE bool PurgeRemoteItems(const QVariant& pobjFolder);
    Q_INVOKABLE bool PurgeDistListItems(const QVariant& pobjFolder);
    Q_INVOKABLE bool PurgeContactItems(const QVariant& pobjFolder);

    // Where the runs file and import; the owner's archive unless one was set (tests set their own).
    void setArchive(std::shared_ptr<AgentArchive> archive) { m_model.setArchive(std::move(archive)); }
    // Where the purge looks up archived copies; the owner's archive unless one was set (tests).
    void setPurgeArchive(std::shared_ptr<PurgeArchive> archive) { m_model.setPurgeArchive(std::move(archive)); }

private:
    ObjectHandle parentHandle();
    void setParentHandle(const ObjectHandle& history);
    ObjectHandle foldersHandle() { return pathCollection(folders()); }
    ObjectHandle importsHandle() { return pathCollection(imports()); }
    // A new collection of the periods that hold the agent's agent store, keyed by folder name.
    ObjectHandle periodsHandle();
    static ObjectHandle periodCollection(const QList<AgentOwner::HeldPeriod>& periods);
    // A new collection of the paths.
    static ObjectHandle pathCollection(const QStringList& paths);
    // The selection of the type in the folder, trapped under the routine.
    bool purgeItems(const char* routine, const QVariant& folder, const QString& typeName);

    ClassRegistration m_registration { QStringLiteral("Agent"), QStringLiteral("Stowlet") };
    AgentSettings m_settings;
    AgentModel m_model;
};

} // namespace qv
