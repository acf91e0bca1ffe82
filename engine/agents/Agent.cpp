#include "engine/agents/Agent.h"

#include "engine/agents/AgentArchive.h"
#include "engine/agents/FilingRun.h"
#include "engine/agents/FolderCount.h"
#include "engine/agents/ImportRun.h"
#include "engine/agents/PurgeAgent.h"
#include "engine/agents/PurgeArchive.h"
#include "engine/agents/PurgeRun.h"
#include "engine/agents/RunAgent.h"
#include "engine/agents/RunGuard.h"
#include "engine/core/EngineRoot.h"
#include "archiveutils/ArchiveUtils.h"
#include "engine/core/EngineUtils.h"
#include "interfaces/AgentSettings.h"
#include "interfaces/SettingVariant.h"
#include "engine/core/Monitor.h"
#include "engine/core/WatermarkFilter.h"
#include "engine/history/History.h"
#include "engine/history/HistoryPeriod.h"
#include "engine/history/ModelKey.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Items.h"
#include "platform/runtime/AutomationDateTime.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));
    const QString s_empty = QStringLiteral("Empty");
    const QString s_collection = QStringLiteral("Collection");
    const QString s_folders = QStringLiteral("Folders");
    const QString s_imports = QStringLiteral("Imports");
    const QString s_folderPath = QStringLiteral("FolderPath");
    const QString s_subfolders = QStringLiteral("Subfolders");
    const QString s_folderName = QStringLiteral("FolderName");
    // Below "FolderStarts", under the name of a watched folder's entry: the moment after which
    // that folder's items are filed while it has not caught up with its agent's watermark (the
    // zero date for a folder just added: all of them). Gone once a run has filed the folder through.
    const QString s_folderStarts = QStringLiteral("FolderStarts");

    // The agent's settings, as the engine and its clients declare them.
    const auto& s_monitorType = AgentSettings::monitorType;
    const auto& s_storeFormat = AgentSettings::storeFormat;
    const auto& s_storeUnits = AgentSettings::storeUnits;
    const auto& s_fileAfterUnits = AgentSettings::fileAfterUnits;
    const auto& s_runPurgeAfterUnits = AgentSettings::runPurgeAfterUnits;
    const auto& s_runPurgeAfterCount = AgentSettings::runPurgeAfterCount;
    const auto& s_storeBoundary = AgentSettings::storeBoundary;
    const auto& s_storeCount = AgentSettings::storeCount;
    const auto& s_fileAfterCount = AgentSettings::fileAfterCount;
    const auto& s_removePeriod = AgentSettings::removePeriod;
    const auto& s_importDisabled = AgentSettings::importDisabled;
    const auto& s_fileDisabled = AgentSettings::fileDisabled;
    const auto& s_purgeDisabled = AgentSettings::purgeDisabled;
    const auto& s_subFolders = AgentSettings::subFolders;
    const auto& s_oldestItem = AgentSettings::oldestItem;
    const auto& s_importTime = AgentSettings::importTime;
    const auto& s_lastPurge = AgentSettings::lastPurge;
    const auto& s_lastFile = AgentSettings::lastFile;
    const auto& s_purgeNotify = AgentSettings::purgeNotify;
    const auto& s_name = AgentSettings::name;
    const auto& s_watermarkLimit = AgentSettings::watermarkLimit;

    // The units a dated store can span; the period arithmetic knows no other.
    bool isStoreUnit(const QString& unit)
    {
        return unit == QLatin1String("Month") || unit == QLatin1String("Quarter") || unit == QLatin1String("Year");
    }
} // namespace

Agent::Agent()
    : m_settings(s_trap, QString())
{
    setClassName(QStringLiteral("Agent"));
}

Agent::~Agent() = default;

// ---- Links ----

const ConfigSection& Agent::section() const
{
    if (m_myRoot.isEmpty())
        throw AutomationError::objectNotSet();
    return m_settings;
}

template <typename T> T Agent::get(const ConfigSetting<T>& setting) const
{
    return s_trap.value(setting.name(), T {}, [&] { return section().read(setting); });
}

template <typename T, typename V> void Agent::set(const ConfigSetting<T>& setting, const V& value) const
{
    s_trap.run(setting.name(), [&] { section().write(setting, value); });
}

void Agent::setMyRoot(const QString& key)
{
    s_trap.run("MyRoot", [&] {
        if (!ConfigClient::requiredRoot().Entry(key))
            return;
        m_myRoot = key;
        m_settings.setKey(key);
    });
}

void Agent::releaseKey()
{
    m_myRoot.clear();
    m_settings.setKey(QString());
}

qint16 Agent::index()
{
    return s_trap.value("Index", qint16(0), [&] {
        if (m_myRoot.isEmpty())
            throw AutomationError::invalidCall();
        return ModelKey::indexOfReference(m_myRoot);
    });
}

void Agent::setIndex(qint16 number)
{
    s_trap.run("Index", [&] {
        const ConfigEntryRef entry = ConfigClient::requiredRoot().Entry(section().key());
        if (!entry)
            throw AutomationError::objectNotSet();
        // A number a sibling already has is refused and changes nothing.
        if (entry.SetName(QString::number(number), false)) {
            m_myRoot = entry.SubReference();
            m_settings.setKey(m_myRoot);
        }
    });
}

ObjectHandle Agent::parentHandle()
{
    const std::shared_ptr<History> history = owner();
    return history ? history->handle() : ObjectHandle();
}

void Agent::setParentHandle(const ObjectHandle& history)
{
    s_trap.run("Parent", [&] {
        const std::shared_ptr<History> held = history.localAs<History>();
        if (!history.isNull() && !held)
            throw AutomationError::typeMismatch();
        m_owner = held;
    });
}

// ---- Settings ----

QString Agent::monitorType()
{
    return get(s_monitorType);
}

void Agent::setMonitorType(const QString& value)
{
    set(s_monitorType, value);
}

QString Agent::storeFormat()
{
    return get(s_storeFormat);
}

void Agent::setStoreFormat(const QString& value)
{
    set(s_storeFormat, value);
}

QString Agent::storeUnits()
{
    return get(s_storeUnits);
}

void Agent::setStoreUnits(const QString& value)
{
    // A store spans whole months, quarters or years; another unit would make stores without a span.
    if (!isStoreUnit(value)) {
        s_trap.log(s_storeUnits.name(), QStringLiteral("Store units refused: ") + value);
        return;
    }
    set(s_storeUnits, value);
}

QString Agent::fileAfterUnits()
{
    return get(s_fileAfterUnits);
}

void Agent::setFileAfterUnits(const QString& value)
{
    set(s_fileAfterUnits, value);
}

QString Agent::runPurgeAfterUnits()
{
    return get(s_runPurgeAfterUnits);
}

void Agent::setRunPurgeAfterUnits(const QString& value)
{
    set(s_runPurgeAfterUnits, value);
}

qint16 Agent::runPurgeAfterCount()
{
    return get(s_runPurgeAfterCount);
}

void Agent::setRunPurgeAfterCount(qint16 value)
{
    set(s_runPurgeAfterCount, value);
}

qint16 Agent::storeBoundary()
{
    return get(s_storeBoundary);
}

void Agent::setStoreBoundary(qint16 value)
{
    set(s_storeBoundary, value);
}

qint16 Agent::storeCount()
{
    return get(s_storeCount);
}

void Agent::setStoreCount(qint16 value)
{
    // A store spans at least one unit; the period arithmetic divides by the count.
    if (value < 1) {
        s_trap.log(s_storeCount.name(), QStringLiteral("Store count refused: ") + QString::number(value));
        return;
    }
    set(s_storeCount, value);
}

qint16 Agent::fileAfterCount()
{
    return get(s_fileAfterCount);
}

void Agent::setFileAfterCount(qint16 value)
{
    set(s_fileAfterCount, value);
}

qint16 Agent::removePeriod()
{
    return get(s_removePeriod);
}

void Agent::setRemovePeriod(qint16 value)
{
    set(s_removePeriod, value);
}

bool Agent::engineWide(bool (EngineRoot::*read)()) const
{
    const std::shared_ptr<EngineRoot> root = engineRoot();
    if (!root)
        throw AutomationError::objectNotSet();
    return ((*root).*read)();
}

bool Agent::readSwitch(const ConfigSetting<bool>& setting, bool (EngineRoot::*read)()) const
{
    return s_trap.value(setting.name(), false, [&] {
        // While the engine-wide switch is set the agent's own key is neither read nor made.
        if (engineWide(read))
            return true;
        return section().read(setting);
    });
}

void Agent::writeSwitch(const ConfigSetting<bool>& setting, bool (EngineRoot::*read)(), bool value) const
{
    s_trap.run(setting.name(), [&] {
        if (!engineWide(read))
            section().write(setting, value);
    });
}

bool Agent::importDisabled()
{
    return readSwitch(s_importDisabled, &EngineRoot::importDisabled);
}

void Agent::setImportDisabled(bool value)
{
    writeSwitch(s_importDisabled, &EngineRoot::importDisabled, value);
}

bool Agent::fileDisabled()
{
    return readSwitch(s_fileDisabled, &EngineRoot::fileDisabled);
}

void Agent::setFileDisabled(bool value)
{
    writeSwitch(s_fileDisabled, &EngineRoot::fileDisabled, value);
}

bool Agent::purgeDisabled()
{
    return readSwitch(s_purgeDisabled, &EngineRoot::purgeDisabled);
}

void Agent::setPurgeDisabled(bool value)
{
    s_trap.run(s_purgeDisabled.name(), [&] {
        if (engineWide(&EngineRoot::purgeDisabled))
            return;
        const ConfigSection& settings = section();
        if (settings.read(s_purgeDisabled) == value)
            return;
        settings.write(s_purgeDisabled, value);
        // Purging switched back on: the agent asks again before its next purge.
        if (!value)
            settings.entry(s_purgeNotify.name(), s_purgeNotify.contentType(), s_purgeNotify.defaultValue())
                .SetContent(QVariant::fromValue(qint32(0)));
    });
}

bool Agent::subFolders()
{
    return get(s_subFolders);
}

void Agent::setSubFolders(bool value)
{
    set(s_subFolders, value);
}

AutomationDate Agent::oldestItem()
{
    return get(s_oldestItem);
}

void Agent::setOldestItem(AutomationDate value)
{
    set(s_oldestItem, value);
}

AutomationDate Agent::importTime()
{
    return get(s_importTime);
}

void Agent::setImportTime(AutomationDate value)
{
    set(s_importTime, value);
}

AutomationDate Agent::earliestStore()
{
    return s_trap.value("EarliestStore", AutomationDate {}, [&] {
        const std::shared_ptr<History> history = owner();
        if (!history)
            throw AutomationError::objectNotSet();
        return history->EarliestStore(section().read(s_name));
    });
}

AutomationDate Agent::mostRecentStore()
{
    return s_trap.value("MostRecentStore", AutomationDate {}, [&] {
        const std::shared_ptr<History> history = owner();
        if (!history)
            throw AutomationError::objectNotSet();
        return history->MostRecentStore(section().read(s_name));
    });
}

AutomationDate Agent::lastPurge()
{
    return get(s_lastPurge);
}

void Agent::setLastPurge(AutomationDate value)
{
    set(s_lastPurge, value);
}

AutomationDate Agent::lastFile()
{
    return get(s_lastFile);
}

void Agent::setLastFile(AutomationDate value)
{
    set(s_lastFile, value);
}

qint32 Agent::purgeNotify()
{
    return get(s_purgeNotify);
}

void Agent::setPurgeNotify(qint32 value)
{
    s_trap.run(s_purgeNotify.name(), [&] {
        const ConfigSection& settings = section();
        settings.write(s_purgeNotify, value);
        if (value != qint32(slPurgeNotify::PNDontPurge))
            return;
        // "Don't purge" is no lasting answer: purging goes off and the next time it is on, the
        // agent asks again.
        setPurgeDisabled(true);
        settings.write(s_purgeNotify, qint32(slPurgeNotify::PNAsk));
    });
}

QString Agent::name()
{
    return get(s_name);
}

void Agent::setName(const QString& value)
{
    s_trap.run(s_name.name(), [&] {
        // A name that can never work is refused and the stored one kept: the name is the agent
        // store's folder name in every period store.
        if (const QString reason = nameRefusal(value); !reason.isEmpty()) {
            s_trap.log("Name", QStringLiteral("Agent name refused, ") + reason);
            return;
        }
        const ConfigSection& settings = section();
        const QString old = settings.read(s_name);
        settings.write(s_name, value);
        if (old != value)
            renameAgentStores(old, value);
    });
}

QString Agent::nameRefusal(const QString& name)
{
    // An empty or blank name names no folder; a separator or a line break makes no folder name; a
    // name longer than a folder name would be cut.
    if (name.trimmed().isEmpty())
        return QStringLiteral("a name cannot be empty or only blanks");
    if (ArchiveUtils::HasControlCharacter(name))
        return QStringLiteral("a name cannot hold a line break or another control character: ")
            + ArchiveUtils::ShownText(name);
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')))
        return QStringLiteral("a name cannot hold \\ or /: ") + ArchiveUtils::ShownText(name);
    if (name.size() > maxNameLength)
        return QStringLiteral("a name can have at most %1 characters: ").arg(maxNameLength)
            + ArchiveUtils::ShownText(name);
    // Two agents of one name, or of names that differ only in letter case, would share one
    // folder in each period store (the mail client tells folder names apart ignoring case).
    const QString other = otherAgentNamed(name);
    if (other == name)
        return QStringLiteral("another agent has that name: ") + name;
    if (!other.isEmpty())
        return QStringLiteral("it differs only in letter case from the agent ") + other + QStringLiteral(": ") + name;
    return QString();
}

QString Agent::otherAgentNamed(const QString& name)
{
    const std::shared_ptr<History> history = owner();
    if (!history || !history->agentCollection())
        return QString();
    QString found;
    for (const std::shared_ptr<HistoryAgent>& other : history->agentCollection()->objectsAs<HistoryAgent>()) {
        if (other.get() == static_cast<HistoryAgent*>(this))
            continue;
        const QString otherName = other->name();
        if (otherName == name)
            return otherName;
        if (found.isEmpty() && otherName.compare(name, Qt::CaseInsensitive) == 0)
            found = otherName;
    }
    return found;
}

// The periods find an agent's agent store by its folder name, the agent's name. Renamed with the
// agent, the agent store keeps its dated stores and their watermarks, so filing goes on where it
// was; its mail client folder still bears the old name until the agent store next opens it, so
// the old name is kept beside it for that rename (the first one, should the agent be renamed again
// before).
void Agent::renameAgentStores(const QString& from, const QString& to) const
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("Name"));
    if (from.isEmpty() || to.isEmpty())
        return;
    const ConfigEntryRef node = ConfigClient::requiredRoot().Entry(m_myRoot);
    const ConfigEntryRef history = node ? node.Parent().Parent() : ConfigEntryRef();
    if (!history)
        return;
    const ConfigEntryRef periods = history.Entry(QStringLiteral("Periods"));
    if (!periods)
        return;
    for (const ConfigEntryRef& period : periods.ConfigEntries()) {
        trap.step([&] {
            const ConfigEntryRef stores = period.Entry(QStringLiteral("AgentStores"));
            if (!stores || stores.ContentType() == s_empty)
                return;
            const QList<ConfigEntryRef> all = stores.ConfigEntries();
            ConfigEntryRef mine;
            for (const ConfigEntryRef& store : all) {
                const QString folderName = SettingVariant::toText(store.GetContent(s_folderName));
                if (folderName == to) {
                    // Two agent stores of one name would share one folder: leave this period be.
                    s_trap.log(
                        "Name", QStringLiteral("Agent store not renamed, the name is taken: ") + store.SubReference());
                    return;
                }
                if (folderName == from && !mine)
                    mine = store;
            }
            if (!mine)
                return;
            const QString previous = SettingVariant::toText(mine.GetContent(previousFolderNameKey));
            if (previous.isEmpty())
                mine.SetContent(from, previousFolderNameKey);
            else if (previous == to)
                mine.Remove(previousFolderNameKey);
            mine.SetContent(to, s_folderName);
        });
    }
}

// ---- Watched folders and one-shot imports ----

ConfigEntryRef Agent::list(const QString& key, const QString& contentType) const
{
    return section().entry(key, contentType);
}

bool Agent::AddFolder(const QString& pstrFolderPath)
{
    return s_trap.value("AddFolder", false, [&] {
        // The archive's own folders are never watched: filing them would archive the archive, and
        // a purge would take each copy for its own equivalent.
        if (const std::shared_ptr<History> history = owner(); history && history->holdsFolderPath(pstrFolderPath)) {
            s_trap.log("AddFolder", QStringLiteral("A folder inside the archive cannot be watched: ") + pstrFolderPath);
            return false;
        }
        const ConfigEntryRef folders = list(s_folders, s_collection);
        if (folders.ContentType() != s_empty) {
            for (const ConfigEntryRef& entry : folders.ConfigEntries()) {
                if (SettingVariant::toText(entry.GetContent()) == pstrFolderPath)
                    return true;
            }
        }
        const ConfigEntryRef entry = folders.NewEntry(true, 0);
        if (!entry)
            throw AutomationError::objectNotSet();
        entry.SetContent(pstrFolderPath);
        // Its items older than the agent's watermark were never filed: the folder starts afresh.
        section()
            .entry(s_folderStarts, s_collection)
            .Entry(entry.Name(), true, QStringLiteral("Date"), qint16(0))
            .SetContent(qint16(0));
        return true;
    });
}

bool Agent::RemoveFolder(const QString& pstrFolderPath)
{
    return s_trap.value("RemoveFolder", false, [&] {
        const ConfigEntryRef folders = list(s_folders, QString());
        if (folders.ContentType() == s_empty)
            return false;
        bool removed = false;
        // Over a copy of the list: the removals change the live one.
        for (const ConfigEntryRef& entry : folders.ConfigEntries()) {
            if (SettingVariant::toText(entry.GetContent()) == pstrFolderPath) {
                // Its starting point goes with it, so that no later entry of that name inherits it.
                if (const ConfigEntryRef start = folderStart(pstrFolderPath))
                    start.Parent().Remove(start.Name());
                folders.Remove(entry.Name());
                removed = true;
            }
        }
        return removed;
    });
}

bool Agent::AddImport(const QString& pstrImportPath, bool pblnSubfolders)
{
    return s_trap.value("AddImport", false, [&] {
        const ConfigEntryRef imports = list(s_imports, s_collection);
        if (imports.ContentType() != s_empty) {
            for (const ConfigEntryRef& entry : imports.ConfigEntries()) {
                // A listed path keeps its flag; SetImportSubfolders changes it.
                if (SettingVariant::toText(entry.GetContent(s_folderPath)) == pstrImportPath)
                    return true;
            }
        }
        const ConfigEntryRef entry = imports.NewEntry(true, 0);
        if (!entry)
            throw AutomationError::objectNotSet();
        const auto addChild = [&](const QString& name, const QVariant& value) {
            const ConfigEntryRef child = entry.NewEntry(true, 0);
            if (!child)
                throw AutomationError::objectNotSet();
            child.SetName(name, true);
            child.SetContent(value);
        };
        addChild(s_folderPath, pstrImportPath);
        addChild(s_subfolders, pblnSubfolders);
        return true;
    });
}

bool Agent::RemoveImport(const QString& pstrImportPath)
{
    return s_trap.value("RemoveImport", false, [&] {
        const ConfigEntryRef imports = list(s_imports, s_collection);
        if (imports.ContentType() == s_empty)
            return false;
        bool removed = false;
        for (const ConfigEntryRef& entry : imports.ConfigEntries()) {
            if (SettingVariant::toText(entry.GetContent(s_folderPath)) == pstrImportPath) {
                imports.Remove(entry.Name());
                removed = true;
            }
        }
        return removed;
    });
}

bool Agent::GetImportSubfolders(const QString& pstrImportPath)
{
    return s_trap.value("GetImportSubfolders", false, [&] {
        const ConfigEntryRef imports = list(s_imports, s_collection);
        if (imports.ContentType() == s_empty)
            return false;
        bool flag = false;
        for (const ConfigEntryRef& entry : imports.ConfigEntries()) {
            if (SettingVariant::toText(entry.GetContent(s_folderPath)) == pstrImportPath)
                flag = SettingVariant::toBoolean(entry.GetContent(s_subfolders));
        }
        return flag;
    });
}

bool Agent::SetImportSubfolders(const QString& pstrImportPath, bool pblnSubfolders)
{
    return s_trap.value("SetImportSubfolders", false, [&] {
        const ConfigEntryRef imports = list(s_imports, s_collection);
        if (imports.ContentType() == s_empty)
            return false;
        bool written = false;
        for (const ConfigEntryRef& entry : imports.ConfigEntries()) {
            if (SettingVariant::toText(entry.GetContent(s_folderPath)) == pstrImportPath) {
                entry.SetContent(pblnSubfolders, s_subfolders);
                written = true;
            }
        }
        return written;
    });
}

QStringList Agent::folders()
{
    QStringList paths;
    s_trap.run("Folders", [&] {
        const ConfigEntryRef folders = list(s_folders, s_collection);
        if (folders.ContentType() == s_empty)
            return;
        for (const ConfigEntryRef& entry : folders.ConfigEntries())
            paths.append(SettingVariant::toText(entry.GetContent()));
    });
    return paths;
}

QStringList Agent::imports()
{
    QStringList paths;
    s_trap.run("Imports", [&] {
        const ConfigEntryRef imports = list(s_imports, s_collection);
        if (imports.ContentType() == s_empty)
            return;
        for (const ConfigEntryRef& entry : imports.ConfigEntries())
            paths.append(SettingVariant::toText(entry.GetContent(s_folderPath)));
    });
    return paths;
}

ObjectHandle Agent::foldersHandle()
{
    const auto collection = AutomationCollection::make();
    for (const QString& path : folders())
        collection->add(path);
    return collection->handle();
}

ObjectHandle Agent::importsHandle()
{
    const auto collection = AutomationCollection::make();
    for (const QString& path : imports())
        collection->add(path);
    return collection->handle();
}

// ---- Statistics ----

QList<std::shared_ptr<HistoryPeriod>> Agent::historyPeriods() const
{
    const std::shared_ptr<History> history = owner();
    if (!history)
        throw AutomationError::objectNotSet();
    return history->periodList();
}

std::shared_ptr<EngineRoot> Agent::engineRoot() const
{
    const std::shared_ptr<History> history = owner();
    return history ? history->root() : nullptr;
}

std::shared_ptr<outlook::NameSpace> Agent::nameSpace() const
{
    const std::shared_ptr<EngineRoot> root = engineRoot();
    if (!root)
        throw AutomationError::objectNotSet();
    // The root logs a session it cannot make; the count then fails on it here.
    std::shared_ptr<outlook::NameSpace> session = root->nameSpace();
    if (!session)
        throw AutomationError::objectNotSet();
    return session;
}

ObjectHandle Agent::periodsHandle()
{
    return s_trap.value("Periods", ObjectHandle(), [&] {
        const QString agentName = section().read(s_name);
        const auto collection = AutomationCollection::make();
        for (const std::shared_ptr<HistoryPeriod>& period : historyPeriods()) {
            if (!period->hasAgentStore(agentName))
                continue;
            // Two periods may carry one folder name (a folder format changed by hand, say). The
            // second is still listed, without a key, so that neither the list nor the counts lose
            // it; a lookup by that name gives the first.
            const QString key = period->folderName();
            collection->add(period->automationHandle(), collection->contains(key) ? QString() : key);
        }
        return collection->handle();
    });
}

qint32 Agent::itemsCount()
{
    qint32 total = 0;
    s_trap.run("ItemsCount", [&] {
        const QString agentName = section().read(s_name);
        // Over the history's periods themselves, not over a collection keyed by folder name: a
        // period whose folder name another period also bears counts all the same.
        for (const std::shared_ptr<HistoryPeriod>& period : historyPeriods()) {
            if (period->hasAgentStore(agentName))
                FolderCount::add(total, period->agentItemsCount(agentName));
        }
    });
    return total;
}

qint32 Agent::unfiledItems()
{
    qint32 total = 0;
    s_trap.run("UnfiledItems", [&] {
        for (const QString& path : folders()) {
            const std::shared_ptr<outlook::Folder> folder
                = ArchiveUtils::GetFolder(nameSpace(), path, EngineUtils::trap());
            if (!folder)
                continue;
            // Read anew for every folder, as filing moves it on; the same watermark as the run's.
            FolderCount::add(total, countWatermarkItems(folder, folderWatermark(path, effectiveWatermark()), subFolders()));
        }
    });
    return total;
}

qint32 Agent::countWatermarkItems(
    const std::shared_ptr<outlook::Folder>& folder, AutomationDate watermark, bool recurse)
{
    qint32 count = 0;
    s_trap.run("CountWatermarkItems", [&] {
        if (recurse) {
            const std::shared_ptr<outlook::Folders> below = folder->folders();
            for (int i = 1; i <= below->count(); ++i)
                FolderCount::add(count, countWatermarkItems(below->item(i), watermark, recurse));
        }
        // The filter narrows to the minute before any item is read; the items it lets through
        // are then held to the second.
        const std::shared_ptr<outlook::Items> candidates = folder->items()->restrict(WatermarkFilter::text(watermark));
        qint32 newer = 0;
        for (const outlook::Items::Stamp& stamp : candidates->stamps()) {
            const std::optional<AutomationDate> modified = AutomationDateTime::fromDateTime(stamp.lastModificationTime);
            if (modified && WatermarkFilter::isNewer(*modified, watermark))
                ++newer;
        }
        FolderCount::add(count, newer);
    });
    return count;
}

qint32 Agent::itemsToPurge()
{
    qint32 total = 0;
    s_trap.run("ItemsToPurge", [&] {
        for (const QString& path : folders()) {
            const std::shared_ptr<outlook::Folder> folder
                = ArchiveUtils::GetFolder(nameSpace(), path, EngineUtils::trap());
            if (folder)
                FolderCount::add(total, FolderCount::items(folder, subFolders()));
        }
    });
    return total;
}

// ---- Runs ----

std::shared_ptr<AgentArchive> Agent::archive()
{
    if (!m_archive)
        m_archive = AgentArchive::ofHistory(m_owner);
    return m_archive;
}

AutomationDate Agent::effectiveWatermark()
{
    const AutomationDate stores = archive()->fileWatermark(section().read(s_name));
    const QVariant limit = section().read(s_watermarkLimit);
    if (!limit.isValid() || limit.isNull())
        return stores;
    return std::min(stores, SettingVariant::toDate(limit));
}

qint32 Agent::pollTasks(osPollEvents event)
{
    qint32 tasks = 0;
    s_trap.run("PollTasks", [&] {
        const qint16 fileCount = fileAfterCount();
        const QString fileUnits = fileAfterUnits();
        const qint32 filePeriod = ArchiveUtils::CalculateSeconds(fileCount, fileUnits, EngineUtils::trap());
        if (filePeriod == 0) {
            // The agent stays idle until its schedule is set; said once for each such setting.
            const QPair<qint16, QString> setting(fileCount, fileUnits);
            if (m_zeroPeriodLogged != setting) {
                m_zeroPeriodLogged = setting;
                s_trap.log("PollTasks", QStringLiteral("Agent run period set to zero"));
            }
            return;
        }
        m_zeroPeriodLogged.reset();
        if (qint32(event) < 0 || qint32(event) > qint32(osPollEvents::slTimerOutlookNotRunning))
            return;
        const AutomationDate now = AutomationDateTime::now();
        // A run is due a period after the last one (a run never made, at once). A last run further
        // ahead than one period was recorded by a clock that has since moved back (a change of time
        // zone westwards, say): it is due now rather than days late.
        const auto isDue = [&](AutomationDate last, qint32 period) {
            if (last == AutomationDate {})
                return true;
            const qint64 elapsed = AutomationDateTime::diff(DateUnit::Second, last, now);
            return elapsed >= period || -elapsed > period;
        };
        qint32 due = 0;
        if (!fileDisabled() && isDue(lastFile(), filePeriod))
            due |= qint32(osAgentTasks::osRunFile);
        const qint32 purgePeriod
            = ArchiveUtils::CalculateSeconds(runPurgeAfterCount(), runPurgeAfterUnits(), EngineUtils::trap());
        if (!purgeDisabled() && isDue(lastPurge(), purgePeriod))
            due |= qint32(osAgentTasks::osRunPurge);
        const AutomationDate importAt = importTime();
        if (!importDisabled() && importAt != AutomationDate {} && now >= importAt)
            due |= qint32(osAgentTasks::osRunImport);
        tasks = due;
    });
    return tasks;
}

qint32 Agent::countActiveManagedItems()
{
    qint32 result = 0;
    s_trap.run("CountActiveManagedItems", [&] {
        if (fileDisabled())
            return;
        qint32 total = 0;
        const bool recurse = subFolders();
        for (const QString& path : folders()) {
            if (const std::shared_ptr<outlook::Folder> folder
                = ArchiveUtils::GetFolder(nameSpace(), path, EngineUtils::trap()))
                FolderCount::add(total, FolderCount::items(folder, recurse));
        }
        result = total;
    });
    return result;
}

ConfigEntryRef Agent::folderEntry(const QString& path) const
{
    const ConfigEntryRef folders = list(s_folders, s_collection);
    if (folders.ContentType() == s_empty)
        return {};
    for (const ConfigEntryRef& entry : folders.ConfigEntries()) {
        if (SettingVariant::toText(entry.GetContent()) == path)
            return entry;
    }
    return {};
}

ConfigEntryRef Agent::folderStart(const QString& path) const
{
    const ConfigEntryRef entry = folderEntry(path);
    if (!entry)
        return {};
    return ConfigClient::requiredRoot().Entry(
        m_myRoot + QLatin1Char('.') + s_folderStarts + QLatin1Char('.') + entry.Name());
}

AutomationDate Agent::folderWatermark(const QString& path, AutomationDate agentWatermark) const
{
    const ConfigEntryRef start = folderStart(path);
    if (!start)
        return agentWatermark;
    return std::min(agentWatermark, SettingVariant::toDate(start.GetContent()));
}

ConfigEntryRef Agent::importEntry(const QString& path) const
{
    const ConfigEntryRef imports = list(s_imports, s_collection);
    if (imports.ContentType() == s_empty)
        return {};
    for (const ConfigEntryRef& entry : imports.ConfigEntries()) {
        if (SettingVariant::toText(entry.GetContent(s_folderPath)) == path)
            return entry;
    }
    return {};
}

// ---- Filing and import runs (FilingRun and ImportRun do the work) ----

// The agent as its filing and import runs see it.
class Agent::RunHost : public RunAgent
{
public:
    explicit RunHost(Agent& agent)
        : m_agent(agent)
    {
    }
    QString name() override { return m_agent.name(); }
    QString monitorType() override { return m_agent.monitorType(); }
    bool subFolders() override { return m_agent.subFolders(); }
    std::shared_ptr<outlook::NameSpace> nameSpace() override { return m_agent.nameSpace(); }
    std::shared_ptr<Monitor> monitor() override
    {
        const std::shared_ptr<EngineRoot> root = m_agent.engineRoot();
        return root ? root->monitor() : nullptr;
    }
    std::shared_ptr<AgentArchive> archive() override { return m_agent.archive(); }

    bool fileDisabled() override { return m_agent.fileDisabled(); }
    QStringList folders() override { return m_agent.folders(); }
    AutomationDate effectiveWatermark() override { return m_agent.effectiveWatermark(); }
    bool hasFolderStart(const QString& path) override { return bool(m_agent.folderStart(path)); }
    AutomationDate folderWatermark(const QString& path, AutomationDate agentWatermark) override
    {
        return m_agent.folderWatermark(path, agentWatermark);
    }
    void dropFolderStart(const QString& path) override
    {
        if (const ConfigEntryRef start = m_agent.folderStart(path))
            start.Parent().Remove(start.Name());
    }
    void setLastFile(AutomationDate value) override { m_agent.setLastFile(value); }
    void setWatermarkLimit(AutomationDate value) override { m_agent.section().write(s_watermarkLimit, value); }
    void stopEngine(const std::shared_ptr<Monitor>& monitor) override
    {
        const std::shared_ptr<EngineRoot> root = m_agent.engineRoot();
        if (root && !monitor->shutdownRequested() && root->run())
            root->setRun(false);
    }

    bool importDisabled() override { return m_agent.importDisabled(); }
    QStringList imports() override { return m_agent.imports(); }
    bool importSubfolders(const QString& path) override { return m_agent.GetImportSubfolders(path); }
    ConfigEntryRef importEntry(const QString& path) override { return m_agent.importEntry(path); }
    void removeImport(const QString& path) override { m_agent.RemoveImport(path); }
    AutomationDate importTime() override { return m_agent.importTime(); }
    void setImportTime(AutomationDate value) override { m_agent.setImportTime(value); }

private:
    Agent& m_agent;
};

Agent::RunHost& Agent::runHost()
{
    if (!m_runHost)
        m_runHost = std::make_unique<RunHost>(*this);
    return *m_runHost;
}

bool Agent::runFile()
{
    // A served call may let go of the agent or its history: the run keeps them until it ends.
    const std::shared_ptr<AutomationObject> keepAlive = weak_from_this().lock();
    const std::shared_ptr<History> keepHistory = owner();
    if (!m_filing)
        m_filing = std::make_unique<FilingRun>(runHost());
    return m_filing->run();
}

bool Agent::runImport()
{
    const std::shared_ptr<AutomationObject> keepAlive = weak_from_this().lock();
    const std::shared_ptr<History> keepHistory = owner();
    if (!m_import)
        m_import = std::make_unique<ImportRun>(runHost());
    return m_import->run();
}

// ---- Purge ----

// The agent as its purge run sees it.
class Agent::PurgeHost : public PurgeAgent
{
public:
    explicit PurgeHost(Agent& agent)
        : m_agent(agent)
    {
    }
    QString name() override { return m_agent.name(); }
    qint16 index() override { return m_agent.index(); }
    qint16 removePeriod() override { return m_agent.removePeriod(); }
    bool purgeDisabled() override { return m_agent.purgeDisabled(); }
    QStringList folders() override { return m_agent.folders(); }
    bool subFolders() override { return m_agent.subFolders(); }
    QString monitorType() override { return m_agent.monitorType(); }
    qint32 purgeNotify() override { return m_agent.purgeNotify(); }
    void setLastPurge(AutomationDate value) override { m_agent.setLastPurge(value); }
    std::shared_ptr<outlook::NameSpace> nameSpace() override { return m_agent.nameSpace(); }
    std::shared_ptr<Monitor> monitor() override { return root()->monitor(); }
    qint16 notify(QVariant& notifyType, QVariant& details) override { return root()->notify(notifyType, details); }

private:
    std::shared_ptr<EngineRoot> root() const
    {
        const std::shared_ptr<EngineRoot> root = m_agent.engineRoot();
        if (!root)
            throw AutomationError::objectNotSet();
        return root;
    }

    Agent& m_agent;
};

PurgeRun& Agent::purge()
{
    if (!m_purge) {
        m_purgeHost = std::make_unique<PurgeHost>(*this);
        m_purge = std::make_unique<PurgeRun>(
            *m_purgeHost, m_purgeArchive ? m_purgeArchive : PurgeArchive::ofHistory(m_owner));
    }
    return *m_purge;
}

void Agent::setPurgeArchive(std::shared_ptr<PurgeArchive> archive)
{
    m_purgeArchive = std::move(archive);
    m_purge.reset();
}

bool Agent::runPurge()
{
    // A purge shares the monitor's counters and the mail client with any other run: one asked
    // for while a run serves calls (a client's RunPurge during a filing, say) waits for the next.
    if (RunGuard::inProgress()) {
        s_trap.log("RunPurge", QStringLiteral("A run is in progress"));
        return true;
    }
    const std::shared_ptr<AutomationObject> keepAlive = weak_from_this().lock();
    const std::shared_ptr<History> keepHistory = owner();
    const RunGuard guard;
    return purge().run();
}

} // namespace qv
