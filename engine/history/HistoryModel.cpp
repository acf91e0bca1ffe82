#include "engine/history/HistoryModel.h"
#include "engine/core/EngineUtils.h"

#include "archiveutils/ArchiveUtils.h"
#include "archiveutils/FolderNameTemplate.h"
#include "engine/agents/Agent.h"
#include "engine/agents/HistoryAgent.h"
#include "engine/core/EngineAgent.h"
#include "engine/core/EngineRoot.h"
#include "engine/core/LoggedBusy.h"
#include "engine/history/HistorySettings.h"
#include "engine/periods/HistoryPeriod.h"
#include "engine/core/ModelKey.h"
#include "engine/core/RunMemo.h"
#include "engine/history/PeriodSpan.h"
#include "engine/periods/Period.h"
#include "engine/periods/PeriodFileName.h"
#include "engine/periods/PeriodOwner.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/SettingVariant.h"
#include "interfaces/StowletSettings.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/StoreLockWait.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("History"));

    // Whether a lookup key names nothing: no value or empty text.
    bool isEmptyKey(const QVariant& key)
    {
        return !key.isValid() || (key.metaType().id() == QMetaType::QString && key.toString().isEmpty());
    }
} // namespace

HistoryModel::HistoryModel(HistorySettings& config, Owner owner)
    : m_config(config)
    , m_owner(std::move(owner))
    , m_periods(std::make_shared<AutomationCollection>(Qt::CaseSensitive))
    , m_agents(std::make_shared<AutomationCollection>(Qt::CaseSensitive))
    , m_makePeriod([] { return std::make_shared<qv::Period>(); })
    , m_makeAgent([] { return std::make_shared<qv::Agent>(); })
    , m_routing([this] { return periodList(); }, [this](AutomationDate date) { return m_lifeCycle.create(date); },
          [this](const QString& agentName) { return filingContext(agentName); })
    , m_filing(
          m_routing, [this] { return m_config.storePath(); },
          [this](const EarlierCopies::Held& held, const FilingContext& filing) {
              return takeOverEarlierStore(held, filing);
          })
{
}

bool HistoryModel::takeOverEarlierStore(const EarlierCopies::Held& held, const FilingContext& filing)
{
    if (held.agentFolder.isEmpty() || held.agentFolder != filing.agentName() || held.storeFolder.isEmpty())
        return false;
    const std::optional<PeriodFileName::Span> span = PeriodFileName::parse(held.fileName);
    if (!span)
        return false;
    const auto msecs = [](AutomationDate date) { return AutomationDateTime::toLinearMsecs(date); };
    const auto heldOver = [&]() -> std::shared_ptr<HistoryPeriod> {
        for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
            if (period->storedFileName().compare(held.fileName, Qt::CaseInsensitive) == 0)
                return period;
        }
        return nullptr;
    };
    std::shared_ptr<HistoryPeriod> period = heldOver();
    if (!period) {
        // A held period over another file of an overlapping span keeps the dates: the file stays out.
        for (const std::shared_ptr<HistoryPeriod>& other : periodList()) {
            if (msecs(other->firstEntry()) <= msecs(span->last) && msecs(span->first) <= msecs(other->lastEntry()))
                return false;
        }
        if (!m_lifeCycle.adopt(held.fileName))
            return false;
        period = heldOver();
    }
    return period && period->takeOverStore(filing, held.storeFolder);
}

HistoryModel::~HistoryModel()
{
    if (m_periods || m_agents)
        releaseAll();
}

// ---- Loading, lookup and teardown ----

const QString& HistoryModel::key() const
{
    return m_config.key();
}

std::shared_ptr<HistoryPeriod> HistoryModel::newPeriod() const
{
    const std::shared_ptr<HistoryPeriod> period = m_makePeriod();
    period->setParent(m_owner.ofPeriods());
    return period;
}

std::shared_ptr<HistoryAgent> HistoryModel::newAgent() const
{
    const std::shared_ptr<HistoryAgent> agent = m_makeAgent();
    agent->setParent(m_owner.ofAgents());
    return agent;
}

void HistoryModel::load(const QString& key)
{
    s_trap.run("MyRoot", [&] {
        const ConfigEntryRef entry = ConfigClient::root().Entry(key);
        if (!entry) {
            s_trap.log("MyRoot", QStringLiteral("No History Config"));
            return;
        }
        m_config.setKey(key);
        m_config.pinArchiveZone();
        // Deleted: nothing holds what would load.
        if (!m_periods || !m_agents)
            throw AutomationError::objectNotSet();
        loadList(
            m_config.entry(u"Periods"), *m_periods, QStringLiteral("Period"), QStringLiteral("not a period number"),
            [this] { return newPeriod(); },
            [this](const std::shared_ptr<HistoryPeriod>& period) { return m_lifeCycle.keepLoaded(period); });
        loadList(
            m_config.entry(u"Agents"), *m_agents, QStringLiteral("Agent"), QStringLiteral("not an agent number"),
            [this] { return newAgent(); }, [](const std::shared_ptr<HistoryAgent>&) { return true; });
    });
}

template <typename Make, typename Keep>
void HistoryModel::loadList(const ConfigEntryRef& list, AutomationCollection& collection, const QString& kind,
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
            made->setMyRoot(reference);
            if (keep(made))
                collection.add(made->automationHandle(), key);
        });
    }
}

QList<std::shared_ptr<EngineAgent>> HistoryModel::engineAgents() const
{
    QList<std::shared_ptr<EngineAgent>> out;
    if (m_agents) {
        for (const auto& agent : m_agents->objectsAs<HistoryAgent>())
            out.append(agent);
    }
    return out;
}

std::shared_ptr<HistoryAgent> HistoryModel::agentNamed(const QString& agentName) const
{
    if (!m_agents)
        return nullptr;
    for (const std::shared_ptr<HistoryAgent>& agent : m_agents->objectsAs<HistoryAgent>()) {
        if (agent->name() == agentName)
            return agent;
    }
    return nullptr;
}

QList<std::shared_ptr<HistoryPeriod>> HistoryModel::periodList() const
{
    return m_periods ? m_periods->objectsAs<HistoryPeriod>() : QList<std::shared_ptr<HistoryPeriod>>();
}

std::shared_ptr<HistoryPeriod> HistoryModel::findPeriod(const QVariant& key)
{
    return s_trap.value("Period", std::shared_ptr<HistoryPeriod>(), [&]() -> std::shared_ptr<HistoryPeriod> {
        if (isEmptyKey(key))
            return nullptr;
        return std::dynamic_pointer_cast<HistoryPeriod>(ModelKey::lookUp(m_periods, key,
            [](const auto& object) { return std::dynamic_pointer_cast<HistoryPeriod>(object)->folderName(); }));
    });
}

ObjectHandle HistoryModel::period(const QVariant& key)
{
    const std::shared_ptr<HistoryPeriod> found = findPeriod(key);
    return found ? found->automationHandle() : ObjectHandle();
}

ObjectHandle HistoryModel::agent(const QVariant& key)
{
    return s_trap.value("Agent", ObjectHandle(), [&]() -> ObjectHandle {
        if (isEmptyKey(key))
            return m_agents ? m_agents->handle() : ObjectHandle();
        const auto found = ModelKey::lookUp(
            m_agents, key, [](const auto& object) { return std::dynamic_pointer_cast<HistoryAgent>(object)->name(); });
        return found ? found->handle() : ObjectHandle();
    });
}

ObjectHandle HistoryModel::periodsHandle() const
{
    return m_periods ? m_periods->handle() : ObjectHandle();
}

ObjectHandle HistoryModel::agentsHandle() const
{
    return m_agents ? m_agents->handle() : ObjectHandle();
}

ObjectHandle HistoryModel::parentHandle() const
{
    const std::shared_ptr<EngineRoot> engine = m_parent.lock();
    return engine ? engine->automationHandle() : ObjectHandle();
}

void HistoryModel::releaseAll()
{
    s_trap.run("Delete", [&] {
        if (m_periods) {
            for (const auto& held : m_periods->objectsAs<HistoryPeriod>())
                held->deletePeriod();
        }
        if (m_agents) {
            for (const auto& held : m_agents->objectsAs<HistoryAgent>())
                held->deleteAgent();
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

// ---- Agents ----

std::shared_ptr<HistoryAgent> HistoryModel::createAgent(const QString& templateName)
{
    return s_trap.value("CreateAgent", std::shared_ptr<HistoryAgent>(), [&] {
        if (!m_agents)
            throw AutomationError::objectNotSet();
        const QString list = m_config.keyOf(u"Agents");
        const ConfigEntryRef root = ConfigClient::requiredRoot();
        const QString templates = StowletSettings::section + QStringLiteral(".Defaults.Agents.");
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
        const std::shared_ptr<HistoryAgent> made = newAgent();
        made->setMyRoot(list + QLatin1Char('.') + number);
        m_agents->add(made->automationHandle(), QString::number(made->index()));
        return made;
    });
}

ObjectHandle HistoryModel::createAgentHandle(const QVariant& templateName)
{
    const std::shared_ptr<HistoryAgent> made = s_trap.value("CreateAgent", std::shared_ptr<HistoryAgent>(),
        [&] { return createAgent(SettingVariant::toOptionalText(templateName)); });
    return made ? made->automationHandle() : ObjectHandle();
}

void HistoryModel::deleteAgent(const QVariant& agentName)
{
    s_trap.run("DeleteAgent", [&] {
        // An empty name would find the collection itself, which is no agent.
        if (isEmptyKey(agentName))
            throw AutomationError::invalidCall();
        const auto found = std::dynamic_pointer_cast<HistoryAgent>(ModelKey::lookUp(m_agents, agentName,
            [](const auto& object) { return std::dynamic_pointer_cast<HistoryAgent>(object)->name(); }));
        if (!found)
            throw AutomationError::objectNotSet();
        const qint16 number = found->index();
        if (number <= 0)
            throw AutomationError::invalidCall();
        const QString key = QString::number(number);
        m_agents->remove(key);
        const QString reference = m_config.keyOf(QStringLiteral("Agents.") + key);
        if (ConfigClient::root().Entry(reference))
            ConfigClient::root().Remove(reference);
        // The renumbering below moves another agent's entry into this key.
        found->releaseKey();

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

FilingContext::AgentRule HistoryModel::agentRule(const QString& agentName) const
{
    FilingContext::AgentRule read;
    if (const std::shared_ptr<HistoryAgent> agent = agentNamed(agentName)) {
        read.typeName = agent->monitorType();
        read.storeRule = FilingContext::StoreRule { agent->storeUnits(), agent->storeCount(), agent->storeFormat() };
    }
    return read;
}

FilingContext HistoryModel::filingContext(const QString& agentName)
{
    const std::shared_ptr<EngineRoot> engine = root();
    return filingContext(agentName, engine ? engine->monitor() : nullptr);
}

FilingContext HistoryModel::filingContext(const QString& agentName, const std::shared_ptr<Monitor>& monitor)
{
    const auto rule = [this, agentName] {
        FilingContext::AgentRule read;
        s_trap.run("AgentTypeName", [&] { read = agentRule(agentName); });
        return read;
    };
    const auto session = [this]() -> std::shared_ptr<outlook::NameSpace> {
        const std::shared_ptr<EngineRoot> engine = root();
        return engine ? engine->nameSpace() : nullptr;
    };
    return FilingContext(agentName, rule, session, monitor);
}

QString HistoryModel::agentTypeName(const QString& agentName)
{
    QString type;
    s_trap.run("AgentTypeName", [&] {
        if (!m_agents)
            throw AutomationError::objectNotSet();
        // Every agent of the name is looked at: the last one's type stands.
        for (const std::shared_ptr<HistoryAgent>& held : m_agents->objectsAs<HistoryAgent>()) {
            if (held->name() == agentName)
                type = held->monitorType();
        }
    });
    return type;
}

void HistoryModel::resetAgentStores(const QString& agentName)
{
    s_trap.run("ResetWatermark", [&] {
        if (agentName.isEmpty())
            return;
        for (const std::shared_ptr<HistoryPeriod>& held : periodList()) {
            // Looked up as a name: an agent named "1" resets its own agent store, not agent store 1.
            if (const ObjectHandle store = held->namedAgentStore(agentName)) {
                store.call(QStringLiteral("ResetWatermark"));
                store.call(QStringLiteral("ResetSearchItems"));
            }
        }
    });
}

// ---- Periods ----

void HistoryModel::drop(const QVariant& period)
{
    s_trap.run("Drop", [&] {
        if (const std::shared_ptr<HistoryPeriod> held = toHandle(period).localAs<HistoryPeriod>())
            m_lifeCycle.drop(held);
    });
}

AutomationDate HistoryModel::periodStart(AutomationDate date)
{
    return s_trap.value("PeriodStart", AutomationDate {}, [&] {
        const AutomationDate reference = m_config.periodReferenceDate();
        const QString units = m_config.periodUnits();
        return PeriodSpan(reference, units, m_config.periodCount()).start(date);
    });
}

AutomationDate HistoryModel::periodEnd(AutomationDate date)
{
    const AutomationDate start = periodStart(date);
    return s_trap.value("PeriodEnd", AutomationDate {}, [&] {
        const QString units = m_config.periodUnits();
        return PeriodSpan(AutomationDate {}, units, m_config.periodCount()).endFrom(start);
    });
}

bool HistoryModel::checkReferenceDate(AutomationDate date)
{
    return s_trap.value("CheckReferenceDate", false, [&] { return date == m_config.periodReferenceDate(); });
}

bool HistoryModel::setPeriodFormat(const QString& format)
{
    bool result = false;
    // A period whose store file another program holds: everything is rolled back and the hold,
    // logged where it was met, reaches the caller.
    std::optional<LoggedBusy> busy;
    s_trap.run("PeriodFormat", [&] {
        // A template that can never name a period's folder is refused before any period is
        // touched; the stored one stays.
        if (!FolderNameTemplate::producesUsableName(format)) {
            // A format of hundreds of characters is named by its start.
            s_trap.log("PeriodFormat",
                QStringLiteral("Period folder format refused, it makes no usable folder name: ")
                    + ArchiveUtils::ShownText(format));
            return;
        }
        const QString oldFormat = m_config.storedPeriodFormat();

        // Each period's own template before the change, so that a rollback gives every period
        // back what it had, whatever the archive's template was.
        QList<std::pair<std::shared_ptr<HistoryPeriod>, QString>> changed;
        bool refused = false;
        for (const std::shared_ptr<HistoryPeriod>& held : periodList()) {
            QString before;
            const bool read = s_trap.run("PeriodFormat", [&] { before = held->folderFormat(); });
            changed.append({ held, read ? before : oldFormat });
            // A period that fails the change, by refusal or by a failure, starts the rollback.
            bool taken = false;
            s_trap.run("PeriodFormat", [&] {
                try {
                    taken = held->changeFolderFormat(format);
                } catch (const LoggedBusy& failure) {
                    busy.emplace(failure);
                }
            });
            if (!taken) {
                // The period that met the hold put itself back already: it is not touched again.
                if (busy)
                    changed.removeLast();
                refused = true;
                break;
            }
        }
        if (refused) {
            for (const auto& [held, before] : changed) {
                bool restored = false;
                s_trap.run("PeriodFormat", [&] { restored = held->changeFolderFormat(before); });
                if (!restored)
                    s_trap.log("PeriodFormat",
                        QStringLiteral("Unable to restore folder format of period ") + QString::number(held->index()));
            }
            return;
        }
        m_config.writePeriodFormat(format);
        result = true;
    });
    if (busy)
        throw *busy;
    return result;
}

void HistoryModel::clearConfig()
{
    s_trap.run("ClearConfig", [&] {
        // Each deletion renumbers the rest, so each one is deleted under its number at that moment.
        // A deletion that fails is logged by its own trap; the walk then goes on with the next.
        if (m_agents) {
            for (const std::shared_ptr<HistoryAgent>& held : m_agents->objectsAs<HistoryAgent>())
                deleteAgent(QString::number(held->index()));
        }
        for (const std::shared_ptr<HistoryPeriod>& held : periodList())
            m_lifeCycle.deletePeriod(held->index());
        m_config.setPeriodUnits(QStringLiteral("Year"));
        m_config.setName(QStringLiteral("History"));
        m_config.setPeriodCount(1);
        const QDate today = AutomationDateTime::toDate(AutomationDateTime::today());
        m_config.setPeriodReferenceDate(*AutomationDateTime::fromDate(QDate(today.year(), 1, 1)));
    });
}

void HistoryModel::resetSearchItems()
{
    s_trap.run("ResetSearchItems", [&] {
        for (const std::shared_ptr<HistoryPeriod>& held : periodList())
            held->resetSearchItems();
    });
}

void HistoryModel::resetWatermark()
{
    s_trap.run("ResetWatermark", [&] {
        // The reset ends each tick inside the engine's change of state, which every client's change
        // (a stop among them) waits behind: it waits for no store file that another program holds.
        // A period whose file the session found held is passed over and reset at a later reset, as
        // every one is while the mail client holds its mailbox; a file held only since that look
        // is waited for briefly, without serving calls.
        const std::shared_ptr<EngineRoot> engine = root();
        const std::shared_ptr<outlook::NameSpace> session = engine ? engine->nameSpace() : nullptr;
        const outlook::StoreLockWait::Unserved briefWaits;
        for (const std::shared_ptr<HistoryPeriod>& held : periodList()) {
            const std::optional<outlook::Error> failure
                = session ? session->attachFailure(held->fullFileName()) : std::nullopt;
            if (!failure || !failure->isBusy())
                held->resetWatermark();
        }
    });
}

// ---- The archive folder ----

bool HistoryModel::archiveFolderVanished(RunMemo* memo)
{
    const auto readPath = [&] { return m_config.storePath(); };
    const QString path
        = memo ? memo->setting<QString>(m_config.key(), QLatin1StringView("StorePath"), readPath) : readPath();
    return !path.isEmpty() && !QFileInfo(path).isDir() && !periodList().isEmpty();
}

QString HistoryModel::archiveFolderVanishedText()
{
    return QStringLiteral("Archive folder missing: ") + m_config.storePath()
        + QStringLiteral(" - nothing is filed until it is back or the archive is moved to another folder");
}

bool HistoryModel::isPeriodFile(const QString& fileName)
{
    return s_trap.value("IsPeriodFile", false, [&] {
        for (const std::shared_ptr<HistoryPeriod>& held : periodList()) {
            if (held->fileName() == fileName)
                return true;
        }
        return false;
    });
}

bool HistoryModel::holdsStore(const QString& rootName, const QString& storeFilePath)
{
    const QFileInfo storeFile(storeFilePath);
    const QString storeFolder = m_config.storePath();
    // A root name padded with blanks still names the period's store.
    const QString name = rootName.trimmed();
    for (const std::shared_ptr<HistoryPeriod>& held : periodList()) {
        if (!name.isEmpty() && held->folderName().trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
        const QString own = held->storedFileName();
        if (!storeFilePath.isEmpty() && !own.isEmpty() && QFileInfo(QDir(storeFolder).filePath(own)) == storeFile)
            return true;
    }
    return false;
}

bool HistoryModel::holdsFolderPath(const QString& folderPath)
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

bool HistoryModel::holdsFolder(const std::shared_ptr<outlook::Folder>& folder)
{
    return s_trap.value("HoldsFolder", false, [&] {
        if (!folder)
            return false;
        return holdsStore(ArchiveUtils::FolderPathPieces(folder->folderPath()).value(0), folder->storeFilePath());
    });
}

// ---- Archive-wide figures over the periods ----

qint64 HistoryModel::fileSize()
{
    return s_trap.value("FileSize", qint64(0), [&] {
        if (!m_periods)
            throw AutomationError::objectNotSet();
        qint64 total = 0;
        for (const auto& held : m_periods->objectsAs<HistoryPeriod>())
            total += held->fileSize();
        return total;
    });
}

AutomationDate HistoryModel::lastEntry()
{
    AutomationDate latest {};
    s_trap.run("LastEntry", [&] {
        for (const std::shared_ptr<HistoryPeriod>& held : periodList()) {
            const AutomationDate last = held->lastEntry();
            if (last > latest)
                latest = last;
        }
    });
    return latest;
}

AutomationDate HistoryModel::firstEntry()
{
    // A period that begins after now does not lower the answer.
    AutomationDate earliest = AutomationDateTime::now();
    s_trap.run("FirstEntry", [&] {
        for (const std::shared_ptr<HistoryPeriod>& held : periodList()) {
            const AutomationDate first = held->firstEntry();
            if (first < earliest)
                earliest = first;
        }
    });
    return earliest;
}

qint64 HistoryModel::itemsCount(const QVariant& agentName)
{
    // The sum so far is the answer when a period fails; a store file held locked fails the call.
    const EngineUtils::BusyFails busyFails;
    qint64 total = 0;
    s_trap.run("ItemsCount", [&] {
        const QString agent = SettingVariant::toOptionalText(agentName);
        for (const std::shared_ptr<HistoryPeriod>& held : periodList()) {
            if (agent.isEmpty()) {
                total += held->itemsCount();
                continue;
            }
            if (held->hasAgentStore(agent))
                total += held->agentItemsCount(agent);
        }
    });
    return total;
}

AutomationDate HistoryModel::combinedStoreDate(const char* member, const QVariant& agentName, bool latest)
{
    const EngineUtils::BusyFails busyFails;
    AutomationDate result {};
    s_trap.run(member, [&] {
        const QString agent = SettingVariant::toOptionalText(agentName);
        for (const std::shared_ptr<HistoryPeriod>& held : periodList()) {
            AutomationDate value {};
            if (agent.isEmpty()) {
                value = latest ? held->mostRecentStore() : held->earliestStore();
            } else if (const ObjectHandle store = held->namedAgentStore(agent)) {
                // Looked up as a name: an agent named "1" reads its own agent store.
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

AutomationDate HistoryModel::mostRecentStore(const QVariant& agentName)
{
    return combinedStoreDate("MostRecentStore", agentName, true);
}

AutomationDate HistoryModel::earliestStore(const QVariant& agentName)
{
    return combinedStoreDate("EarliestStore", agentName, false);
}

AutomationDate HistoryModel::fileWatermark(const QString& agentName)
{
    const EngineUtils::BusyFails busyFails;
    return s_trap.value("FileWatermark", AutomationDate {}, [&] {
        // Held apart until every period has answered: a failure gives the zero date.
        AutomationDate newest {};
        for (const std::shared_ptr<HistoryPeriod>& held : periodList()) {
            const AutomationDate watermark = held->fileWatermark(agentName);
            if (newest < watermark)
                newest = watermark;
        }
        return newest;
    });
}

// ---- Filing and importing items ----

bool HistoryModel::file(const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return m_filing.file(filingContext(agentName), item, category);
}

bool HistoryModel::import(const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return m_filing.import(filingContext(agentName), item, category);
}

bool HistoryModel::fileItem(
    ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item, const QString& category)
{
    return m_filing.fileItem(family, filingContext(agentName), item, category);
}

} // namespace qv
