#include "engine/history/History.h"

#include "interfaces/ErrorTrap.h"
#include "engine/history/ModelKey.h"
#include "interfaces/HistorySettings.h"
#include "interfaces/SettingVariant.h"
#include "engine/core/EngineRoot.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FileSpan.h"
#include "archiveutils/FolderNameTemplate.h"
#include "archiveutils/ArchiveUtils.h"
#include "archiveutils/FolderPathCheck.h"
#include "engine/core/Stowlet.h"
#include "engine/history/BackupInterval.h"
#include "engine/history/PeriodSpan.h"
#include "engine/history/HistoryAgent.h"
#include "engine/history/HistoryPeriod.h"
#include "engine/agents/Agent.h"
#include "engine/periods/Period.h"
#include "engine/history/ItemComparison.h"
#include "engine/history/FilingHandler.h"
#include "engine/core/EngineProcessValues.h"
#include "engine/core/Monitor.h"
#include "engine/core/StowletServer.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "engine/core/OutlookItemVariant.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/LocalTime.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("History"));

    // The history's settings, as the engine and its clients declare them.
    const auto& s_name = HistorySettings::name;
    const auto& s_periodUnits = HistorySettings::periodUnits;
    const auto& s_periodCount = HistorySettings::periodCount;
    const auto& s_periodFormat = HistorySettings::periodFormat;
    const auto& s_storeFormat = HistorySettings::storeFormat;
    const auto& s_periodReferenceDate = HistorySettings::periodReferenceDate;
    const auto& s_storePath = HistorySettings::storePath;
    const auto& s_backupPath = HistorySettings::backupPath;
    const auto& s_backupEveryUnits = HistorySettings::backupEveryUnits;
    const auto& s_backupEveryCount = HistorySettings::backupEveryCount;
    // The default is the time of the read that makes the key (see nextBackup()).
    const auto& s_nextBackup = HistorySettings::nextBackup;
    const auto& s_backupPolicy = HistorySettings::backupPolicy;
    const auto& s_backupRecorded = HistorySettings::backupRecorded;
    const auto& s_backupUnattended = HistorySettings::backupUnattended;
    const auto& s_timeZone = HistorySettings::timeZone;
} // namespace

History::History()
    : m_settings(s_trap, QString(), ConfigSection::EmptyKey::Fails)
    , m_periods(std::make_shared<AutomationCollection>(Qt::CaseSensitive))
    , m_agents(std::make_shared<AutomationCollection>(Qt::CaseSensitive))
    , m_routing([this] { return periodList(); }, [this](AutomationDate date) { return CreateNewPeriod(date); })
    , m_makePeriod([] { return std::make_shared<qv::Period>(); })
{
}

History::~History()
{
    // A history let go without Delete still releases its children's links back to it.
    if (m_periods || m_agents)
        Delete();
}

// ---- Loading, lookup and teardown ----

void History::setMyRoot(const QString& key)
{
    s_trap.run("MyRoot", [&] {
        const ConfigEntryRef entry = ConfigClient::root().Entry(key);
        if (!entry) {
            s_trap.log("MyRoot", QStringLiteral("No History Config"));
            return;
        }
        m_settings.setKey(key);
        pinArchiveZone();
        loadList(m_settings.entry(u"Periods"), *m_periods, QStringLiteral("Period"),
            QStringLiteral("not a period number"), [this] { return makePeriod(); },
            [this](const std::shared_ptr<HistoryPeriod>& period) { return m_lifeCycle.keepLoaded(period); });
        loadList(m_settings.entry(u"Agents"), *m_agents, QStringLiteral("Agent"), QStringLiteral("not an agent number"),
            [] { return std::shared_ptr<HistoryAgent>(std::make_shared<qv::Agent>()); },
            [](const std::shared_ptr<HistoryAgent>&) { return true; });
    });
}

void History::pinArchiveZone()
{
    s_trap.run("MyRoot", [&] {
        const QString machine = QString::fromUtf8(LocalTime::machineZone());
        QString archive = m_settings.read(s_timeZone);
        if (archive.isEmpty()) {
            if (machine.isEmpty())
                return;
            m_settings.write(s_timeZone, machine);
            archive = machine;
        }
        if (!QTimeZone(archive.toUtf8()).isValid()) {
            s_trap.log("MyRoot",
                QStringLiteral("Archive time zone %1 is unknown on this machine: dates are read in the machine's zone %2")
                    .arg(archive, machine));
            return;
        }
        if (archive != machine)
            s_trap.log("MyRoot",
                QStringLiteral("Archive time zone %1 differs from the machine's zone %2: the archive's dates are "
                               "read in %1")
                    .arg(archive, machine));
        LocalTime::pinZone(archive.toUtf8());
    });
}

template <typename Make, typename Keep>
void History::loadList(const ConfigEntryRef& list, AutomationCollection& collection, const QString& kind,
    const QString& notANumber, const Make& make, const Keep& keep)
{
    if (list.ContentType() == QLatin1String("Empty"))
        return;
    // Each entry loads on its own: one that fails is logged and passed over.
    for (const ConfigEntryRef& child : list.ConfigEntries()) {
        s_trap.run("MyRoot", [&] {
            const QString reference = child.SubReference();
            const qint16 number = ModelKey::indexOfReference(reference);
            const QString key = QString::number(number);
            if (number <= 0) {
                s_trap.log("MyRoot",
                    kind + QStringLiteral(" entry passed over, ") + notANumber + QStringLiteral(": ") + reference);
                return;
            }
            if (collection.contains(key)) {
                s_trap.log("MyRoot", kind + QStringLiteral(" entry passed over, its number is taken: ") + reference);
                return;
            }
            const auto made = make();
            made->setParent(std::static_pointer_cast<History>(shared_from_this()));
            made->setMyRoot(reference);
            if (keep(made))
                collection.add(made->automationHandle(), key);
        });
    }
}

QList<std::shared_ptr<EngineAgent>> History::agents()
{
    QList<std::shared_ptr<EngineAgent>> out;
    if (m_agents) {
        for (const auto& agent : m_agents->objectsAs<HistoryAgent>())
            out.append(agent);
    }
    return out;
}

std::shared_ptr<HistoryAgent> History::agentNamed(const QString& agentName)
{
    if (!m_agents)
        return nullptr;
    for (const std::shared_ptr<HistoryAgent>& agent : m_agents->objectsAs<HistoryAgent>()) {
        if (agent->name() == agentName)
            return agent;
    }
    return nullptr;
}

QList<std::shared_ptr<HistoryPeriod>> History::periodList() const
{
    return m_periods ? m_periods->objectsAs<HistoryPeriod>() : QList<std::shared_ptr<HistoryPeriod>>();
}

std::shared_ptr<HistoryPeriod> History::findPeriod(const QVariant& key)
{
    return s_trap.value("Period", std::shared_ptr<HistoryPeriod>(), [&]() -> std::shared_ptr<HistoryPeriod> {
        if (!key.isValid() || (key.metaType().id() == QMetaType::QString && key.toString().isEmpty()))
            return nullptr;
        return std::dynamic_pointer_cast<HistoryPeriod>(ModelKey::lookUp(m_periods, key,
            [](const auto& object) { return std::dynamic_pointer_cast<HistoryPeriod>(object)->folderName(); }));
    });
}

ObjectHandle History::Period(const QVariant& pstrPeriod)
{
    const std::shared_ptr<HistoryPeriod> period = findPeriod(pstrPeriod);
    return period ? period->automationHandle() : ObjectHandle();
}

ObjectHandle History::Agent(const QVariant& pstrAgent)
{
    return s_trap.value("Agent", ObjectHandle(), [&]() -> ObjectHandle {
        if (!pstrAgent.isValid() || (pstrAgent.metaType().id() == QMetaType::QString && pstrAgent.toString().isEmpty()))
            return m_agents ? m_agents->handle() : ObjectHandle();
        const auto agent = ModelKey::lookUp(m_agents, pstrAgent,
            [](const auto& object) { return std::dynamic_pointer_cast<HistoryAgent>(object)->name(); });
        return agent ? agent->handle() : ObjectHandle();
    });
}

// ---- Agents ----

std::shared_ptr<HistoryAgent> History::createAgent(const QString& templateName)
{
    return s_trap.value("CreateAgent", std::shared_ptr<HistoryAgent>(), [&] {
        if (!m_agents)
            throw AutomationError::objectNotSet();
        const QString list = m_settings.keyOf(u"Agents");
        const ConfigEntryRef root = ConfigClient::requiredRoot();
        const QString templates = Stowlet::configSection + QStringLiteral(".Defaults.Agents.");
        // The default template is made, empty, when missing; a named one must exist.
        const ConfigEntryRef source = templateName.isEmpty() ? root.Entry(templates + QStringLiteral("Default"), true)
                                                             : root.Entry(templates + templateName);
        if (!source)
            throw AutomationError::objectNotSet();
        const ConfigEntryRef copy = source.Copy();
        if (!copy)
            throw AutomationError::objectNotSet();
        const QString number = QString::number(m_agents->Count() + 1);
        copy.SetName(number, false);
        // Refused when an entry already bears the number (agent numbers with a gap): that agent
        // keeps its configuration, nothing is attached and no agent is made.
        if (!root.Attach(copy, list))
            throw AutomationError::invalidCall();
        const std::shared_ptr<HistoryAgent> agent = std::make_shared<qv::Agent>();
        agent->setParent(std::static_pointer_cast<History>(shared_from_this()));
        agent->setMyRoot(list + QLatin1Char('.') + number);
        m_agents->add(agent->automationHandle(), QString::number(agent->index()));
        return agent;
    });
}

ObjectHandle History::CreateAgent(const QVariant& pstrDefaultTemplate)
{
    const std::shared_ptr<HistoryAgent> agent = s_trap.value("CreateAgent", std::shared_ptr<HistoryAgent>(),
        [&] { return createAgent(SettingVariant::toOptionalText(pstrDefaultTemplate)); });
    return agent ? agent->automationHandle() : ObjectHandle();
}

void History::DeleteAgent(const QVariant& pstrAgentName)
{
    s_trap.run("DeleteAgent", [&] {
        // An empty name would find the collection itself, which is no agent.
        if (!pstrAgentName.isValid()
            || (pstrAgentName.metaType().id() == QMetaType::QString && pstrAgentName.toString().isEmpty()))
            throw AutomationError::invalidCall();
        const auto agent = std::dynamic_pointer_cast<HistoryAgent>(ModelKey::lookUp(m_agents, pstrAgentName,
            [](const auto& object) { return std::dynamic_pointer_cast<HistoryAgent>(object)->name(); }));
        if (!agent)
            throw AutomationError::objectNotSet();
        const qint16 number = agent->index();
        if (number <= 0)
            throw AutomationError::invalidCall();
        const QString key = QString::number(number);
        m_agents->remove(key);
        const QString reference = m_settings.keyOf(QStringLiteral("Agents.") + key);
        if (ConfigClient::root().Entry(reference))
            ConfigClient::root().Remove(reference);
        // The renumbering below moves another agent's entry into this key.
        agent->releaseKey();

        // Renumbered in collection order; the collection is refilled once every entry has its new
        // name, each agent under the number its entry then bears.
        const QList<std::shared_ptr<HistoryAgent>> remaining = m_agents->objectsAs<HistoryAgent>();
        qint16 counter = 1;
        for (const std::shared_ptr<HistoryAgent>& held : remaining)
            held->setIndex(counter++);
        m_agents->clear();
        for (const std::shared_ptr<HistoryAgent>& held : remaining)
            m_agents->add(held->automationHandle(), QString::number(held->index()));
    });
}

QString History::AgentTypeName(const QString& pstrName)
{
    QString type;
    s_trap.run("AgentTypeName", [&] {
        if (!m_agents)
            throw AutomationError::objectNotSet();
        // Every agent of the name is looked at: the last one's type stands.
        for (const std::shared_ptr<HistoryAgent>& agent : m_agents->objectsAs<HistoryAgent>()) {
            if (agent->name() == pstrName)
                type = agent->monitorType();
        }
    });
    return type;
}

AutomationDate History::fileWatermark(const QString& agentName)
{
    return s_trap.value("FileWatermark", AutomationDate {}, [&] {
        // Held apart until every period has answered: a failure gives the zero date.
        AutomationDate newest {};
        for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
            const AutomationDate watermark = period->fileWatermark(agentName);
            if (newest < watermark)
                newest = watermark;
        }
        return newest;
    });
}

AutomationDate History::FileWatermark(const QVariant& pstrAgentName)
{
    return s_trap.value("FileWatermark", AutomationDate {},
        [&] { return fileWatermark(SettingVariant::toOptionalText(pstrAgentName)); });
}

ObjectHandle History::periodsHandle()
{
    return m_periods ? m_periods->handle() : ObjectHandle();
}

ObjectHandle History::agentsHandle()
{
    return m_agents ? m_agents->handle() : ObjectHandle();
}

ObjectHandle History::parentHandle()
{
    const std::shared_ptr<EngineRoot> root = m_parent.lock();
    return root ? root->automationHandle() : ObjectHandle();
}

void History::Delete()
{
    s_trap.run("Delete", [&] {
        if (m_periods) {
            for (const auto& period : m_periods->objectsAs<HistoryPeriod>())
                period->deletePeriod();
        }
        if (m_agents) {
            for (const auto& agent : m_agents->objectsAs<HistoryAgent>())
                agent->deleteAgent();
        }
        // Emptied, not only let go: a client that holds a collection must not keep the periods
        // and agents alive past the root.
        if (m_periods)
            m_periods->clear();
        if (m_agents)
            m_agents->clear();
        m_periods.reset();
        m_agents.reset();
        m_parent.reset();
    });
}

QString History::name()
{
    return m_settings.get(s_name);
}

void History::setName(const QString& value)
{
    setThroughRoot(s_name.name(), value);
}

void History::setThroughRoot(const char* name, const QString& value)
{
    // The configuration store makes the key and logs its own failure.
    s_trap.run(name, [&] { ConfigClient::root().SetContent(value, m_settings.keyOf(name)); });
}

// ---- Period settings and spans ----

QString History::periodUnits()
{
    return m_settings.get(s_periodUnits);
}

void History::setPeriodUnits(const QString& value)
{
    m_settings.set(s_periodUnits, value);
}

qint16 History::periodCount()
{
    return m_settings.get(s_periodCount);
}

void History::setPeriodCount(qint16 value)
{
    m_settings.set(s_periodCount, value);
}

AutomationDate History::periodReferenceDate()
{
    return m_settings.get(s_periodReferenceDate);
}

void History::setPeriodReferenceDate(AutomationDate value)
{
    m_settings.set(s_periodReferenceDate, value);
}

QString History::periodFormat()
{
    QString format = defaultPeriodFormat;
    s_trap.run(s_periodFormat.name(), [&] {
        const QString stored = m_settings.read(s_periodFormat);
        if (stored.isEmpty())
            m_settings.write(s_periodFormat, defaultPeriodFormat);
        else
            format = stored;
    });
    return format;
}

QString History::storePath()
{
    if (const QString* kept = m_keptStorePath.get())
        return *kept;
    return m_keptStorePath.keep(m_settings.get(s_storePath));
}

bool History::archiveFolderVanished()
{
    const QString path = storePath();
    return !path.isEmpty() && !QFileInfo(path).isDir() && !periodList().isEmpty();
}

QString History::archiveFolderVanishedText()
{
    return QStringLiteral("Archive folder missing: ") + storePath()
        + QStringLiteral(" - nothing is filed until it is back or the archive is moved to another folder");
}

void History::setStorePath(const QString& value)
{
    setFolderPath(s_storePath, QStringLiteral("Archive folder refused, "), value, FolderPathCheck::Empty::Refused);
}

void History::setFolderPath(
    const ConfigSetting<QString>& setting, const QString& refusedText, const QString& value, FolderPathCheck::Empty empty)
{
    s_trap.run(setting.name(), [&] {
        // A folder that can never hold the files is refused where it is typed; the stored one stays.
        if (const QString reason = FolderPathCheck::refusal(value, empty); !reason.isEmpty()) {
            s_trap.log(setting.name(), refusedText + reason + QStringLiteral(": ") + ArchiveUtils::ShownText(value));
            return;
        }
        m_settings.write(setting, value);
    });
}

QString History::storeFormat()
{
    return m_settings.get(s_storeFormat);
}

void History::setStoreFormat(const QString& value)
{
    setThroughRoot(s_storeFormat.name(), value);
}

bool History::CheckReferenceDate(AutomationDate pdtmDate)
{
    return s_trap.value("CheckReferenceDate", false, [&] { return pdtmDate == periodReferenceDate(); });
}

AutomationDate History::PeriodStart(AutomationDate pdtmDate)
{
    return s_trap.value("PeriodStart", AutomationDate {}, [&] {
        const AutomationDate reference = periodReferenceDate();
        const QString units = periodUnits();
        return PeriodSpan(reference, units, periodCount()).start(pdtmDate);
    });
}

AutomationDate History::PeriodEnd(AutomationDate pdtmDate)
{
    const AutomationDate start = PeriodStart(pdtmDate);
    return s_trap.value("PeriodEnd", AutomationDate {}, [&] {
        const QString units = periodUnits();
        return PeriodSpan(AutomationDate {}, units, periodCount()).endFrom(start);
    });
}

// ---- Backup schedule and policy ----

QString History::backupPath()
{
    return m_settings.get(s_backupPath);
}

void History::setBackupPath(const QString& value)
{
    // An empty backup folder means no backups.
    setFolderPath(s_backupPath, QStringLiteral("Backup folder refused, "), value, FolderPathCheck::Empty::Allowed);
}

QString History::backupEveryUnits()
{
    return m_settings.get(s_backupEveryUnits);
}

void History::setBackupEveryUnits(const QString& value)
{
    m_settings.set(s_backupEveryUnits, value);
}

qint32 History::backupEveryCount()
{
    return m_settings.get(s_backupEveryCount);
}

void History::setBackupEveryCount(qint32 value)
{
    m_settings.set(s_backupEveryCount, value);
}

AutomationDate History::nextBackup()
{
    return s_trap.value(s_nextBackup.name(), AutomationDate {}, [&] {
        const QVariant now = QVariant::fromValue(AutomationDateTime::now());
        return s_nextBackup.convert(
            m_settings.entry(s_nextBackup.name(), s_nextBackup.contentType(), now).GetContent());
    });
}

void History::setNextBackup(AutomationDate value)
{
    m_settings.set(s_nextBackup, value);
}

qint32 History::backupPolicy()
{
    return m_settings.get(s_backupPolicy);
}

void History::setBackupPolicy(qint32 value)
{
    m_settings.set(s_backupPolicy, value);
}

AutomationDate History::backupRecorded()
{
    return m_settings.get(s_backupRecorded);
}

void History::setBackupRecorded(AutomationDate value)
{
    s_trap.run(s_backupRecorded.name(), [&] {
        m_settings.write(s_backupRecorded, value);
        const std::optional<AutomationDate> next = AutomationDateTime::add(DateUnit::Second, backupSeconds(), value);
        if (!next)
            throw AutomationError::overflow();
        setNextBackup(*next);
    });
}

bool History::backupUnattended()
{
    return m_settings.get(s_backupUnattended);
}

void History::setBackupUnattended(bool value)
{
    m_settings.set(s_backupUnattended, value);
}

qint32 History::backupSeconds()
{
    return s_trap.value("BackupSeconds", qint32(0), [&] {
        const QString units = backupEveryUnits();
        return BackupInterval::seconds(units, backupEveryCount());
    });
}

qint32 History::backupLocationAvailable()
{
    return s_trap.value("BackupLocationAvailable", qint32(0), [&] {
        const QString path = backupPath();
        return !path.isEmpty() && QFileInfo(path).isDir() ? -1 : 0;
    });
}

bool History::rootBackupEnabled()
{
    const std::shared_ptr<EngineRoot> root = m_parent.lock();
    if (!root)
        throw AutomationError::objectNotSet();
    return root->backupEnabled();
}

bool History::BackupDue()
{
    return s_trap.value("BackupDue", false, [&] {
        if (!rootBackupEnabled())
            return false;
        if (backupPath().trimmed().isEmpty())
            return false;
        const AutomationDate now = AutomationDateTime::now();
        const AutomationDate next = nextBackup();
        if (next <= now)
            return true;
        // A next backup further ahead than one interval was scheduled by a clock that has since
        // moved back (a change of time zone westwards, say): it is due now rather than days late.
        const qint32 interval = backupSeconds();
        return interval > 0 && AutomationDateTime::diff(DateUnit::Second, now, next) > qint64(interval);
    });
}

qint64 History::fileSize()
{
    return s_trap.value("FileSize", qint64(0), [&] {
        if (!m_periods)
            throw AutomationError::objectNotSet();
        qint64 total = 0;
        for (const auto& period : m_periods->objectsAs<HistoryPeriod>())
            total += period->fileSize();
        return total;
    });
}

// ---- Period creation, attachment and removal ----

bool History::Drop(const QVariant& pobjPeriod)
{
    s_trap.run("Drop", [&] {
        if (const std::shared_ptr<HistoryPeriod> period = toHandle(pobjPeriod).localAs<HistoryPeriod>())
            m_lifeCycle.drop(period);
    });
    return false;
}

bool History::IsPeriodFile(const QString& pstrFileName)
{
    return s_trap.value("IsPeriodFile", false, [&] {
        for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
            if (period->fileName() == pstrFileName)
                return true;
        }
        return false;
    });
}

bool History::holdsStore(const QString& rootName, const QString& storeFilePath)
{
    const QFileInfo storeFile(storeFilePath);
    const QString storeFolder = storePath();
    // A root name padded with blanks still names the period's store.
    const QString name = rootName.trimmed();
    for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
        if (!name.isEmpty() && period->folderName().trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
        const QString own = period->storedFileName();
        if (!storeFilePath.isEmpty() && !own.isEmpty() && QFileInfo(QDir(storeFolder).filePath(own)) == storeFile)
            return true;
    }
    return false;
}

bool History::holdsFolderPath(const QString& folderPath)
{
    return s_trap.value("HoldsFolder", false, [&] {
        // The top folder as the folder look-up finds it, whatever prefix the path is written with.
        const QString rootName = ArchiveUtils::FolderPathPieces(folderPath).value(0);
        if (rootName.trimmed().isEmpty() || periodList().isEmpty())
            return false;
        QString storeFile;
        const std::shared_ptr<EngineRoot> engine = root();
        if (const std::shared_ptr<outlook::NameSpace> session = engine ? engine->nameSpace() : nullptr) {
            std::shared_ptr<outlook::Folder> top = session->folders()->item(rootName);
            if (!top)
                top = session->folders()->item(rootName.trimmed());
            if (top)
                storeFile = top->storeFilePath();
        }
        return holdsStore(rootName, storeFile);
    });
}

bool History::holdsFolder(const std::shared_ptr<outlook::Folder>& folder)
{
    return s_trap.value("HoldsFolder", false, [&] {
        if (!folder)
            return false;
        return holdsStore(ArchiveUtils::FolderPathPieces(folder->folderPath()).value(0), folder->storeFilePath());
    });
}

// ---- Archive-wide figures over the periods ----

ObjectHandle History::agentStoreIn(const std::shared_ptr<HistoryPeriod>& period, const QString& agentName)
{
    if (agentName.isEmpty())
        return {};
    // Looked up as a name: an agent named "1" reads its own agent store, not agent store 1.
    return period->namedAgentStore(agentName);
}

AutomationDate History::lastEntry()
{
    AutomationDate latest {};
    s_trap.run("LastEntry", [&] {
        for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
            const AutomationDate last = period->lastEntry();
            if (last > latest)
                latest = last;
        }
    });
    return latest;
}

AutomationDate History::firstEntry()
{
    // A period that begins after now does not lower the answer.
    AutomationDate earliest = AutomationDateTime::now();
    s_trap.run("FirstEntry", [&] {
        for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
            const AutomationDate first = period->firstEntry();
            if (first < earliest)
                earliest = first;
        }
    });
    return earliest;
}

qint64 History::ItemsCount(const QVariant& pstrAgentName)
{
    // The sum so far is the answer when a period fails.
    qint64 total = 0;
    s_trap.run("ItemsCount", [&] {
        const QString agent = SettingVariant::toOptionalText(pstrAgentName);
        for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
            if (agent.isEmpty()) {
                total += period->itemsCount();
                continue;
            }
            if (period->hasAgentStore(agent))
                total += period->agentItemsCount(agent);
        }
    });
    return total;
}

AutomationDate History::combinedStoreDate(const char* member, const QVariant& agentName, bool latest)
{
    AutomationDate result {};
    s_trap.run(member, [&] {
        const QString agent = SettingVariant::toOptionalText(agentName);
        for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
            AutomationDate value {};
            if (agent.isEmpty()) {
                value = latest ? period->mostRecentStore() : period->earliestStore();
            } else if (const ObjectHandle store = agentStoreIn(period, agent)) {
                value = SettingVariant::toDate(store.get(QString::fromLatin1(member)));
            }
            if (value == AutomationDate {})
                continue;
            if (result == AutomationDate {} || (latest ? value > result : value < result))
                result = value;
        }
    });
    return result;
}

AutomationDate History::MostRecentStore(const QVariant& pstrAgentName)
{
    return combinedStoreDate("MostRecentStore", pstrAgentName, true);
}

AutomationDate History::EarliestStore(const QVariant& pstrAgentName)
{
    return combinedStoreDate("EarliestStore", pstrAgentName, false);
}

void History::resetSearchItems()
{
    s_trap.run("ResetSearchItems", [&] {
        for (const std::shared_ptr<HistoryPeriod>& period : periodList())
            period->resetSearchItems();
    });
}

void History::resetWatermark()
{
    s_trap.run("ResetWatermark", [&] {
        for (const std::shared_ptr<HistoryPeriod>& period : periodList())
            period->resetWatermark();
    });
}

void History::resetAgentStores(const QString& agentName)
{
    s_trap.run("ResetWatermark", [&] {
        for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
            if (const ObjectHandle store = agentStoreIn(period, agentName)) {
                store.call(QStringLiteral("ResetWatermark"));
                store.call(QStringLiteral("ResetSearchItems"));
            }
        }
    });
}

// ---- Clearing the archive and changing the period folder format ----

void History::clearConfig()
{
    s_trap.run("ClearConfig", [&] {
        // Each deletion renumbers the rest, so each one is deleted under its number at that moment.
        // A deletion that fails is logged by its own trap; the walk then goes on with the next.
        if (m_agents) {
            for (const std::shared_ptr<HistoryAgent>& agent : m_agents->objectsAs<HistoryAgent>())
                DeleteAgent(QString::number(agent->index()));
        }
        for (const std::shared_ptr<HistoryPeriod>& period : periodList())
            DeletePeriod(period->index());
        setPeriodUnits(QStringLiteral("Year"));
        setName(QStringLiteral("History"));
        setPeriodCount(1);
        const QDate today = AutomationDateTime::toDate(AutomationDateTime::today());
        setPeriodReferenceDate(*AutomationDateTime::fromDate(QDate(today.year(), 1, 1)));
    });
}

bool History::SetPeriodFormat(const QString& pstrPeriodFormat)
{
    bool result = false;
    s_trap.run("PeriodFormat", [&] {
        // A template that can never name a period's folder is refused before any period is
        // touched; the stored one stays.
        if (!FolderNameTemplate::producesUsableName(pstrPeriodFormat)) {
            // A format of hundreds of characters is named by its start.
            s_trap.log("PeriodFormat",
                QStringLiteral("Period folder format refused, it makes no usable folder name: ")
                    + ArchiveUtils::ShownText(pstrPeriodFormat));
            return;
        }
        // A missing key is made holding the default template, which is then the old one.
        const ConfigEntryRef key = ConfigClient::root().Entry(
            m_settings.keyOf(s_periodFormat.name()), true, QStringLiteral("String"), defaultPeriodFormat);
        if (!key)
            throw AutomationError::objectNotSet();
        const QString oldFormat = SettingVariant::toText(key.GetContent());

        // Each period's own template before the change, so that a rollback gives every period
        // back what it had, whatever the archive's template was.
        QList<std::pair<std::shared_ptr<HistoryPeriod>, QString>> changed;
        bool refused = false;
        for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
            QString before;
            const bool read = s_trap.run("PeriodFormat", [&] { before = period->folderFormat(); });
            changed.append({ period, read ? before : oldFormat });
            // A period that fails the change, by refusal or by a failure, starts the rollback.
            bool taken = false;
            s_trap.run("PeriodFormat", [&] { taken = period->changeFolderFormat(pstrPeriodFormat); });
            if (!taken) {
                refused = true;
                break;
            }
        }
        if (refused) {
            for (const auto& [period, before] : changed) {
                bool restored = false;
                s_trap.run("PeriodFormat", [&] { restored = period->changeFolderFormat(before); });
                if (!restored)
                    s_trap.log("PeriodFormat",
                        QStringLiteral("Unable to restore folder format of period ")
                            + QString::number(period->index()));
            }
            return;
        }
        ConfigClient::root().SetContent(pstrPeriodFormat, m_settings.keyOf(s_periodFormat.name()));
        result = true;
    });
    return result;
}

// ---- Comparison of items with archived copies ----

namespace {
    using Comparison = osCompareItemResults (*)(
        const std::shared_ptr<outlook::Item>&, const std::shared_ptr<outlook::Item>&);

    // The items out of their variants; a value that holds no item is a type mismatch, logged under
    // the routine, and the answer is osError.
    qint32 compareVariants(const char* routine, Comparison compare, const QVariant& item, const QVariant& copy)
    {
        return s_trap.value(routine, qint32(osCompareItemResults::osError), [&] {
            return qint32(compare(OutlookItemVariant::unwrap(item), OutlookItemVariant::unwrap(copy)));
        });
    }
} // namespace

QVariant History::CompareGenericItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile)
{
    return compareVariants("CompareGenericItem", &ItemComparison::compareGenericItem, pobjItemToFile, pobjItemInFile);
}

qint32 History::CompareGenericItemUserProp(QVariant& pobjItemToFile, QVariant& pobjItemInFile)
{
    return compareVariants(
        "CompareGenericItemUserProp", &ItemComparison::compareGenericItemUserProp, pobjItemToFile, pobjItemInFile);
}

qint32 History::CompareGenericItemNoProp(QVariant&, QVariant&)
{
    // Neither item is read.
    return qint32(osCompareItemResults::osEquivalent);
}

qint32 History::CompareGenMessageItem(QVariant&, QVariant&)
{
    return qint32(osCompareItemResults::osEquivalent);
}

qint32 History::CompareMailItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile)
{
    return compareVariants("CompareMailItem", &ItemComparison::compareMailItem, pobjItemToFile, pobjItemInFile);
}

qint32 History::CompareAppointmentItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile)
{
    return compareVariants(
        "CompareAppointmentItem", &ItemComparison::compareAppointmentItem, pobjItemToFile, pobjItemInFile);
}

qint32 History::CompareTaskItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile)
{
    return compareVariants("CompareTaskItem", &ItemComparison::compareTaskItem, pobjItemToFile, pobjItemInFile);
}

QVariant History::CompareContactItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile)
{
    return compareVariants("CompareContactItem", &ItemComparison::compareContactItem, pobjItemToFile, pobjItemInFile);
}

QVariant History::CompareDistListItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile)
{
    return compareVariants(
        "CompareDistListItem", &ItemComparison::compareDistListItem, pobjItemToFile, pobjItemInFile);
}

qint32 History::CompareNoteItem(QVariant& pobjItemToFile, QVariant& pobjItemInFile)
{
    return compareVariants("CompareNoteItem", &ItemComparison::compareNoteItem, pobjItemToFile, pobjItemInFile);
}

// ---- Filing, adding, finding and deleting items ----

namespace {
    // The comparison of a family's filing handler; appointments and tasks compare nothing.
    osCompareItemResults compareFor(
        ItemFamily family, const std::shared_ptr<outlook::Item>& item, const std::shared_ptr<outlook::Item>& copy)
    {
        switch (family) {
        case ItemFamily::Generic:
            return ItemComparison::compareGenericItem(item, copy);
        case ItemFamily::Mail:
            return ItemComparison::compareMailItem(item, copy);
        case ItemFamily::Contact:
            return ItemComparison::compareContactItem(item, copy);
        case ItemFamily::DistList:
            return ItemComparison::compareDistListItem(item, copy);
        case ItemFamily::Note:
            return ItemComparison::compareNoteItem(item, copy);
        case ItemFamily::Appointment:
        case ItemFamily::Task:
        case ItemFamily::GenMessage:
            break;
        }
        return osCompareItemResults::osEquivalent;
    }

    QString routineOf(const char* operation, ItemFamily family)
    {
        return QLatin1String(operation) + itemFamilyName(family);
    }

    // The stores archive meeting, report and task-request items without an identity, so a lookup
    // by identity never finds their copies and each reading of such an item would archive it once
    // more: their copies are looked up by type, creation time and subject, as generic messages are.
    ItemFamily lookupFamilyOf(ItemFamily family, const std::shared_ptr<outlook::Item>& item)
    {
        return family == ItemFamily::Generic && !EngineUtils::WithUserProperties(item) ? ItemFamily::GenMessage
                                                                                       : family;
    }
} // namespace

bool History::file(const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return s_trap.value("File", false, [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        const std::optional<ItemFamily> family = filingFamilyOf(item->typeName());
        return family ? fileItem(*family, agentName, item, category) : false;
    });
}

bool History::neverFiles(const std::shared_ptr<outlook::Item>& item)
{
    try {
        if (!item)
            return false;
        if (!filingFamilyOf(item->typeName()))
            return true;
        if (item->typeName() == QLatin1String("MailItem") && EngineUtils::IsInkMessage(*item))
            return true;
        return !FileSpan::quietlyOf(item);
    } catch (const std::exception&) {
        return false;
    }
}

bool History::import(const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    // Logged under "File", as filing is.
    return s_trap.value("File", false, [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        const std::optional<ItemFamily> family = filingFamilyOf(item->typeName());
        return family ? m_routing.import(qPrintable(routineOf("Import", *family)), *family, agentName, item, category)
                      : false;
    });
}

bool History::fileItem(
    ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    const QString routine = routineOf("File", family);
    return s_trap.value(routine, false, [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        const ItemFamily lookup = lookupFamilyOf(family, item);
        const QByteArray find = routineOf("Find", lookup).toLatin1();
        const QByteArray add = routineOf("Add", family).toLatin1();
        const QByteArray remove = routineOf("Delete", family).toLatin1();
        // The item's span is worked out once for the find and the add, and handed down from here.
        FileSpan::Once span(item);
        FilingHandler::Steps steps;
        steps.find = [&] { return m_routing.find(find.constData(), lookup, agentName, item, span); };
        steps.compare = [&](const std::shared_ptr<outlook::Item>& copy) { return compareFor(family, item, copy); };
        steps.add = [&] { return m_routing.add(add.constData(), family, agentName, item, category, span); };
        steps.remove = [&](const std::shared_ptr<outlook::Item>& copy) {
            return m_routing.deleteCopy(remove.constData(), family, agentName, copy);
        };
        steps.dropIdentity = [&] { deleteStowletID(item); };
        steps.count = [](const QString& counter) {
            const std::shared_ptr<Monitor> monitor = StowletServer::monitor();
            if (!monitor)
                throw AutomationError::objectNotSet();
            monitor->ProgressCounterIncrement(counter);
        };
        steps.subject = [&] { return item->subject(); };
        const FilingHandler::Outcome outcome = FilingHandler::run(family, steps);
        if (!outcome.message.isEmpty())
            s_trap.log(routine, outcome.message);
        return outcome.result;
    });
}

void History::deleteStowletID(const std::shared_ptr<outlook::Item>& item)
{
    s_trap.run("DeleteStowletID", [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        PeriodRouting::removeIdentity(*item);
    });
}

bool History::File(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory)
{
    return s_trap.value(
        "File", false, [&] { return file(pstrAgentName, OutlookItemVariant::unwrap(pobjItem), pstrCategory); });
}

bool History::Import(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory)
{
    return s_trap.value(
        "File", false, [&] { return import(pstrAgentName, OutlookItemVariant::unwrap(pobjItem), pstrCategory); });
}

void History::DeleteStowletID(QVariant& pobjItem)
{
    s_trap.run("DeleteStowletID", [&] { deleteStowletID(OutlookItemVariant::unwrap(pobjItem)); });
}

// The automation members unwrap the item under their own names, so that a value that holds no item
// is logged there.
#define QV_HISTORY_ADD(Member, family, operation)                                                                     \
    bool History::Member(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory)              \
    {                                                                                                                  \
        return s_trap.value(#Member, false, [&] {                                                                      \
            return m_routing.operation(#Member, family, pstrAgentName, OutlookItemVariant::unwrap(pobjItem),           \
                pstrCategory);                                                                                         \
        });                                                                                                            \
    }
#define QV_HISTORY_FIND(Member, family)                                                                               \
    ObjectHandle History::Member(const QString& pstrAgentName, QVariant& pobjItem)                                    \
    {                                                                                                                  \
        return s_trap.value(#Member, ObjectHandle(), [&] {                                                             \
            return foundItemsCollection(m_routing.find(#Member, family, pstrAgentName, OutlookItemVariant::unwrap(pobjItem))); \
        });                                                                                                            \
    }
#define QV_HISTORY_DELETE(Member, family)                                                                             \
    bool History::Member(const QString& pstrAgentName, QVariant& pobjItem)                                            \
    {                                                                                                                  \
        return s_trap.value(#Member, false, [&] {                                                                      \
            return m_routing.deleteCopy(#Member, family, pstrAgentName, OutlookItemVariant::unwrap(pobjItem));         \
        });                                                                                                            \
    }

QV_HISTORY_ADD(AddGenericItem, ItemFamily::Generic, add)
QV_HISTORY_ADD(ImportGenericItem, ItemFamily::Generic, import)
QV_HISTORY_ADD(AddMailItem, ItemFamily::Mail, add)
QV_HISTORY_ADD(ImportMailItem, ItemFamily::Mail, import)
QV_HISTORY_ADD(AddAppointmentItem, ItemFamily::Appointment, add)
QV_HISTORY_ADD(ImportAppointmentItem, ItemFamily::Appointment, import)
QV_HISTORY_ADD(AddTaskItem, ItemFamily::Task, add)
QV_HISTORY_ADD(ImportTaskItem, ItemFamily::Task, import)
QV_HISTORY_ADD(AddContactItem, ItemFamily::Contact, add)
QV_HISTORY_ADD(ImportContactItem, ItemFamily::Contact, import)
QV_HISTORY_ADD(AddNoteItem, ItemFamily::Note, add)
QV_HISTORY_ADD(ImportNoteItem, ItemFamily::Note, import)
QV_HISTORY_ADD(AddDistListItem, ItemFamily::DistList, add)
QV_HISTORY_ADD(ImportDistListItem, ItemFamily::DistList, import)
QV_HISTORY_FIND(FindGenericItem, ItemFamily::Generic)
QV_HISTORY_FIND(FindMailItem, ItemFamily::Mail)
QV_HISTORY_FIND(FindGenMessageItem, ItemFamily::GenMessage)
QV_HISTORY_FIND(FindAppointmentItem, ItemFamily::Appointment)
QV_HISTORY_FIND(FindTaskItem, ItemFamily::Task)
QV_HISTORY_FIND(FindContactItem, ItemFamily::Contact)
QV_HISTORY_FIND(FindNoteItem, ItemFamily::Note)
QV_HISTORY_FIND(FindDistListItem, ItemFamily::DistList)
QV_HISTORY_DELETE(DeleteGenericItem, ItemFamily::Generic)
QV_HISTORY_DELETE(DeleteMailItem, ItemFamily::Mail)

#undef QV_HISTORY_ADD
#undef QV_HISTORY_FIND
#undef QV_HISTORY_DELETE

ObjectHandle History::GetExtendedAppointmentRecurences()
{
    return foundItemsCollection(m_routing.extendedRecurences("GetExtendedAppointmentRecurences", ItemFamily::Appointment));
}

ObjectHandle History::GetExtendedTaskRecurences()
{
    return foundItemsCollection(m_routing.extendedRecurences("GetExtendedTaskRecurences", ItemFamily::Task));
}

} // namespace qv
