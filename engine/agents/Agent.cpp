#include "engine/agents/Agent.h"

#include "engine/agents/PurgeAgent.h"
#include "engine/agents/PurgeArchive.h"
#include "engine/agents/PurgeRun.h"
#include "engine/agents/PurgeSelection.h"
#include "interfaces/EngineTypes.h"

#include "engine/core/EngineRoot.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/EngineVariant.h"
#include "engine/core/WatermarkFilter.h"
#include "engine/history/History.h"
#include "engine/history/HistoryPeriod.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"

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

    // "Creates it empty": a missing key is made with neither content type nor default.
    const QVariant s_none;

    const ConfigSetting<QString> s_monitorType { "MonitorType", "", s_none, MissingKey::Create,
        &EngineVariant::toText };
    const ConfigSetting<QString> s_storeFormat { "StoreFormat", "", s_none, MissingKey::Create,
        &EngineVariant::toText };
    const ConfigSetting<QString> s_storeUnits { "StoreUnits", "", s_none, MissingKey::Create, &EngineVariant::toText };
    const ConfigSetting<QString> s_fileAfterUnits { "FileAfterUnits", "", s_none, MissingKey::Create,
        &EngineVariant::toText };
    const ConfigSetting<QString> s_runPurgeAfterUnits { "RunPurgeAfterUnits", "String", QStringLiteral("Hours"),
        MissingKey::Create, &EngineVariant::toText };
    const ConfigSetting<qint16> s_runPurgeAfterCount { "RunPurgeAfterCount", "Integer", qint16(24), MissingKey::Create,
        &EngineVariant::toInteger };
    const ConfigSetting<qint16> s_storeBoundary { "StoreBoundary", "", s_none, MissingKey::Create,
        &EngineVariant::toInteger };
    const ConfigSetting<qint16> s_storeCount { "StoreCount", "", s_none, MissingKey::Create,
        &EngineVariant::toInteger };
    const ConfigSetting<qint16> s_fileAfterCount { "FileAfterCount", "", s_none, MissingKey::Create,
        &EngineVariant::toInteger };
    const ConfigSetting<qint16> s_removePeriod { "RemovePeriod", "", s_none, MissingKey::Create,
        &EngineVariant::toInteger };
    const ConfigSetting<bool> s_importDisabled { "ImportDisabled", "", s_none, MissingKey::Create,
        &EngineVariant::toBoolean };
    const ConfigSetting<bool> s_fileDisabled { "FileDisabled", "", s_none, MissingKey::Create,
        &EngineVariant::toBoolean };
    const ConfigSetting<bool> s_purgeDisabled { "PurgeDisabled", "Boolean", false, MissingKey::Create,
        &EngineVariant::toBoolean };
    const ConfigSetting<bool> s_subFolders { "SubFolders", "Boolean", false, MissingKey::Create,
        &EngineVariant::toBoolean };
    // A new date key holds the Integer 0 until the first let stores a date.
    const ConfigSetting<AutomationDate> s_oldestItem { "OldestItem", "Date", qint16(0), MissingKey::Create,
        &EngineVariant::toDate };
    const ConfigSetting<AutomationDate> s_importTime { "ImportTime", "Date", qint16(0), MissingKey::Create,
        &EngineVariant::toDate };
    const ConfigSetting<AutomationDate> s_lastPurge { "LastPurge", "Date", qint16(0), MissingKey::Create,
        &EngineVariant::toDate };
    const ConfigSetting<AutomationDate> s_lastFile { "LastFile", "Date", qint16(0), MissingKey::Create,
        &EngineVariant::toDate };
    // slPurgeNotify, read as a 32-bit number; PNAsk (0) by default.
    const ConfigSetting<qint32> s_purgeNotify { "PurgeNotify", "Integer", qint16(0), MissingKey::Create,
        &EngineVariant::toLong };
    const ConfigSetting<QString> s_name { "Name", "", s_none, MissingKey::Create, &EngineVariant::toText };

    // Adds to a 32-bit count; a sum beyond its range fails as an overflow.
    void addCount(qint32& total, qint64 count)
    {
        const qint64 sum = qint64(total) + count;
        if (sum > std::numeric_limits<qint32>::max() || sum < std::numeric_limits<qint32>::min())
            throw AutomationError::overflow();
        total = qint32(sum);
    }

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

qint16 Agent::index()
{
    return s_trap.value("Index", qint16(0), [&] {
        if (m_myRoot.isEmpty())
            throw AutomationError::invalidCall();
        const QString last = m_myRoot.section(QLatin1Char('.'), -1);
        qsizetype digits = 0;
        while (digits < last.size() && last.at(digits).isDigit())
            ++digits;
        if (digits == 0)
            return qint16(0);
        bool ok = false;
        const int number = last.left(digits).toInt(&ok);
        if (!ok || number > std::numeric_limits<qint16>::max())
            throw AutomationError::overflow();
        return qint16(number);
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
    const std::shared_ptr<History> history = owner();
    if (!history)
        throw AutomationError::objectNotSet();
    const std::shared_ptr<EngineRoot> root = history->root();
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
        const ConfigSection& settings = section();
        const QString old = settings.read(s_name);
        settings.write(s_name, value);
        if (old != value)
            renameAgentStores(old, value);
    });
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
                const QString folderName = EngineVariant::toText(store.GetContent(s_folderName));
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
            const QString previous = EngineVariant::toText(mine.GetContent(previousFolderNameKey));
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
        const ConfigEntryRef folders = list(s_folders, s_collection);
        if (folders.ContentType() != s_empty) {
            for (const ConfigEntryRef& entry : folders.ConfigEntries()) {
                if (EngineVariant::toText(entry.GetContent()) == pstrFolderPath)
                    return true;
            }
        }
        const ConfigEntryRef entry = folders.NewEntry(true, 0);
        if (!entry)
            throw AutomationError::objectNotSet();
        entry.SetContent(pstrFolderPath);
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
            if (EngineVariant::toText(entry.GetContent()) == pstrFolderPath) {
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
                if (EngineVariant::toText(entry.GetContent(s_folderPath)) == pstrImportPath)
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
            if (EngineVariant::toText(entry.GetContent(s_folderPath)) == pstrImportPath) {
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
            if (EngineVariant::toText(entry.GetContent(s_folderPath)) == pstrImportPath)
                flag = EngineVariant::toBoolean(entry.GetContent(s_subfolders));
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
            if (EngineVariant::toText(entry.GetContent(s_folderPath)) == pstrImportPath) {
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
            paths.append(EngineVariant::toText(entry.GetContent()));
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
            paths.append(EngineVariant::toText(entry.GetContent(s_folderPath)));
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

std::shared_ptr<outlook::NameSpace> Agent::nameSpace() const
{
    const std::shared_ptr<History> history = owner();
    const std::shared_ptr<EngineRoot> root = history ? history->root() : nullptr;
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
                addCount(total, period->agentItemsCount(agentName));
        }
    });
    return total;
}

qint32 Agent::unfiledItems()
{
    qint32 total = 0;
    s_trap.run("UnfiledItems", [&] {
        const QString agentName = section().read(s_name);
        for (const QString& path : folders()) {
            const std::shared_ptr<outlook::Folder> folder = EngineUtils::GetFolder(nameSpace(), path);
            if (!folder)
                continue;
            const std::shared_ptr<History> history = owner();
            if (!history)
                throw AutomationError::objectNotSet();
            // Read anew for every folder, as filing moves it on.
            const AutomationDate watermark = history->fileWatermark(agentName);
            addCount(total, countWatermarkItems(folder, watermark, subFolders()));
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
                addCount(count, countWatermarkItems(below->item(i), watermark, recurse));
        }
        // The filter narrows to the minute before any item is read; the items it lets through
        // are then held to the second.
        const std::shared_ptr<outlook::Items> candidates = folder->items()->restrict(WatermarkFilter::text(watermark));
        qint32 newer = 0;
        for (const std::shared_ptr<outlook::Item>& item : *candidates) {
            if (WatermarkFilter::isNewer(item->lastModificationTime(), watermark))
                ++newer;
        }
        addCount(count, newer);
    });
    return count;
}

qint32 Agent::itemsToPurge()
{
    qint32 total = 0;
    s_trap.run("ItemsToPurge", [&] {
        for (const QString& path : folders()) {
            const std::shared_ptr<outlook::Folder> folder = EngineUtils::GetFolder(nameSpace(), path);
            if (folder)
                addCount(total, countItems(folder, subFolders()));
        }
    });
    return total;
}

qint32 Agent::countItems(const std::shared_ptr<outlook::Folder>& folder, bool recurse)
{
    qint32 count = 0;
    s_trap.run("CountItems", [&] {
        if (recurse) {
            const std::shared_ptr<outlook::Folders> below = folder->folders();
            for (int i = 1; i <= below->count(); ++i)
                addCount(count, countItems(below->item(i), recurse));
        }
        addCount(count, folder->items()->count());
    });
    return count;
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
        const std::shared_ptr<History> history = m_agent.owner();
        const std::shared_ptr<EngineRoot> root = history ? history->root() : nullptr;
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
    return purge().run();
}

bool Agent::PurgeFolder(const std::shared_ptr<outlook::Folder>& pobjFolder, bool pvarRecurse)
{
    return purge().purgeFolder(pobjFolder, pvarRecurse);
}

bool Agent::PurgeNoteItems(const std::shared_ptr<outlook::Folder>& pobjFolder)
{
    return purge().purgeType(pobjFolder, QStringLiteral("NoteItem"));
}

bool Agent::PurgeMailItems(const std::shared_ptr<outlook::Folder>& pobjFolder)
{
    return purge().purgeType(pobjFolder, QStringLiteral("MailItem"));
}

bool Agent::PurgePostItems(const std::shared_ptr<outlook::Folder>& pobjFolder)
{
    return purge().purgeType(pobjFolder, QStringLiteral("PostItem"));
}

bool Agent::PurgeAppointmentItems(const std::shared_ptr<outlook::Folder>& pobjFolder)
{
    return purge().purgeType(pobjFolder, QStringLiteral("AppointmentItem"));
}

bool Agent::PurgeTaskItems(const std::shared_ptr<outlook::Folder>& pobjFolder)
{
    return purge().purgeType(pobjFolder, QStringLiteral("TaskItem"));
}

bool Agent::PurgeDocumentItems(const std::shared_ptr<outlook::Folder>& pobjFolder)
{
    return purge().purgeType(pobjFolder, QStringLiteral("DocumentItem"));
}

bool Agent::PurgeRemoteItems(const std::shared_ptr<outlook::Folder>& pobjFolder)
{
    return purge().purgeType(pobjFolder, QStringLiteral("RemoteItem"));
}

bool Agent::PurgeDistListItems(const std::shared_ptr<outlook::Folder>& pobjFolder)
{
    return purge().purgeType(pobjFolder, QStringLiteral("DistListItem"));
}

bool Agent::PurgeContactItems(const std::shared_ptr<outlook::Folder>& pobjFolder)
{
    return purge().purgeType(pobjFolder, QStringLiteral("ContactItem"));
}

bool Agent::PurgeGenMessageItems(const std::shared_ptr<outlook::Folder>& pobjFolder, const QString& pstrItemType)
{
    // Only the generic message types have this handler.
    return PurgeRun::isGenMessageType(pstrItemType) && purge().purgeType(pobjFolder, pstrItemType);
}

bool Agent::DeleteItems(
    const QList<PurgeCandidate>& queue, const std::shared_ptr<outlook::Folder>& folder, const QString& itemType)
{
    return purge().deleteItems(queue, folder, itemType);
}

bool Agent::IsGenMessageItem(const std::shared_ptr<outlook::Item>& pobjItem)
{
    return PurgeRun::isGenMessageItem(pobjItem);
}

} // namespace qv
