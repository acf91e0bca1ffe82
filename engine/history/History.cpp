#include "engine/history/History.h"

#include "interfaces/ErrorTrap.h"
#include "engine/core/EngineVariant.h"
#include "engine/core/EngineRoot.h"
#include "engine/history/BackupInterval.h"
#include "engine/history/PeriodSpan.h"
#include "engine/history/HistoryAgent.h"
#include "engine/history/HistoryPeriod.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QFileInfo>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("History"));
    const QString s_string = QStringLiteral("String");
    const QString s_integer = QStringLiteral("Integer");
    const QString s_date = QStringLiteral("Date");

    bool isNumber(const QVariant& value)
    {
        switch (value.metaType().id()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::UChar:
        case QMetaType::Float:
        case QMetaType::Double:
            return true;
        default:
            return false;
        }
    }
} // namespace

History::History()
    : m_periods(std::make_shared<ModelCollection>())
    , m_agents(std::make_shared<ModelCollection>())
{
}

History::~History()
{
    // A history let go without Delete still releases its children's links back to it.
    if (m_periods || m_agents)
        Delete();
}

// ---- Configuration access ----

QString History::keyReference(const QString& key) const
{
    if (m_myRoot.isEmpty())
        throw AutomationError::objectNotSet();
    return m_myRoot + QLatin1Char('.') + key;
}

QVariant History::readKey(const QString& key) const
{
    return ConfigClient::root().GetContent(keyReference(key));
}

ConfigEntryRef History::openKey(const QString& key, const QString& contentType, const QVariant& defaultValue) const
{
    const ConfigEntryRef entry = ConfigClient::root().Entry(keyReference(key), true, contentType, defaultValue);
    if (!entry)
        throw AutomationError::objectNotSet();
    return entry;
}

void History::writeKey(
    const QString& key, const QVariant& value, const QString& contentType, const QVariant& defaultValue) const
{
    openKey(key, contentType, defaultValue).SetContent(value);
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
        m_myRoot = key;
        loadPeriods(openKey(QStringLiteral("Periods")));
        loadAgents(openKey(QStringLiteral("Agents")));
    });
}

void History::loadPeriods(const ConfigEntryRef& list)
{
    if (list.ContentType() == QLatin1String("Empty"))
        return;
    // Each entry loads on its own: one that fails is logged and passed over.
    for (const ConfigEntryRef& child : list.ConfigEntries()) {
        s_trap.run("MyRoot", [&] {
            const QString reference = child.SubReference();
            const qint16 number = ModelCollection::indexOfReference(reference);
            const QString key = QString::number(number);
            if (number <= 0) {
                s_trap.log("MyRoot", QStringLiteral("Period entry passed over, not a period number: ") + reference);
                return;
            }
            if (m_periods->contains(key)) {
                s_trap.log("MyRoot", QStringLiteral("Period entry passed over, its number is taken: ") + reference);
                return;
            }
            const std::shared_ptr<HistoryPeriod> period = HistoryPeriod::make();
            period->setParent(std::static_pointer_cast<History>(shared_from_this()));
            period->setMyRoot(reference);
            QString reason;
            switch (period->check(reason)) {
            case PeriodCheck::Valid:
                break;
            case PeriodCheck::NotCarriedOut:
                // Nothing showed the period to be wrong (the mail client or the store path could
                // not be reached, which is logged where it failed): it stays, and is checked again
                // at the next load.
                break;
            case PeriodCheck::Inconsistent:
                s_trap.log("MyRoot", QStringLiteral("Period dropped: ") + reference + QStringLiteral(" - ") + reason);
                dropPeriod(period);
                return;
            }
            m_periods->add(period->automationHandle().local(), key);
        });
    }
}

void History::loadAgents(const ConfigEntryRef& list)
{
    if (list.ContentType() == QLatin1String("Empty"))
        return;
    for (const ConfigEntryRef& child : list.ConfigEntries()) {
        s_trap.run("MyRoot", [&] {
            const QString reference = child.SubReference();
            const qint16 number = ModelCollection::indexOfReference(reference);
            const QString key = QString::number(number);
            if (number <= 0) {
                s_trap.log("MyRoot", QStringLiteral("Agent entry passed over, not an agent number: ") + reference);
                return;
            }
            if (m_agents->contains(key)) {
                s_trap.log("MyRoot", QStringLiteral("Agent entry passed over, its number is taken: ") + reference);
                return;
            }
            const std::shared_ptr<HistoryAgent> agent = HistoryAgent::make();
            agent->setParent(std::static_pointer_cast<History>(shared_from_this()));
            agent->setMyRoot(reference);
            m_agents->add(agent->automationHandle().local(), key);
        });
    }
}

QList<std::shared_ptr<EngineAgent>> History::agents()
{
    QList<std::shared_ptr<EngineAgent>> out;
    if (m_agents) {
        for (const auto& agent : m_agents->values<HistoryAgent>())
            out.append(agent);
    }
    return out;
}

QList<std::shared_ptr<HistoryPeriod>> History::periodList() const
{
    return m_periods ? m_periods->values<HistoryPeriod>() : QList<std::shared_ptr<HistoryPeriod>>();
}

std::shared_ptr<AutomationObject> History::lookUp(const std::shared_ptr<ModelCollection>& collection,
    const QVariant& key, const std::function<QString(const std::shared_ptr<AutomationObject>&)>& nameOf)
{
    if (!collection)
        throw AutomationError::objectNotSet();
    if (isNumber(key)) {
        // A number is a collection key, never a name.
        const QString text = QString::number(EngineVariant::toLong(key));
        if (auto held = collection->find(text))
            return held;
        throw AutomationError::invalidCall();
    }
    const QString text = EngineVariant::toText(key);
    if (ModelCollection::isKeyText(text)) {
        if (auto held = collection->find(text))
            return held;
    }
    for (const std::shared_ptr<AutomationObject>& object : collection->values<AutomationObject>()) {
        if (nameOf(object) == text)
            return object;
    }
    if (ModelCollection::isKeyText(text))
        throw AutomationError::invalidCall();
    return nullptr;
}

std::shared_ptr<HistoryPeriod> History::findPeriod(const QVariant& key)
{
    return s_trap.value("Period", std::shared_ptr<HistoryPeriod>(), [&]() -> std::shared_ptr<HistoryPeriod> {
        if (!key.isValid() || (key.metaType().id() == QMetaType::QString && key.toString().isEmpty()))
            return nullptr;
        return std::dynamic_pointer_cast<HistoryPeriod>(lookUp(m_periods, key,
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
        const auto agent = lookUp(m_agents, pstrAgent,
            [](const auto& object) { return std::dynamic_pointer_cast<HistoryAgent>(object)->name(); });
        return agent ? agent->handle() : ObjectHandle();
    });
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
            for (const auto& period : m_periods->values<HistoryPeriod>())
                period->deletePeriod();
        }
        if (m_agents) {
            for (const auto& agent : m_agents->values<HistoryAgent>())
                agent->deleteAgent();
        }
        m_periods.reset();
        m_agents.reset();
        m_parent.reset();
    });
}

QString History::name()
{
    return s_trap.value("Name", QString(), [&] { return EngineVariant::toText(readKey(QStringLiteral("Name"))); });
}

void History::setName(const QString& value)
{
    s_trap.run("Name", [&] { ConfigClient::root().SetContent(value, keyReference(QStringLiteral("Name"))); });
}

// ---- Period settings and spans ----

QString History::periodUnits()
{
    return s_trap.value(
        "PeriodUnits", QString(), [&] { return EngineVariant::toText(readKey(QStringLiteral("PeriodUnits"))); });
}

void History::setPeriodUnits(const QString& value)
{
    s_trap.run("PeriodUnits", [&] { writeKey(QStringLiteral("PeriodUnits"), value); });
}

qint16 History::periodCount()
{
    return s_trap.value(
        "PeriodCount", qint16(0), [&] { return EngineVariant::toInteger(readKey(QStringLiteral("PeriodCount"))); });
}

void History::setPeriodCount(qint16 value)
{
    s_trap.run("PeriodCount", [&] { writeKey(QStringLiteral("PeriodCount"), QVariant::fromValue(value)); });
}

AutomationDate History::periodReferenceDate()
{
    return s_trap.value("PeriodReferenceDate", AutomationDate {}, [&] {
        const QVariant content = openKey(QStringLiteral("PeriodReferenceDate")).GetContent();
        // Only a stored date counts: a date written as text is no reference date.
        return content.metaType() == QMetaType::fromType<AutomationDate>() ? content.value<AutomationDate>()
                                                                           : AutomationDate {};
    });
}

void History::setPeriodReferenceDate(AutomationDate value)
{
    s_trap.run(
        "PeriodReferenceDate", [&] { writeKey(QStringLiteral("PeriodReferenceDate"), QVariant::fromValue(value)); });
}

QString History::periodFormat()
{
    QString format = defaultPeriodFormat;
    s_trap.run("PeriodFormat", [&] {
        const QString stored = EngineVariant::toText(readKey(QStringLiteral("PeriodFormat")));
        if (stored.isEmpty())
            writeKey(QStringLiteral("PeriodFormat"), defaultPeriodFormat);
        else
            format = stored;
    });
    return format;
}

QString History::storePath()
{
    return s_trap.value("StorePath", QString(),
        [&] { return EngineVariant::toText(openKey(QStringLiteral("StorePath"), s_string, QString()).GetContent()); });
}

void History::setStorePath(const QString& value)
{
    s_trap.run("StorePath", [&] { writeKey(QStringLiteral("StorePath"), value); });
}

QString History::storeFormat()
{
    return s_trap.value(
        "StoreFormat", QString(), [&] { return EngineVariant::toText(readKey(QStringLiteral("StoreFormat"))); });
}

void History::setStoreFormat(const QString& value)
{
    s_trap.run(
        "StoreFormat", [&] { ConfigClient::root().SetContent(value, keyReference(QStringLiteral("StoreFormat"))); });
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
    return s_trap.value("BackupPath", QString(),
        [&] { return EngineVariant::toText(openKey(QStringLiteral("BackupPath"), s_string, QString()).GetContent()); });
}

void History::setBackupPath(const QString& value)
{
    s_trap.run("BackupPath", [&] { writeKey(QStringLiteral("BackupPath"), value); });
}

QString History::backupEveryUnits()
{
    return s_trap.value("BackupEveryUnits", QString(), [&] {
        return EngineVariant::toText(
            openKey(QStringLiteral("BackupEveryUnits"), s_string, QStringLiteral("Days")).GetContent());
    });
}

void History::setBackupEveryUnits(const QString& value)
{
    s_trap.run("BackupEveryUnits", [&] { writeKey(QStringLiteral("BackupEveryUnits"), value); });
}

qint32 History::backupEveryCount()
{
    return s_trap.value("BackupEveryCount", qint32(0), [&] {
        return EngineVariant::toLong(
            openKey(QStringLiteral("BackupEveryCount"), s_integer, QVariant::fromValue(qint16(1))).GetContent());
    });
}

void History::setBackupEveryCount(qint32 value)
{
    s_trap.run("BackupEveryCount",
        [&] { writeKey(QStringLiteral("BackupEveryCount"), QVariant::fromValue(value), s_integer); });
}

AutomationDate History::nextBackup()
{
    return s_trap.value("NextBackup", AutomationDate {}, [&] {
        return EngineVariant::toDate(
            openKey(QStringLiteral("NextBackup"), s_date, QVariant::fromValue(AutomationDateTime::now())).GetContent());
    });
}

void History::setNextBackup(AutomationDate value)
{
    s_trap.run("NextBackup", [&] {
        writeKey(QStringLiteral("NextBackup"), QVariant::fromValue(value), s_date,
            QVariant::fromValue(AutomationDateTime::now()));
    });
}

qint32 History::backupPolicy()
{
    return s_trap.value("BackupPolicy", qint32(0), [&] {
        return EngineVariant::toLong(openKey(
            QStringLiteral("BackupPolicy"), s_integer, QVariant::fromValue(qint32(osBackupPolicy::BPCheckStore)))
                                         .GetContent());
    });
}

void History::setBackupPolicy(qint32 value)
{
    s_trap.run(
        "BackupPolicy", [&] { writeKey(QStringLiteral("BackupPolicy"), QVariant::fromValue(value), s_integer); });
}

AutomationDate History::backupRecorded()
{
    return s_trap.value("BackupRecorded", AutomationDate {}, [&] {
        return EngineVariant::toDate(
            openKey(QStringLiteral("BackupRecorded"), s_date, QVariant::fromValue(qint16(0))).GetContent());
    });
}

void History::setBackupRecorded(AutomationDate value)
{
    s_trap.run("BackupRecorded", [&] {
        writeKey(QStringLiteral("BackupRecorded"), QVariant::fromValue(value), s_date);
        const std::optional<AutomationDate> next = AutomationDateTime::add(DateUnit::Second, backupSeconds(), value);
        if (!next)
            throw AutomationError::overflow();
        setNextBackup(*next);
    });
}

bool History::backupUnattended()
{
    return s_trap.value("BackupUnattended", false, [&] {
        return EngineVariant::toBoolean(
            openKey(QStringLiteral("BackupUnattended"), QStringLiteral("Boolean"), true).GetContent());
    });
}

void History::setBackupUnattended(bool value)
{
    s_trap.run("BackupUnattended", [&] { writeKey(QStringLiteral("BackupUnattended"), value); });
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
        return nextBackup() <= AutomationDateTime::now();
    });
}

qint64 History::fileSize()
{
    return s_trap.value("FileSize", qint64(0), [&] {
        if (!m_periods)
            throw AutomationError::objectNotSet();
        qint64 total = 0;
        for (const auto& period : m_periods->values<HistoryPeriod>())
            total += period->fileSize();
        return total;
    });
}

// ---- Period creation, attachment and removal ----

std::shared_ptr<HistoryPeriod> History::startPeriod()
{
    if (!m_periods)
        throw AutomationError::objectNotSet();
    qint16 number = qint16(m_periods->Count() + 1);
    while (m_periods->contains(QString::number(number)))
        ++number;
    const QString reference = keyReference(QStringLiteral("Periods.") + QString::number(number));
    if (ConfigClient::root().Entry(reference))
        ConfigClient::root().Remove(reference);
    const std::shared_ptr<HistoryPeriod> period = HistoryPeriod::make();
    period->setParent(std::static_pointer_cast<History>(shared_from_this()));
    period->setMyRoot(reference);
    return period;
}

std::shared_ptr<HistoryPeriod> History::CreateNewPeriod(AutomationDate date)
{
    std::shared_ptr<HistoryPeriod> result;
    s_trap.run("CreateNewPeriod", [&] {
        const AutomationDate first = PeriodStart(date);
        const AutomationDate last = PeriodEnd(date);
        if (first == AutomationDate {} || last == AutomationDate {})
            return;
        const std::shared_ptr<HistoryPeriod> period = startPeriod();
        period->setLastEntry(last);
        period->setFirstEntry(first);
        period->setFolderFormat(periodFormat());
        if (!period->rootFolder(true)) {
            period->deletePeriod();
            return;
        }
        period->updateStructure();
        m_periods->add(period->automationHandle().local(), QString::number(period->index()));
        result = period;
    });
    return result;
}

bool History::AttachPeriod(const QString& pstrFileName)
{
    bool result = false;
    s_trap.run("AttachPeriod", [&] {
        const std::shared_ptr<HistoryPeriod> period = startPeriod();
        if (period->adoptFile(pstrFileName)) {
            m_periods->add(period->automationHandle().local(), QString::number(period->index()));
            result = true;
            return;
        }
        dropPeriod(period);
    });
    return result;
}

bool History::Drop(const QVariant& pobjPeriod)
{
    s_trap.run("Drop", [&] {
        if (const std::shared_ptr<HistoryPeriod> period = toHandle(pobjPeriod).localAs<HistoryPeriod>())
            dropPeriod(period);
    });
    return false;
}

bool History::dropFolder(const std::shared_ptr<outlook::Folder>& folder)
{
    s_trap.run("Drop", [&] {
        if (!folder || !m_periods)
            return;
        const QString wanted = folder->entryID();
        for (const std::shared_ptr<HistoryPeriod>& period : periodList()) {
            const std::shared_ptr<outlook::Folder> root = period->rootFolder(false);
            if (root && root->entryID() == wanted) {
                dropPeriod(period);
                return;
            }
        }
    });
    return false;
}

bool History::dropPeriod(const std::shared_ptr<HistoryPeriod>& period)
{
    s_trap.run("Drop", [&] {
        if (!period)
            return;
        // The store of the period's own file leaves the session, unless a held period uses the
        // same file (a refused attach of a held period's file); a period without a file of its
        // own has no store to take out. Failures here do not stop the drop.
        const QString own = period->storedFileName();
        bool shared = false;
        for (const std::shared_ptr<HistoryPeriod>& held : periodList()) {
            if (held != period && held->storedFileName() == own)
                shared = true;
        }
        if (!own.isEmpty() && !shared) {
            try {
                period->detachStore();
            } catch (const std::exception&) {
            }
        }
        period->deletePeriod();
        removePeriod(period->index(), period);
    });
    return false;
}

void History::DeletePeriod(qint16 pintIndex)
{
    s_trap.run("DeletePeriod", [&] { removePeriod(pintIndex, nullptr); });
}

void History::removePeriod(qint16 number, const std::shared_ptr<HistoryPeriod>& only)
{
    if (!m_periods)
        throw AutomationError::objectNotSet();
    const QString key = QString::number(number);
    if (const std::shared_ptr<AutomationObject> held = m_periods->find(key)) {
        // A period that is not held never takes a held period's configuration with it.
        if (only && held != only->automationHandle().local())
            return;
        m_periods->remove(key);
    }
    const QString reference = keyReference(QStringLiteral("Periods.") + key);
    if (ConfigClient::root().Entry(reference))
        ConfigClient::root().Remove(reference);

    // Renumbered in collection order; the collection is refilled only once every entry has its
    // new name.
    const QList<std::shared_ptr<HistoryPeriod>> remaining = periodList();
    qint16 counter = 1;
    for (const std::shared_ptr<HistoryPeriod>& period : remaining)
        period->setIndex(counter++);
    m_periods->clear();
    for (const std::shared_ptr<HistoryPeriod>& period : remaining)
        m_periods->add(period->automationHandle().local(), QString::number(period->index()));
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

} // namespace qv
