#include "engine/periods/Period.h"

#include "interfaces/ErrorTrap.h"
#include "engine/history/ModelKey.h"
#include "engine/core/EngineVariant.h"
#include "engine/core/FileSteps.h"
#include "engine/core/FolderNameTemplate.h"
#include "engine/periods/PeriodFileName.h"
#include "engine/history/History.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Period"));

    // A key made without content type or default holds Empty.
    const QVariant s_none;

    // Every setting is made by its first read. A new date key holds the Integer 0 until a date is
    // stored.
    const ConfigSetting<AutomationDate> s_firstEntry { "FirstEntry", "Date", qint16(0), MissingKey::Create,
        &EngineVariant::toDate };
    const ConfigSetting<AutomationDate> s_lastEntry { "LastEntry", "Date", qint16(0), MissingKey::Create,
        &EngineVariant::toDate };
    const ConfigSetting<AutomationDate> s_backupRecorded { "BackupRecorded", "Date", qint16(0), MissingKey::Create,
        &EngineVariant::toDate };
    const ConfigSetting<bool> s_connected { "Connected", "Boolean", true, MissingKey::Create,
        &EngineVariant::toBoolean };
    const ConfigSetting<QString> s_folderFormat { "FolderFormat", "", s_none, MissingKey::Create,
        &EngineVariant::toText };
    const ConfigSetting<QString> s_fileName { "FileName", "String", s_none, MissingKey::Create,
        &EngineVariant::toText };
} // namespace

Period::Period()
    : m_settings(s_trap, QString())
    , m_agentStores(std::make_shared<AutomationCollection>(Qt::CaseSensitive))
{
}

Period::~Period()
{
    tearDown();
}

qint16 Period::index()
{
    return s_trap.value("Index", qint16(0), [&] { return ModelKey::indexOfReference(m_settings.key()); });
}

void Period::setIndex(qint16 number)
{
    s_trap.run("Index", [&] {
        const ConfigEntryRef entry = ConfigClient::root().Entry(m_settings.key());
        if (!entry)
            throw AutomationError::objectNotSet();
        // A number a sibling already has is refused and changes nothing.
        if (entry.SetName(QString::number(number), false))
            m_settings.setKey(entry.SubReference());
    });
}

void Period::setMyRoot(const QString& key)
{
    m_settings.setKey(key);
    s_trap.run("MyRoot", [&] {
        const ConfigEntryRef entry = ConfigClient::root().Entry(key, true);
        if (!entry)
            return;
        // The agent stores of the period are kept under "AgentStores"; the list is made here so
        // that a new period has it.
        entry.Entry(QStringLiteral("AgentStores"), true);
    });
}

ObjectHandle Period::parentHandle()
{
    return s_trap.value("Parent", ObjectHandle(), [&] {
        const std::shared_ptr<History> held = owner();
        return held ? held->handle() : ObjectHandle();
    });
}

std::shared_ptr<History> Period::requireOwner() const
{
    std::shared_ptr<History> held = owner();
    if (!held)
        throw AutomationError::objectNotSet();
    return held;
}

AutomationDate Period::firstEntry()
{
    return m_settings.get(s_firstEntry);
}

void Period::setFirstEntry(AutomationDate value)
{
    m_settings.set(s_firstEntry, value);
}

AutomationDate Period::lastEntry()
{
    return m_settings.get(s_lastEntry);
}

void Period::setLastEntry(AutomationDate value)
{
    m_settings.set(s_lastEntry, value);
}

AutomationDate Period::backupRecorded()
{
    return m_settings.get(s_backupRecorded);
}

void Period::setBackupRecorded(AutomationDate value)
{
    m_settings.set(s_backupRecorded, value);
}

bool Period::connected()
{
    return m_settings.get(s_connected);
}

void Period::setConnected(bool value)
{
    m_settings.set(s_connected, value);
}

QString Period::folderFormat()
{
    return m_settings.get(s_folderFormat);
}

void Period::setFolderFormat(const QString& format)
{
    s_trap.run(s_folderFormat.name(), [&] {
        const ConfigEntryRef entry = ConfigClient::root().Entry(m_settings.keyOf(s_folderFormat.name()));
        if (entry && !EngineVariant::toText(entry.GetContent()).isEmpty())
            return;
        m_settings.write(s_folderFormat, format);
    });
}

QString Period::folderName()
{
    return s_trap.value("FolderName", QString(),
        [&] { return FolderNameTemplate::CreateFolderName(firstEntry(), lastEntry(), folderFormat()); });
}

QVariant Period::AgentStore(const QVariant& pstrAgentStore)
{
    return s_trap.value("AgentStore", QVariant(), [&]() -> QVariant {
        if (m_deleted)
            throw AutomationError::objectNotSet();
        const QString key = pstrAgentStore.isValid() ? EngineVariant::toText(pstrAgentStore) : QString();
        if (key.isEmpty())
            return toVariant(m_agentStores->handle());
        if (const auto held = toHandle(m_agentStores->find(key)).local())
            return toVariant(held->handle());
        for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>()) {
            if (store->handle().get(QStringLiteral("FolderName")).toString() == key)
                return toVariant(store->handle());
        }
        return toVariant(ObjectHandle());
    });
}

ObjectHandle Period::agentStoreOf(const QString& agentName)
{
    // An empty name would give the whole collection, not an agent store.
    if (agentName.isEmpty())
        return ObjectHandle();
    return toHandle(AgentStore(agentName));
}

bool Period::hasAgentStore(const QString& agentName)
{
    return !agentStoreOf(agentName).isNull();
}

qint32 Period::agentItemsCount(const QString& agentName)
{
    return s_trap.value("ItemsCount", qint32(0), [&] {
        const ObjectHandle store = agentStoreOf(agentName);
        return store ? EngineVariant::toLong(store.call(QStringLiteral("ItemsCount"))) : qint32(0);
    });
}

AutomationDate Period::fileWatermark(const QString& agentName)
{
    return s_trap.value("FileWatermark", AutomationDate {}, [&] {
        if (!agentName.isEmpty()) {
            const ObjectHandle store = agentStoreOf(agentName);
            return store ? EngineVariant::toDate(store.get(QStringLiteral("FileWatermark"))) : AutomationDate {};
        }
        // Held apart until the walk is through: a failure gives the zero date, not a partial answer.
        AutomationDate newest {};
        for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>()) {
            const AutomationDate watermark
                = EngineVariant::toDate(store->handle().get(QStringLiteral("FileWatermark")));
            if (newest < watermark)
                newest = watermark;
        }
        return newest;
    });
}

AutomationDate Period::FileWatermark(const QVariant& pstrAgentName)
{
    return s_trap.value("FileWatermark", AutomationDate {},
        [&] { return fileWatermark(pstrAgentName.isValid() ? EngineVariant::toText(pstrAgentName) : QString()); });
}

void Period::tearDown()
{
    for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>())
        s_trap.run("Delete", [&] { store->handle().call(QStringLiteral("Delete")); });
    m_agentStores->clear();
    m_owner.reset();
}

void Period::Delete()
{
    s_trap.run("Delete", [&] { tearDown(); });
}

QString Period::MakeFileName()
{
    return s_trap.value("MakeFileName", QString(),
        [&] { return PeriodFileName::make(firstEntry(), lastEntry(), AutomationDateTime::now()); });
}

QString Period::fileName()
{
    return s_trap.value(s_fileName.name(), QString(), [&] {
        const ConfigEntryRef entry = m_settings.entry(s_fileName.name(), s_fileName.contentType());
        if (EngineVariant::toText(entry.GetContent()).isEmpty())
            entry.SetContent(MakeFileName());
        return EngineVariant::toText(entry.GetContent());
    });
}

void Period::setFileName(const QString& name)
{
    // The configuration store makes the key and logs its own failure.
    s_trap.run(s_fileName.name(), [&] { ConfigClient::root().SetContent(name, m_settings.keyOf(s_fileName.name())); });
}

QString Period::fullFileName()
{
    return s_trap.value("FullFileName", QString(),
        [&]() -> QString { return requireOwner()->storePath() + QLatin1Char('/') + fileName(); });
}

QString Period::fullBackupFileName()
{
    return s_trap.value("FullBackupFileName", QString(),
        [&]() -> QString { return requireOwner()->backupPath() + QLatin1Char('/') + fileName(); });
}

qint64 Period::fileSize()
{
    return s_trap.value("FileSize", qint64(0), [&] {
        const QString path = fullFileName();
        if (!FileSteps::fileExists(path))
            throw FileSteps::fileNotFound(path);
        return QFileInfo(path).size();
    });
}

bool Period::sourceReleased()
{
    return s_trap.value("SourceReleased", false, [&] {
        const QString path = fullFileName();
        if (!FileSteps::fileExists(path))
            throw FileSteps::fileNotFound(path);
        if (outlook::NameSpace::isStoreInUse(path))
            return false;
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Append);
    });
}

bool Period::CheckForExistingPeriodFolder()
{
    return s_trap.value("CheckForExistingPeriodFolder", false, [&] {
        const QString folder = requireOwner()->storePath();
        if (!QFileInfo(folder).isDir())
            throw FileSteps::pathNotFound(folder);
        const QString wanted = PeriodFileName::spanKey(MakeFileName());
        if (wanted.isEmpty())
            return false;
        // Listed by name, so that the choice among several files of one span does not depend on
        // the order the folder happens to give.
        const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (const QString& file : files) {
            if (PeriodFileName::isStoreFile(file) && PeriodFileName::spanKey(file) == wanted) {
                setFileName(file);
                return true;
            }
        }
        return false;
    });
}

bool Period::SyncFileAndFolderName()
{
    return s_trap.value("SyncFileAndFolderName", false, [&] {
        if (FileSteps::fileExists(fullFileName()))
            return true;
        if (CheckForExistingPeriodFolder())
            return true;
        s_trap.log("SyncFileAndFolderName",
            QStringLiteral("Can't find expected or equivalant store: ") + folderName() + QStringLiteral(" - ")
                + fullFileName());
        return false;
    });
}

} // namespace qv
