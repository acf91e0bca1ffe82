#pragma once

#include "platform/automation/AutomationObject.h"
#include "engine/core/EngineHistory.h"
#include "platform/automation/AutomationCollection.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/runtime/AutomationTypes.h"

#include <memory>

namespace qv {

class HistoryPeriod;

// The archive's root model: its periods and agents, loaded from the configuration below MyRoot
// ("Componants.Stowlet.History"), and the archive-wide settings, which live only in the
// configuration tree and are read and written there at every access, so that a change made by
// any client holds at once.
//
// Lookups (Period, Agent): a number is taken as the collection key; a text is a key only when it is
// a held key in plain decimal, otherwise it is a name, so a name that starts with a number ("2024
// Mail") is still found by name.
//
// Every member traps its own failures (component "Stowlet", module "History") and then returns the
// empty value of its result.
class History : public AutomationObject, public EngineHistory
{
    Q_OBJECT
    Q_PROPERTY(qv::ObjectHandle Periods READ periodsHandle)
    Q_PROPERTY(qint64 FileSize READ fileSize)
    Q_PROPERTY(qint32 BackupSeconds READ backupSeconds)
    Q_PROPERTY(qint32 BackupEveryCount READ backupEveryCount WRITE setBackupEveryCount)
    Q_PROPERTY(qv::AutomationDate NextBackup READ nextBackup WRITE setNextBackup)
    Q_PROPERTY(qint32 BackupLocationAvailable READ backupLocationAvailable)
    Q_PROPERTY(qint32 BackupPolicy READ backupPolicy WRITE setBackupPolicy)
    Q_PROPERTY(qv::AutomationDate BackupRecorded READ backupRecorded WRITE setBackupRecorded)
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
    Q_PROPERTY(qv::ObjectHandle Parent READ parentHandle)
    Q_PROPERTY(QString MyRoot READ myRoot)
    Q_PROPERTY(QString Name READ name WRITE setName)
public:
    static inline const QString module = QStringLiteral("History");
    static inline const QString defaultPeriodFormat = QStringLiteral("File-'@yyyy'");

    History();
    ~History() override;

    // EngineHistory
    void setParent(const std::weak_ptr<EngineRoot>& root) override { m_parent = root; }
    // The engine root that holds the history; null when it has gone or was never set.
    std::shared_ptr<EngineRoot> root() const { return m_parent.lock(); }
    // The loader: the periods, then the agents, of the entry at the key. A bad entry is logged and
    // passed over; the rest still load.
    void setMyRoot(const QString& key) override;
    QList<std::shared_ptr<EngineAgent>> agents() override;
    void resetSearchItems() override { }
    void resetWatermark() override { }
    void clearConfig() override { }
    void deleteHistory() override { Delete(); }
    ObjectHandle automationHandle() override { return handle(); }

    QString storePath();
    QString backupPath() override;

    QString myRoot() const { return m_settings.key(); }
    QString name();
    void setName(const QString& value);

    // The collections themselves; null after Delete.
    const std::shared_ptr<AutomationCollection>& periods() const { return m_periods; }
    const std::shared_ptr<AutomationCollection>& agentCollection() const { return m_agents; }
    QList<std::shared_ptr<HistoryPeriod>> periodList() const;
    // A period by number or name; Nothing when there is none.
    Q_INVOKABLE qv::ObjectHandle Period(const QVariant& pstrPeriod = QVariant());
    // An agent by number or name; the agents collection for an empty key; Nothing when none.
    Q_INVOKABLE qv::ObjectHandle Agent(const QVariant& pstrAgent = QVariant());
    std::shared_ptr<HistoryPeriod> findPeriod(const QVariant& key);
    // Lets go of every period and agent and of the parent; the configuration stays as it is.
    Q_INVOKABLE void Delete();
    Q_INVOKABLE void ResetSearchItems() { resetSearchItems(); }
    Q_INVOKABLE void ResetWatermark() { resetWatermark(); }
    Q_INVOKABLE void ClearConfig() { clearConfig(); }

    // Period settings and spans.
    QString periodUnits();
    void setPeriodUnits(const QString& value);
    qint16 periodCount();
    void setPeriodCount(qint16 value);
    AutomationDate periodReferenceDate();
    void setPeriodReferenceDate(AutomationDate value);
    QString periodFormat();
    void setStorePath(const QString& value);
    QString storeFormat();
    void setStoreFormat(const QString& value);
    Q_INVOKABLE bool CheckReferenceDate(qv::AutomationDate pdtmDate);
    Q_INVOKABLE qv::AutomationDate PeriodStart(qv::AutomationDate pdtmDate);
    Q_INVOKABLE qv::AutomationDate PeriodEnd(qv::AutomationDate pdtmDate);

    // Backup schedule and policy.
    void setBackupPath(const QString& value);
    QString backupEveryUnits();
    void setBackupEveryUnits(const QString& value);
    qint32 backupEveryCount();
    void setBackupEveryCount(qint32 value);
    AutomationDate nextBackup();
    void setNextBackup(AutomationDate value);
    qint32 backupPolicy();
    void setBackupPolicy(qint32 value);
    AutomationDate backupRecorded();
    // Stores the moment and schedules the next backup one interval later.
    void setBackupRecorded(AutomationDate value);
    bool backupUnattended();
    void setBackupUnattended(bool value);
    qint32 backupSeconds();
    // -1 when the backup folder exists, else 0.
    qint32 backupLocationAvailable();
    // True while the engine root's BackupEnabled is set, the backup folder is not blank and the
    // next backup is not later than now.
    Q_INVOKABLE bool BackupDue();

    // The sum of the periods' store file sizes, 64-bit.
    qint64 fileSize();

private:
    ObjectHandle periodsHandle();
    ObjectHandle agentsHandle();
    ObjectHandle parentHandle();
    // Loads the list's entries into the collection, each made by `make` under its number. An entry
    // whose name has no number, or a number already taken, is logged ("<kind> entry passed over,
    // <notANumber>: …" or "…, its number is taken: …") and passed over; one that fails is logged
    // alone.
    template <typename Make>
    void loadList(const ConfigEntryRef& list, AutomationCollection& collection, const QString& kind,
        const QString& notANumber, const Make& make);
    // The object under a key that a caller passed, by number or by name; null when none.
    std::shared_ptr<AutomationObject> lookUp(const std::shared_ptr<AutomationCollection>& collection,
        const QVariant& key, const std::function<QString(const std::shared_ptr<AutomationObject>&)>& nameOf);
    bool rootBackupEnabled();

    // Stores text through the root's SetContent, under the setting's name.
    void setThroughRoot(const char* name, const QString& value);

    ClassRegistration m_registration { QStringLiteral("History"), QStringLiteral("Stowlet") };
    // Every setting lives below MyRoot; empty until the history's entry is found.
    ConfigSection m_settings;
    std::shared_ptr<AutomationCollection> m_periods;
    std::shared_ptr<AutomationCollection> m_agents;
    std::weak_ptr<EngineRoot> m_parent;
};

} // namespace qv
