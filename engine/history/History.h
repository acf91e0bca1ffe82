#pragma once

#include "engine/agents/AgentOwner.h"
#include "engine/core/EngineHistory.h"
#include "engine/history/BackupSchedule.h"
#include "engine/history/HistorySettings.h"
#include "engine/history/HistoryModel.h"
#include "engine/periods/PeriodOwner.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/AutomationObject.h"
#include "platform/runtime/AutomationTypes.h"

#include <memory>

namespace qv::outlook {
class Folder;
} // namespace qv::outlook

namespace qv {

class HistoryAgent;
class HistoryPeriod;

// The archive's root model as clients see it: its periods and agents, loaded from the
// configuration below MyRoot ("Componants.Stowlet.History"), and the archive-wide settings. Each
// member relays to what does the work: HistoryModel (the periods and agents, filing, the figures
// over the periods), HistorySettings (the settings, read and written in the configuration at every
// access) and BackupSchedule. It is the owner its periods (PeriodOwner) and its agents (AgentOwner)
// reach it as.
//
// Every member traps its own failures (component "Stowlet", module "History") and then returns the
// empty value of its result.
class History : public AutomationObject, public EngineHistory, public PeriodOwner, public AgentOwner
{
    Q_OBJECT
    // The members that change what the object serves (MemberDispatcher::changes); every other
    // member only reads, and a busy store file fails its answer for its caller.
    Q_CLASSINFO("Changes", "ResetSearchItems ResetWatermark FlushFindCaches ClearConfig SetPeriodFormat Delete File Import AttachPeriod Drop CreateAgent DeleteAgent DeletePeriod DeleteStowletID FileGenericItem AddGenericItem ImportGenericItem DeleteGenericItem FileMailItem AddMailItem ImportMailItem DeleteMailItem DeleteGenMessageItem FileAppointmentItem AddAppointmentItem ImportAppointmentItem DeleteAppointmentItem FileTaskItem AddTaskItem ImportTaskItem DeleteTaskItem FileContactItem AddContactItem ImportContactItem DeleteContactItem FileNoteItem AddNoteItem ImportNoteItem DeleteNoteItem FileDistListItem AddDistListItem ImportDistListItem DeleteDistListItem")
    Q_PROPERTY(qv::ObjectHandle Periods READ periodsHandle)
    Q_PROPERTY(qint64 FileSize READ fileSize)
    Q_PROPERTY(qv::AutomationDate LastEntry READ lastEntry)
    Q_PROPERTY(qint32 BackupSeconds READ backupSeconds)
    Q_PROPERTY(qint32 BackupEveryCount READ backupEveryCount WRITE setBackupEveryCount)
    Q_PROPERTY(qv::AutomationDate NextBackup READ nextBackup WRITE setNextBackup)
    Q_PROPERTY(qint32 BackupLocationAvailable READ backupLocationAvailable)
    Q_PROPERTY(qint32 BackupPolicy READ backupPolicy WRITE setBackupPolicy)
    Q_PROPERTY(qv::AutomationDate BackupRecorded READ backupRecorded WRITE setBackupRecorded)
    Q_PROPERTY(qv::AutomationDate FirstEntry READ firstEntry)
    Q_PROPERTY(qv::ObjectHandle Agents READ agentsHandle)
    Q_PROPERTY(QString PeriodFormat READ periodFormat)
    Q_PROPERTY(QString BackupPath READ backupPath WRITE setBackupPath)
    Q_PROPERTY(QString BackupEveryUnits READ backupEveryUnits WRITE setBackupEveryUnits)
    Q_PROPERTY(QString StorePath READ storePath WRITE setStorePath)
    Q_PROPERTY(bool BackupUnattended READ backupUnattended WRITE setBackupUnattended)
    Q_PROPERTY(QString StoreFormat READ storeFormat WRITE setStoreFormat)
    Q_PROPERTY(qint16 PeriodCount READ periodCount WRITE setPeriodCount)
    Q_PROPERTY(QString PeriodUnits READ periodUnits WRITE setPeriodUnits)
    Q_PROPERTY(qv::AutomationDate PeriodReferenceDate READ periodReferenceDate WRITE setPeriodReferenceDate)
    Q_PROPERTY(qv::ObjectHandle Parent READ parentHandle WRITE setParentHandle)
    Q_PROPERTY(QString MyRoot READ myRoot WRITE setMyRoot)
    Q_PROPERTY(QString Name READ name WRITE setName)
public:
    static inline const QString module = QStringLiteral("History");
    static inline const QString defaultPeriodFormat = HistorySettings::defaultPeriodFormat;

    History();
    ~History() override;

    // EngineHistory
    void setParent(const std::weak_ptr<EngineRoot>& root) override { m_model.setParent(root); }
    // The engine root that holds the history; null when it has gone or was never set.
    std::shared_ptr<EngineRoot> root() const override { return m_model.root(); }
    // The loader: the periods, then the agents, of the entry at the key. A bad entry is logged and
    // passed over (one whose number is held already too, so a second load adds nothing held);
    // the rest still load. After Delete it fails (logged).
    void setMyRoot(const QString& key) override;
    QList<std::shared_ptr<EngineAgent>> agents() override;
    // Each period's resets, in order; a failure ends the walk (logged).
    void resetSearchItems() override;
    void resetWatermark() override;
    // Deletes every agent and every period (their configuration; the store files and the session
    // are untouched) and sets the period settings back to one-year periods from 1 January of this
    // year, named "History". The store and backup settings and the folder format stay.
    void clearConfig() override;
    void deleteHistory() override { Delete(); }
    ObjectHandle automationHandle() override { return handle(); }

    QString storePath() override;
    // Whether the archive's folder held periods and is now missing (renamed, moved, its drive
    // unplugged): nothing is then filed or made in a new folder in its place until it is back or
    // the store path names another. A fresh archive (no period held yet; the one being created
    // joins the list only once its store is made) is made where none was.
    bool archiveFolderVanished() override;
    bool archiveFolderVanished(RunMemo* memo) { return m_model.archiveFolderVanished(memo); }
    // The clear line for that case.
    QString archiveFolderVanishedText() override;
    QString backupPath() override;

    QString myRoot() const { return m_config.key(); }
    QString name();
    void setName(const QString& value);

    // What the history makes its periods with: Period, unless a test hands in its own maker
    // before the history loads.
    using PeriodMaker = HistoryModel::PeriodMaker;
    void setPeriodMaker(PeriodMaker make) { m_model.setPeriodMaker(std::move(make)); }

    // The collections themselves; null after Delete.
    const std::shared_ptr<AutomationCollection>& periods() const { return m_model.periods(); }
    const std::shared_ptr<AutomationCollection>& agentCollection() const { return m_model.agentCollection(); }
    QList<std::shared_ptr<HistoryPeriod>> periodList() const override;
    QList<std::shared_ptr<HistoryAgent>> agentList() const override;
    // What a period's agent stores take of an agent (PeriodOwner), of the first agent of that name:
    // unlike AgentTypeName, below, which answers the last.
    FilingContext::AgentRule agentRule(const QString& agentName) override;

    std::shared_ptr<HistoryAgent> createAgent(const QString& templateName);
    // The newest file watermark over the periods: of the named agent's agent stores, or of all
    // agent stores for an empty name; the zero date when none has one. Filing reads the items
    // modified after it.
    AutomationDate fileWatermark(const QString& agentName);
    // After an agent's filing run: the agent's store in each period resets its watermark, then its
    // search list; the other agents' stores keep theirs. A failure ends the walk (logged).
    void resetAgentStores(const QString& agentName);

    // Period settings and spans.
    QString periodUnits();
    void setPeriodUnits(const QString& value);
    qint16 periodCount();
    void setPeriodCount(qint16 value);
    AutomationDate periodReferenceDate() override;
    void setPeriodReferenceDate(AutomationDate value);
    QString periodFormat() override;
    // A refused folder (logged) reaches the asker as FolderRefusal's error; the stored one stays.
    void setStorePath(const QString& value);
    QString storeFormat();
    void setStoreFormat(const QString& value);

    // Backup schedule and policy. A refused backup folder is told as setStorePath tells it.
    void setBackupPath(const QString& value);
    QString backupEveryUnits();
    void setBackupEveryUnits(const QString& value);
    qint32 backupEveryCount();
    void setBackupEveryCount(qint32 value);
    AutomationDate nextBackup();
    void setNextBackup(AutomationDate value);
    qint32 backupPolicy() override;
    void setBackupPolicy(qint32 value);
    AutomationDate backupRecorded();
    // Stores the moment and schedules the next backup one interval later.
    void setBackupRecorded(AutomationDate value);
    bool backupUnattended();
    void setBackupUnattended(bool value);
    qint32 backupSeconds();
    // -1 when the backup folder exists, else 0.
    qint32 backupLocationAvailable() override;

    // Archive-wide figures over the periods, in collection order. An empty or missing agent name
    // means all agents; with a name, only the periods holding that agent's store take part.
    // (FileWatermark, ItemsCount, MostRecentStore and EarliestStore, below, are the others.)
    // The sum of the periods' store file sizes, 64-bit.
    qint64 fileSize();
    // The latest LastEntry; the zero date when there is no period.
    AutomationDate lastEntry();
    // The earliest FirstEntry, never later than now.
    AutomationDate firstEntry();
    // What an agent reads of its own agent stores over the periods (AgentOwner).
    QList<HeldPeriod> periodsWithAgentStore(const QString& agentName) override;
    void countAgentItems(const QString& agentName, const std::function<void(qint64)>& add) override;

    // Period creation, attachment and removal (see PeriodLifeCycle).
    std::shared_ptr<HistoryPeriod> CreateNewPeriod(AutomationDate date) { return m_model.lifeCycle().create(date); }
    bool dropPeriod(const std::shared_ptr<HistoryPeriod>& period)
    {
        m_model.lifeCycle().drop(period);
        return false;
    }
    bool dropFolder(const std::shared_ptr<outlook::Folder>& folder)
    {
        m_model.lifeCycle().dropFolder(folder);
        return false;
    }
    // Whether a folder lies inside one of the archive's period stores: its store's root folder
    // bears a held period's folder name (told apart ignoring letter case, as the mail client
    // tells folder names apart), or its store is a held period's store file. A path is judged by
    // the store of its first segment when the session has one, else by the name alone.
    bool holdsFolderPath(const QString& folderPath) override;
    bool holdsFolder(const std::shared_ptr<outlook::Folder>& folder);

    // Filing and importing by the item's type name: False, with nothing logged, for a type the
    // archive does not handle (see filingFamilyOf).
    bool file(const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category);
    // The same for a run, with the context it made once (filingContext).
    bool file(const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category);
    // The context of a run of the agent: the agent as the history reads it at each use, the
    // session of the root, and the run's monitor.
    FilingContext filingContext(const QString& agentName, const std::shared_ptr<Monitor>& monitor);
    // Whether filing the item fails whatever the state of the archive, until the item itself
    // changes: a type the archive does not handle, an "Ink" mail, dates that give no usable span.
    // Nothing is logged; a failure to tell counts as False.
    static bool neverFiles(const std::shared_ptr<outlook::Item>& item);
    bool import(const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category);
    bool import(const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category);
    // The filing handler of a family (see FilingHandler); counts on the engine root's monitor.
    bool fileItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
        const QString& category);
    // The archive the agents' runs file and import into and their purges read (HistoryArchive),
    // over this history.
    std::shared_ptr<AgentArchive> agentArchive() override;
    std::shared_ptr<PurgeArchive> purgeArchive() override;
    // Adds, imports, finds and deletes across the periods (see PeriodRouting).
    PeriodRouting& routing() { return m_model.routing(); }
    // Files and imports items, and answers which copies hold one (see HistoryFiling).
    HistoryFiling& filing() { return m_model.filing(); }
    // Takes the first identity property off the item (a note's from its own properties); the item
    // is not saved.
    void deleteStowletID(const std::shared_ptr<outlook::Item>& item);

    // The automation interface _History: its methods in the interface's order (the properties, at
    // the top, keep the same order). Items travel in variants (OutlookItemVariant); found copies
    // are collections, Nothing when a find failed.

    Q_INVOKABLE qv::AutomationDate FileWatermark(const QVariant& pstrAgentName = QVariant());
    Q_INVOKABLE bool ResetSearchItems()
    {
        resetSearchItems();
        return false;
    }
    Q_INVOKABLE bool ResetWatermark()
    {
        resetWatermark();
        return false;
    }
    // Has no effect: the finds keep no cache.
    Q_INVOKABLE void FlushFindCaches() { }
    // Whether a held period has exactly that store file name (letter case counts).
    Q_INVOKABLE bool IsPeriodFile(const QString& pstrFileName);
    // True while the engine root's BackupEnabled is set, the backup folder is not blank and the
    // next backup is not later than now.
    Q_INVOKABLE bool BackupDue();
    // A period by number or name; Nothing when there is none.
    Q_INVOKABLE qv::ObjectHandle Period(const QVariant& pstrPeriod = QVariant());
    // An agent by number or name; the agents collection for an empty key; Nothing when none.
    Q_INVOKABLE qv::ObjectHandle Agent(const QVariant& pstrAgent = QVariant());
    // The sum of the item counts, 64-bit.
    Q_INVOKABLE qint64 ItemsCount(const QVariant& pstrAgentName = QVariant());
    // The latest, and the earliest, non-zero store date; the zero date when none.
    Q_INVOKABLE qv::AutomationDate MostRecentStore(const QVariant& pstrAgentName = QVariant()) override;
    Q_INVOKABLE qv::AutomationDate EarliestStore(const QVariant& pstrAgentName = QVariant()) override;
    Q_INVOKABLE QVariant ClearConfig()
    {
        clearConfig();
        return {};
    }
    // A new folder-name template for every period's root folder. When one period refuses it,
    // every period that had taken it gets its own previous template back (and its folder its
    // previous name), the stored template stays and the result is False.
    Q_INVOKABLE bool SetPeriodFormat(const QString& pstrPeriodFormat);
    // Lets go of every period and agent and of the parent; the configuration stays as it is.
    Q_INVOKABLE void Delete();
    Q_INVOKABLE bool File(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool Import(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    // A store file held locked fails the call as busy, for the asker to tell.
    Q_INVOKABLE bool AttachPeriod(const QString& pstrFileName);
    Q_INVOKABLE bool CheckReferenceDate(qv::AutomationDate pdtmDate) override;
    // Always False.
    Q_INVOKABLE bool Drop(const QVariant& pobjPeriod);
    Q_INVOKABLE qv::AutomationDate PeriodStart(qv::AutomationDate pdtmDate);
    Q_INVOKABLE qv::AutomationDate PeriodEnd(qv::AutomationDate pdtmDate) override;
    // Agents. A new agent is a copy of the template "Componants.Stowlet.Defaults.Agents.<name>"
    // (for an empty name "Default", made empty when missing), numbered after the agents held;
    // Nothing (logged) when the template is missing or an entry already bears the number.
    Q_INVOKABLE qv::ObjectHandle CreateAgent(const QVariant& pstrDefaultTemplate = QVariant());
    // The MonitorType of the agent of that name (letter case counts; the last of several); "" when
    // none.
    Q_INVOKABLE QString AgentTypeName(const QString& pstrName);
    // Removes the agent found as Agent finds it, with its configuration entry, and numbers the rest
    // 1, 2, ... in collection order. Its archive (agent stores, folders, items) stays.
    Q_INVOKABLE void DeleteAgent(const QVariant& pstrAgentName);
    Q_INVOKABLE void DeletePeriod(qint16 pintIndex) { m_model.lifeCycle().deletePeriod(pintIndex); }

    // The members of each kind. File<Kind> is the kind's filing handler (see FilingHandler), which
    // File picks by the item's type name; Compare<Kind> compares an item (the first argument) with
    // one archived copy of it and answers an osCompareItemResults value (see ItemComparison);
    // Add, Import, Find and Delete go across the periods (see PeriodRouting). The deletes of
    // appointments, tasks, contacts, notes, distribution lists and generic messages delete the
    // copy given, of their own type, whatever the agent.
    Q_INVOKABLE bool FileGenericItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE QVariant CompareGenericItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile);
    Q_INVOKABLE bool AddGenericItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportGenericItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindGenericItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool DeleteGenericItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE qint32 CompareGenericItemUserProp(QVariant& pobjItemToFile, QVariant& pobjItemInFile);
    Q_INVOKABLE bool FileMailItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindMailItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE qv::ObjectHandle FindGenMessageItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool DeleteMailItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE qint32 CompareMailItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile);
    Q_INVOKABLE qint32 CompareGenMessageItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile);
    Q_INVOKABLE qint32 CompareGenericItemNoProp(QVariant& pobjItemToFile, QVariant& pobjItemInFile);
    Q_INVOKABLE bool AddMailItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportMailItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool FileAppointmentItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddAppointmentItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportAppointmentItem(
        const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindAppointmentItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool DeleteAppointmentItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE qint32 CompareAppointmentItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile);
    Q_INVOKABLE qv::ObjectHandle GetExtendedAppointmentRecurences();
    Q_INVOKABLE bool FileTaskItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddTaskItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportTaskItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindTaskItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool DeleteTaskItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE qint32 CompareTaskItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile);
    Q_INVOKABLE qv::ObjectHandle GetExtendedTaskRecurences();
    Q_INVOKABLE void DeleteStowletID(QVariant& pobjItem);
    Q_INVOKABLE bool FileContactItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE QVariant CompareContactItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile);
    Q_INVOKABLE bool AddContactItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportContactItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindContactItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool DeleteContactItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool FileNoteItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool AddNoteItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportNoteItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindNoteItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool DeleteNoteItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool DeleteGenMessageItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE qint32 CompareNoteItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile);
    Q_INVOKABLE bool FileDistListItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE QVariant CompareDistListItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile);
    Q_INVOKABLE bool AddDistListItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE bool ImportDistListItem(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory);
    Q_INVOKABLE qv::ObjectHandle FindDistListItem(const QString& pstrAgentName, QVariant& pobjItem);
    Q_INVOKABLE bool DeleteDistListItem(const QString& pstrAgentName, QVariant& pobjItem);

private:
    ObjectHandle periodsHandle() { return m_model.periodsHandle(); }
    ObjectHandle agentsHandle() { return m_model.agentsHandle(); }
    ObjectHandle parentHandle() { return m_model.parentHandle(); }
    // The engine root of this process, or Nothing to let go of it; any other object is a type
    // mismatch (logged) and changes nothing.
    void setParentHandle(const ObjectHandle& root);
    std::shared_ptr<History> self() { return std::static_pointer_cast<History>(shared_from_this()); }

    ClassRegistration m_registration { QStringLiteral("History"), QStringLiteral("Stowlet") };
    HistorySettings m_config;
    BackupSchedule m_backup { m_config };
    HistoryModel m_model;
};

} // namespace qv
