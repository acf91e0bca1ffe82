#pragma once

#include "platform/automation/AutomationObject.h"
#include "engine/history/HistoryAgent.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/runtime/AutomationTypes.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
class Item;
class Items;
class NameSpace;
} // namespace qv::outlook

namespace qv {

class AgentArchive;
class ConfigEntryRef;
class EngineRoot;
class FilingRun;
class History;
class HistoryPeriod;
class ImportRun;
class PurgeArchive;
class PurgeRun;

// One archiving rule of the archive history: the folder type it watches, the shape and names of
// its dated stores, its filing and purge schedules, its switches, its watched folders and its
// one-shot imports. It keeps nothing of its settings in memory but its owner and MyRoot (the
// history's key, ".Agents." and its number): every get and let goes to the configuration tree at
// the moment of the call, so the engine, the control panel and the configuration viewer always
// see the same value.
//
// The engine-wide switches of the root (FileDisabled, ImportDisabled, PurgeDisabled) override the
// agent's own: while one is set the agent reports its switch as set and leaves its key alone.
//
// Every member traps its own failures (component "Stowlet", module "Agent", the member's name);
// a getter then returns its empty value, a let leaves the stored value as it was. Members refuse
// to work while MyRoot is empty, so that nothing is made below the root by mistake.
class Agent : public AutomationObject, public HistoryAgent
{
    Q_OBJECT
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
    // Below an agent store renamed with its agent: the name its mail client folder still bears
    // until the agent store renames that folder to its FolderName (the store file need not be
    // open when the agent is renamed).
    static inline const QString previousFolderNameKey = QStringLiteral("PreviousFolderName");
    // The longest name taken: the name is a folder name in every period store, never cut.
    static constexpr qsizetype maxNameLength = 255;

    Agent();
    ~Agent() override;

    // Links
    void setParent(const std::weak_ptr<History>& history) override { m_owner = history; }
    std::shared_ptr<History> owner() const { return m_owner.lock(); }
    QString myRoot() const { return m_myRoot; }
    // Takes the key only when its entry exists; otherwise nothing changes.
    void setMyRoot(const QString& key) override;
    qint16 index() override;
    // Renames the agent's entry to the number; a number a sibling has changes nothing.
    void setIndex(qint16 number) override;

    // Settings
    QString monitorType() override;
    void setMonitorType(const QString& value);
    QString storeFormat() override;
    void setStoreFormat(const QString& value);
    QString storeUnits() override;
    // Only "Month", "Quarter" and "Year" are taken; any other unit is refused (logged).
    void setStoreUnits(const QString& value);
    QString fileAfterUnits();
    void setFileAfterUnits(const QString& value);
    QString runPurgeAfterUnits();
    void setRunPurgeAfterUnits(const QString& value);
    qint16 runPurgeAfterCount();
    void setRunPurgeAfterCount(qint16 value);
    qint16 storeBoundary();
    void setStoreBoundary(qint16 value);
    qint16 storeCount() override;
    // A count below 1 is refused (logged).
    void setStoreCount(qint16 value);
    qint16 fileAfterCount();
    void setFileAfterCount(qint16 value);
    qint16 removePeriod();
    void setRemovePeriod(qint16 value);
    bool importDisabled();
    void setImportDisabled(bool value);
    bool fileDisabled();
    void setFileDisabled(bool value);
    bool purgeDisabled();
    // Writes only a change; switching purging back on also resets PurgeNotify to PNAsk.
    void setPurgeDisabled(bool value);
    bool subFolders();
    void setSubFolders(bool value);
    AutomationDate oldestItem();
    void setOldestItem(AutomationDate value);
    AutomationDate importTime();
    void setImportTime(AutomationDate value);
    // The earliest first date and the latest last date of this agent's stores over all periods, as
    // the history gives them; the zero date without a history.
    AutomationDate earliestStore();
    AutomationDate mostRecentStore();
    AutomationDate lastPurge();
    void setLastPurge(AutomationDate value);
    AutomationDate lastFile();
    void setLastFile(AutomationDate value);
    qint32 purgeNotify();
    // slPurgeNotify. PNDontPurge switches purging off and stores PNAsk, so that purging switched
    // on again asks first.
    void setPurgeNotify(qint32 value);
    QString name() override;
    // Stores the name and renames the agent's agent stores in every period with it, so that its
    // archive is found under the new name.
    void setName(const QString& value);

    // Watched folders and one-shot imports. Paths are compared exactly, letter case counting.
    Q_INVOKABLE bool AddFolder(const QString& pstrFolderPath);
    Q_INVOKABLE bool RemoveFolder(const QString& pstrFolderPath);
    Q_INVOKABLE bool AddImport(const QString& pstrImportPath, bool pblnSubfolders);
    Q_INVOKABLE bool RemoveImport(const QString& pstrImportPath);
    Q_INVOKABLE bool GetImportSubfolders(const QString& pstrImportPath);
    Q_INVOKABLE bool SetImportSubfolders(const QString& pstrImportPath, bool pblnSubfolders);
    // The paths of the two lists in their order.
    QStringList folders();
    QStringList imports();

    // Statistics, computed anew on every read; a failure is logged and gives the total reached.
    // The items archived in the agent's agent stores over all periods.
    qint32 itemsCount();
    // The items of the watched folders modified after the agent's file watermark, to the second:
    // those the next filing run takes.
    qint32 unfiledItems();
    // The items of the watched folders, whatever their date or kind.
    qint32 itemsToPurge();

    Q_INVOKABLE void Delete() { m_owner.reset(); }
    void deleteAgent() override { Delete(); }
    void releaseKey() override;

    // ---- Runs ----
    // The schedule: the osAgentTasks bits of the runs due now for a timer poll (osPollEvents 0 to
    // 2); 0 for any other event and while the filing period is zero, which is logged once for each
    // setting of the period that makes it zero.
    qint32 pollTasks(osPollEvents event) override;
    // Files the watched folders' items changed since the file watermark (see FilingRun); false only
    // when the run was aborted or failed as a whole.
    bool runFile() override;
    // Purges the watched folders' items older than RemovePeriod days that have an equivalent
    // archived copy (see PurgeRun).
    bool runPurge() override;
    // Imports the listed folders once (see ImportRun); false only when the run was aborted or
    // failed as a whole.
    bool runImport() override;
    // The items of the watched folders (0 while filing is disabled).
    qint32 countActiveManagedItems() override;
    ObjectHandle automationHandle() override { return handle(); }
    Q_INVOKABLE qint32 PollTasks(qint32 penmEvent) { return pollTasks(osPollEvents(penmEvent)); }
    Q_INVOKABLE qint32 CountActiveManagedItems() { return countActiveManagedItems(); }
    Q_INVOKABLE bool RunFile() { return runFile(); }
    Q_INVOKABLE bool RunImport() { return runImport(); }
    Q_INVOKABLE bool RunPurge() { return runPurge(); }

    // Where the runs file and import; the owner's archive unless one was set (tests set their own).
    void setArchive(std::shared_ptr<AgentArchive> archive) { m_archive = std::move(archive); }
    // The watermark a filing run reads the items after: the agent stores' file watermark, held
    // back to before the start of the last run, so that an item changed while that run went on
    // is filed again.
    AutomationDate effectiveWatermark();

    // ---- Purge (PurgeRun and PurgeSelection do the work) ----
    // Where the purge looks up archived copies; the owner's archive unless one was set (tests).
    void setPurgeArchive(std::shared_ptr<PurgeArchive> archive);

private:
    class PurgeHost;
    PurgeRun& purge();

    ObjectHandle parentHandle();
    void setParentHandle(const ObjectHandle& history);
    ObjectHandle foldersHandle();
    ObjectHandle importsHandle();

    // The settings section at MyRoot; AutomationError 91 while MyRoot is empty.
    const ConfigSection& section() const;
    template <typename T> T get(const ConfigSetting<T>& setting) const;
    template <typename T, typename V> void set(const ConfigSetting<T>& setting, const V& value) const;
    // An engine-wide switch, read through the owner and its root; throws without them.
    bool engineWide(bool (EngineRoot::*read)()) const;
    // The switch getter and let shared by FileDisabled and ImportDisabled.
    bool readSwitch(const ConfigSetting<bool>& setting, bool (EngineRoot::*read)()) const;
    void writeSwitch(const ConfigSetting<bool>& setting, bool (EngineRoot::*read)(), bool value) const;
    // A list ("Folders" or "Imports"), made when missing with the content type given.
    ConfigEntryRef list(const QString& key, const QString& contentType) const;
    void renameAgentStores(const QString& from, const QString& to) const;
    // Why the name cannot be this agent's, or empty text when it can.
    QString nameRefusal(const QString& name);
    // Another agent's name equal to this one, or else one that differs only in letter case; empty
    // when there is none.
    QString otherAgentNamed(const QString& name);

    // A new collection of the periods that hold the agent's agent store, keyed by folder name.
    ObjectHandle periodsHandle();
    QList<std::shared_ptr<HistoryPeriod>> historyPeriods() const;
    // The engine root above the owner; null without them.
    std::shared_ptr<EngineRoot> engineRoot() const;
    std::shared_ptr<outlook::NameSpace> nameSpace() const;
    // The items of the folder modified after the watermark (to the second), and of its
    // sub-folders at every depth when recurse is set.
    qint32 countWatermarkItems(const std::shared_ptr<outlook::Folder>& folder, AutomationDate watermark, bool recurse);

    // Run steps.
    class RunHost;
    RunHost& runHost();
    std::shared_ptr<AgentArchive> archive();
    // The watched folder's entry of the path; none when it is not listed.
    ConfigEntryRef folderEntry(const QString& path) const;
    // The starting point of the watched folder of the path; none once it has caught up.
    ConfigEntryRef folderStart(const QString& path) const;
    // The watermark the folder of the path is filed after: the agent's, or the folder's own
    // starting point while it has not caught up.
    AutomationDate folderWatermark(const QString& path, AutomationDate agentWatermark) const;
    // The import entry of the path; none when it is not listed.
    ConfigEntryRef importEntry(const QString& path) const;

    ClassRegistration m_registration { QStringLiteral("Agent"), QStringLiteral("Stowlet") };
    ConfigSection m_settings;
    std::weak_ptr<History> m_owner;
    QString m_myRoot;
    std::shared_ptr<AgentArchive> m_archive;
    std::unique_ptr<RunHost> m_runHost;
    std::unique_ptr<FilingRun> m_filing;
    std::unique_ptr<ImportRun> m_import;
    // The file period setting last reported as zero; none while the period is not zero.
    std::optional<QPair<qint16, QString>> m_zeroPeriodLogged;
    std::unique_ptr<PurgeHost> m_purgeHost;
    std::unique_ptr<PurgeRun> m_purge;
    std::shared_ptr<PurgeArchive> m_purgeArchive;
};

} // namespace qv
