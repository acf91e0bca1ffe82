#include "engine/periods/Period.h"

#include "engine/core/EngineUtils.h"
#include "interfaces/ErrorTrap.h"
#include "engine/history/ModelKey.h"
#include "engine/core/EngineRoot.h"
#include "interfaces/PeriodSettings.h"
#include "interfaces/SettingVariant.h"
#include "interfaces/StowletSettings.h"
#include "engine/core/FileSteps.h"
#include "archiveutils/FolderNameTemplate.h"
#include "engine/core/ItemHeldConfig.h"
#include "engine/core/WatermarkFilter.h"
#include "engine/periods/PeriodAgentStore.h"
#include "engine/periods/PeriodFileName.h"
#include "engine/stores/AgentStore.h"
#include "engine/history/HistoryAgent.h"
#include "engine/history/ItemFamily.h"
#include "engine/core/OutlookItemVariant.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/outlook/Item.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Filter.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/WriteBatch.h"
#include "platform/outlook/Store.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <limits>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Period"));

    // The period's settings, as the engine and its clients declare them.
    const auto& s_firstEntry = PeriodSettings::firstEntry;
    const auto& s_lastEntry = PeriodSettings::lastEntry;
    const auto& s_backupRecorded = PeriodSettings::backupRecorded;
    const auto& s_connected = PeriodSettings::connected;
    const auto& s_folderFormat = PeriodSettings::folderFormat;
    const auto& s_fileName = PeriodSettings::fileName;

    // The subject of every period store's structure record, from the engine's boot configuration;
    // there is no default.
    QString structureSubject()
    {
        return ConfigSection(s_trap, StowletSettings::section).read(StowletSettings::structureSubject);
    }

    bool isEmptyFile(const QString& path)
    {
        const QFileInfo file(path);
        return file.isFile() && file.size() == 0;
    }

    QString dateText(AutomationDate value)
    {
        return SettingVariant::toText(QVariant::fromValue(value));
    }

    // Deletes a detached configuration tree when it goes out of scope.
    class TreeGuard
    {
    public:
        explicit TreeGuard(ConfigEntryRef tree)
            : m_tree(std::move(tree))
        {
        }
        ~TreeGuard()
        {
            if (m_tree)
                s_trap.run("Delete", [&] { m_tree.Delete(); });
        }
        TreeGuard(const TreeGuard&) = delete;
        TreeGuard& operator=(const TreeGuard&) = delete;

    private:
        ConfigEntryRef m_tree;
    };

} // namespace

Period::Period()
    : m_settings(s_trap, QString())
    , m_agentStores(std::make_shared<AutomationCollection>(Qt::CaseSensitive))
    , m_makeAgentStore([] { return std::make_shared<qv::AgentStore>(); })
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
        if (!entry.SetName(QString::number(number), false))
            return;
        const bool renamed = m_settings.key() != entry.SubReference();
        m_settings.setKey(entry.SubReference());
        if (!renamed)
            return;
        // The agent stores (and their stores) hold keys under the old number: they are loaded
        // again from the new one, so that nothing of theirs lands under a number no longer ours.
        for (const std::shared_ptr<AutomationObject>& object : m_agentStores->objectsAs<AutomationObject>()) {
            if (const auto store = std::dynamic_pointer_cast<PeriodAgentStore>(object))
                store->deleteAgentStore();
        }
        m_agentStores->clear();
        loadAgentStores(entry.Entry(QStringLiteral("AgentStores"), true));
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
        loadAgentStores(entry.Entry(QStringLiteral("AgentStores"), true));
    });
}

ObjectHandle Period::parentHandle()
{
    return s_trap.value("Parent", ObjectHandle(), [&] {
        const std::shared_ptr<PeriodOwner> held = owner();
        return held ? held->automationHandle() : ObjectHandle();
    });
}

std::shared_ptr<PeriodOwner> Period::requireOwner() const
{
    std::shared_ptr<PeriodOwner> held = owner();
    if (!held)
        throw AutomationError::objectNotSet();
    return held;
}

AutomationDate Period::firstEntry()
{
    if (const AutomationDate* kept = m_keptFirstEntry.get())
        return *kept;
    return m_keptFirstEntry.keep(m_settings.get(s_firstEntry));
}

void Period::setFirstEntry(AutomationDate value)
{
    m_settings.set(s_firstEntry, value);
}

AutomationDate Period::lastEntry()
{
    if (const AutomationDate* kept = m_keptLastEntry.get())
        return *kept;
    return m_keptLastEntry.keep(m_settings.get(s_lastEntry));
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
        if (entry && !SettingVariant::toText(entry.GetContent()).isEmpty())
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
        if (SettingVariant::toOptionalText(pstrAgentStore).isEmpty())
            return toVariant(m_agentStores->handle());
        // A number that finds no agent store is a failure, logged here.
        const std::shared_ptr<AutomationObject> store = ModelKey::lookUp(m_agentStores, pstrAgentStore,
            [](const std::shared_ptr<AutomationObject>& held) {
                return held->handle().get(QStringLiteral("FolderName")).toString();
            });
        return toVariant(store ? store->handle() : ObjectHandle());
    });
}

ObjectHandle Period::namedAgentStore(const QString& agentName)
{
    // An empty name would give the whole collection, not an agent store.
    if (agentName.isEmpty())
        return ObjectHandle();
    const std::shared_ptr<AutomationObject> store = heldAgentStoreNamed(agentName);
    return store ? store->handle() : ObjectHandle();
}

bool Period::hasAgentStore(const QString& agentName)
{
    return s_trap.value("AgentStore", false, [&] { return !namedAgentStore(agentName).isNull(); });
}

qint64 Period::agentItemsCount(const QString& agentName)
{
    return s_trap.value("ItemsCount", qint64(0), [&] {
        const std::shared_ptr<AutomationObject> store = agentName.isEmpty() ? nullptr : heldAgentStoreNamed(agentName);
        return store ? itemsCountOf(store) : qint64(0);
    });
}

AutomationDate Period::fileWatermark(const QString& agentName)
{
    return s_trap.value("FileWatermark", AutomationDate {}, [&] {
        if (!agentName.isEmpty()) {
            const ObjectHandle store = namedAgentStore(agentName);
            return store ? SettingVariant::toDate(store.get(QStringLiteral("FileWatermark"))) : AutomationDate {};
        }
        // Held apart until the walk is through: a failure gives the zero date, not a partial answer.
        AutomationDate newest {};
        for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>()) {
            const AutomationDate watermark
                = SettingVariant::toDate(store->handle().get(QStringLiteral("FileWatermark")));
            if (newest < watermark)
                newest = watermark;
        }
        return newest;
    });
}

AutomationDate Period::FileWatermark(const QVariant& pstrAgentName)
{
    return s_trap.value("FileWatermark", AutomationDate {},
        [&] { return fileWatermark(SettingVariant::toOptionalText(pstrAgentName)); });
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
        if (SettingVariant::toText(entry.GetContent()).isEmpty())
            entry.SetContent(MakeFileName());
        return SettingVariant::toText(entry.GetContent());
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

// ---- The store in the mail client ----

std::shared_ptr<outlook::NameSpace> Period::nameSpace()
{
    const std::shared_ptr<PeriodOwner> history = owner();
    const std::shared_ptr<EngineRoot> root = history ? history->root() : nullptr;
    return root ? root->nameSpace() : nullptr;
}

QString Period::agentTypeName(const QString& agentName)
{
    return s_trap.value("AgentTypeName", QString(), [&]() -> QString {
        const std::shared_ptr<HistoryAgent> agent = requireOwner()->agentNamed(agentName);
        return agent ? agent->monitorType() : QString();
    });
}

std::optional<AgentStoreOwner::StoreRule> Period::storeRule(const QString& agentName)
{
    return s_trap.value("StoreRule", std::optional<StoreRule>(), [&]() -> std::optional<StoreRule> {
        const std::shared_ptr<HistoryAgent> agent = requireOwner()->agentNamed(agentName);
        if (!agent)
            return std::nullopt;
        return StoreRule { agent->storeUnits(), agent->storeCount(), agent->storeFormat() };
    });
}

AutomationDate Period::periodReferenceDate()
{
    return s_trap.value(
        "PeriodReferenceDate", AutomationDate {}, [&] { return requireOwner()->periodReferenceDate(); });
}

std::optional<AgentStoreOwner::Items> Period::agentRecurences(const QString& agentName, const QString& typeName)
{
    return s_trap.value("AgentRecurences", std::optional<Items>(), [&]() -> std::optional<Items> {
        Items found;
        for (const std::shared_ptr<HistoryPeriod>& held : requireOwner()->periodList()) {
            const auto period = std::dynamic_pointer_cast<Period>(held);
            if (!period)
                continue;
            for (const auto& agentStore : period->agentStores()->objectsAs<PeriodAgentStore>()) {
                if (agentStore->folderName() == agentName) {
                    found += agentStore->extendedRecurences(
                        typeName == QLatin1String("TaskItem") ? ItemFamily::Task : ItemFamily::Appointment);
                    break;
                }
            }
        }
        return found;
    });
}

std::shared_ptr<outlook::Folder> Period::renameStore(
    outlook::NameSpace& session, const std::shared_ptr<outlook::Folder>& root, const QString& name, const QString& path)
{
    root->setName(name);
    RunScope::invalidate();
    session.removeStore(root);
    session.addStore(path);
    return session.storeFolder(path);
}

void Period::locateRoot(outlook::NameSpace& session, bool create, std::shared_ptr<outlook::Folder>& result)
{
    const QString name = folderName();
    // An empty store file is made again before the store is used, also while the session holds
    // it (its making was rolled back on a full disk after the store was attached).
    bool replaced = create && replaceEmptyStoreFile(session);
    // The period's own store is the one of its file; under another display name it counts as
    // not found, as a store that the session does not hold.
    std::shared_ptr<outlook::Folder> found = session.storeFolder(fullFileName());
    if (found && found->name() != name)
        found.reset();

    if (create && !found) {
        // No store is made in a new folder in place of the archive's vanished one.
        const std::shared_ptr<PeriodOwner> history = requireOwner();
        if (history->archiveFolderVanished()) {
            s_trap.log("Folder", history->archiveFolderVanishedText());
            return;
        }
        // A file of the same span already in the store path is reused, but only while the
        // period's own file is missing: an existing store file is never traded for another (an
        // empty one, left by a store's making that stopped, is made again). Failing that, a
        // backup copy of the missing file is brought back rather than an empty store made in its
        // place, which a later backup would copy over the good copy.
        if (!FileSteps::fileExists(fullFileName())) {
            if (CheckForExistingPeriodFolder())
                replaced = replaceEmptyStoreFile(session) || replaced;
            else
                restoreBackupCopy(session);
        }
        const QString path = fullFileName();
        session.addStore(path);
        result = session.storeFolder(path);
        if (!result) {
            s_trap.log("Folder", QStringLiteral("Unable to create new Store: ") + name);
            return;
        }
        result = renameStore(session, result, name, path);
        if (!result) {
            s_trap.log("Folder", QStringLiteral("Unable to recreate new Store: ") + name);
            return;
        }
        if (result->name() != name)
            s_trap.log("Folder", QStringLiteral("Unable to name new Store: ") + name);
        // A store made again in place of an empty file gets its structure record at once, so
        // that the period checks out at the next load.
        if (replaced && !structureItem(result))
            UpdateStructure();
        return;
    }

    if (!found && restoreBackupCopy(session)) {
        const QString path = fullFileName();
        session.addStore(path);
        found = session.storeFolder(path);
    }
    result = found;
}

bool Period::replaceEmptyStoreFile(outlook::NameSpace& session)
{
    // An empty file under the period's own name is what a store creation leaves when it stopped
    // before writing anything (a full disk, a kill): it holds nothing, and is replaced. A file
    // with any content is never touched here.
    const QString path = fullFileName();
    // A store made in the batch in hand is empty on disk until the batch commits.
    outlook::WriteBatch::usingFile(path);
    if (!isEmptyFile(path))
        return false;
    // Held by the session, it had its making rolled back: it leaves the session first.
    if (const std::shared_ptr<outlook::Folder> held = session.storeFolder(path))
        session.removeStore(held);
    FileSteps::removeFile(path);
    s_trap.log("Folder", QStringLiteral("Empty store file replaced: ") + path);
    return true;
}

bool Period::restoreBackupCopy(outlook::NameSpace& session)
{
    // Never while a store of the period is attached: a live store is not replaced by an older
    // copy.
    const QString path = fullFileName();
    if (requireOwner()->backupPath().isEmpty() || FileSteps::fileExists(path)
        || !FileSteps::fileExists(fullBackupFileName()) || session.storeFolder(path))
        return false;
    FileSteps::copyFile(fullBackupFileName(), path);
    return true;
}

std::shared_ptr<outlook::Folder> Period::storeFolder()
{
    // The store found earlier in the run, while it is attached and keeps its name.
    if (const KeptRoot* kept = m_keptRoot.get()) {
        const bool held = s_trap.value("Folder", false,
            [&] { return kept->root->store()->isOpen() && kept->root->name() == kept->name; });
        if (held)
            return kept->root;
        m_keptRoot.drop();
    }
    const std::shared_ptr<outlook::Folder> root = Folder(true);
    if (root) {
        const QString name = s_trap.value("Folder", QString(), [&] { return root->name(); });
        if (!name.isEmpty())
            m_keptRoot.keep({ root, name });
    }
    return root;
}

std::shared_ptr<outlook::Folder> Period::Folder(bool create)
{
    std::shared_ptr<outlook::Folder> result;
    s_trap.run("Folder", [&] {
        const std::shared_ptr<outlook::NameSpace> session = nameSpace();
        if (!session) {
            s_trap.log("Folder", QStringLiteral("Unable to get NameSpace"));
            return;
        }
        locateRoot(*session, create, result);
    });
    return result;
}

void Period::detachStore()
{
    const std::shared_ptr<outlook::NameSpace> session = nameSpace();
    if (!session)
        return;
    // As Folder without create: a missing file is brought back from the backup path first.
    Folder(false);
    if (const std::shared_ptr<outlook::Folder> root = session->storeFolder(fullFileName()))
        session->removeStore(root);
}

bool Period::ChangeFolderFormat(const QString& pstrFolderFormat)
{
    return changeFolderFormat(pstrFolderFormat, nullptr);
}

bool Period::changeFolderFormat(const QString& format, const std::shared_ptr<outlook::Folder>& rootFolder)
{
    bool ok = false;
    bool changed = false;
    QString oldFormat;
    QString storeFile;
    QString oldName;
    std::shared_ptr<outlook::NameSpace> session;
    std::shared_ptr<outlook::Folder> renamed;
    bool removed = false;
    s_trap.run("ChangeFolderFormat", [&] {
        const ConfigEntryRef key = m_settings.entry(s_folderFormat.name());
        oldFormat = SettingVariant::toText(key.GetContent());
        if (format == oldFormat) {
            ok = true;
            return;
        }
        key.SetContent(format);
        changed = true;
        const QString name = FolderNameTemplate::CreateFolderName(firstEntry(), lastEntry(), format);
        if (name.isEmpty())
            return;
        session = nameSpace();
        if (!session)
            throw AutomationError::objectNotSet();
        // The period's own store under whatever name it has now; made when it is not there.
        std::shared_ptr<outlook::Folder> root = rootFolder;
        if (!root)
            root = session->storeFolder(fullFileName());
        if (!root)
            root = Folder(true);
        if (!root)
            throw AutomationError::objectNotSet();
        storeFile = root->storeFilePath();
        oldName = root->name();
        root->setName(name);
        RunScope::invalidate();
        renamed = root;
        session->removeStore(root);
        removed = true;
        session->addStore(storeFile);
        const std::shared_ptr<outlook::Folder> back = session->storeFolder(storeFile);
        ok = back && back->name() == name;
    });
    if (ok) {
        UpdateStructure();
        return true;
    }
    if (changed) {
        // Rolled back whole: the template and the name of the folder that was renamed.
        s_trap.run("ChangeFolderFormat", [&] {
            m_settings.entry(s_folderFormat.name()).SetContent(oldFormat);
            if (!renamed)
                return;
            std::shared_ptr<outlook::Folder> back = renamed;
            if (removed) {
                back = session->storeFolder(storeFile);
                if (!back) {
                    session->addStore(storeFile);
                    back = session->storeFolder(storeFile);
                }
            }
            if (back && back->name() != oldName)
                back->setName(oldName);
            RunScope::invalidate();
        });
    }
    return false;
}

// ---- The structure record ----

std::shared_ptr<outlook::Item> Period::structureItem(const std::shared_ptr<outlook::Folder>& root)
{
    const std::shared_ptr<outlook::Items> found = root->items()->restrict(
        outlook::Filter::compare(QStringLiteral("Subject"), QStringLiteral("="), structureSubject()));
    if (found->count() == 0)
        return nullptr;
    const std::shared_ptr<outlook::Item> first = found->item(1);
    return first->typeName() == QLatin1String("PostItem") ? first : nullptr;
}

bool Period::UpdateStructure()
{
    bool result = false;
    s_trap.run("UpdateStructure", [&] {
        const QString subject = structureSubject();
        const std::shared_ptr<outlook::Folder> root = Folder(true);
        if (!root)
            throw AutomationError::objectNotSet();
        const std::shared_ptr<PeriodOwner> history = requireOwner();

        const ConfigEntryRef tree = ConfigEntryRef::create();
        const TreeGuard guard(tree);
        tree.SetName(QStringLiteral("Period"), false);
        const auto add = [&](const QString& name, const QVariant& value) {
            const ConfigEntryRef child = tree.NewEntry(false);
            child.SetName(name, false);
            child.SetContent(value);
        };
        add(QStringLiteral("FirstEntry"), QVariant::fromValue(firstEntry()));
        add(QStringLiteral("LastEntry"), QVariant::fromValue(lastEntry()));
        add(QStringLiteral("ReferenceDate"), QVariant::fromValue(history->periodReferenceDate()));
        add(QStringLiteral("FolderFormat"), folderFormat());

        const std::shared_ptr<outlook::Item> record = root->items()->add(outlook::Folder::PostItems);
        if (!ItemHeldConfig::SaveConfigToItem(record, subject, tree)) {
            // The unsaved item is let go; the earlier record stays.
            s_trap.log("UpdateStructure", QStringLiteral("Failed to save structure to system Post Item"));
            return;
        }
        record->save();
        result = true;
        // The earlier records go only once the new one is saved, so that the store is never
        // left without one.
        const std::shared_ptr<outlook::Items> items = root->items();
        for (const std::shared_ptr<outlook::Item>& item : *items) {
            if (item->subject() == subject && item->entryID() != record->entryID())
                item->deleteItem();
        }
    });
    return result;
}

bool Period::Validate()
{
    QString reason;
    return check(reason) == PeriodCheck::Valid;
}

PeriodCheck Period::check(QString& reason)
{
    const auto inconsistent = [&](const QString& message) {
        s_trap.log("Validate", message);
        reason = message;
        return PeriodCheck::Inconsistent;
    };
    const auto notCarriedOut = [&](const QString& why) {
        reason = why;
        return PeriodCheck::NotCarriedOut;
    };
    reason.clear();
    try {
        const std::shared_ptr<PeriodOwner> history = owner();
        if (!history)
            return notCarriedOut(QStringLiteral("The period belongs to no history"));
        // Neither a store path that is away for the moment nor a mail client that cannot be
        // reached shows anything about the period: its check waits for the next load.
        const QString storePath = history->storePath();
        if (storePath.isEmpty() || !QFileInfo(storePath).isDir())
            return notCarriedOut(QStringLiteral("Store path unavailable: ") + storePath);
        if (!SyncFileAndFolderName())
            return inconsistent(QStringLiteral("Failed to Synchronize File and folder Name"));
        const std::shared_ptr<outlook::NameSpace> session = nameSpace();
        if (!session)
            return notCarriedOut(QStringLiteral("Unable to get NameSpace"));

        std::shared_ptr<outlook::Folder> root;
        locateRoot(*session, false, root);
        // The store left empty by a creation that stopped is made again, with its record.
        if (!root && connected() && isEmptyFile(fullFileName()))
            root = Folder(true);
        if (!root) {
            if (!connected()) {
                if (FileSteps::fileExists(fullFileName()))
                    return PeriodCheck::Valid;
                return inconsistent(QStringLiteral("File does not exist: ") + fullFileName());
            }
            // A store file that could not be read (another program holds it locked, it cannot be
            // opened) shows nothing about the period.
            if (const std::optional<outlook::Error> failure = session->attachFailure(fullFileName())) {
                s_trap.log("Validate",
                    QStringLiteral("Period kept unchecked until the next load: ") + failure->description());
                return notCarriedOut(failure->description());
            }
            return inconsistent(QStringLiteral("Store is not in the session: ") + folderName());
        }

        const std::shared_ptr<outlook::Item> record = structureItem(root);
        const ConfigEntryRef tree = record ? ItemHeldConfig::ExtractConfigFromItem(record) : ConfigEntryRef();
        if (!tree)
            return inconsistent(QStringLiteral("Structure Entry is Nothing"));
        const TreeGuard guard(tree);
        const QVariant recordReference = tree.GetContent(QStringLiteral("ReferenceDate"));
        const QVariant recordFirst = tree.GetContent(QStringLiteral("FirstEntry"));
        const QVariant recordLast = tree.GetContent(QStringLiteral("LastEntry"));
        const AutomationDate first = firstEntry();
        const AutomationDate last = lastEntry();
        const bool sameReference = history->CheckReferenceDate(SettingVariant::toDate(recordReference));
        if (SettingVariant::toDate(recordFirst) != first || SettingVariant::toDate(recordLast) != last
            || !sameReference) {
            return inconsistent(QStringLiteral("Inconsistent Period data in system record: ")
                + SettingVariant::toText(recordFirst) + QLatin1Char(':') + dateText(first) + QStringLiteral("  ")
                + SettingVariant::toText(recordLast) + QLatin1Char(':') + dateText(last) + QStringLiteral("  ")
                + SettingVariant::toText(recordReference) + QLatin1Char(':')
                + dateText(history->periodReferenceDate()));
        }
        if (history->PeriodEnd(first) != last) {
            return inconsistent(QStringLiteral("Period span no longer fits the period settings: ") + dateText(first)
                + QStringLiteral(" - ") + dateText(last));
        }
        if (Conflicted())
            return inconsistent(QStringLiteral("Period is conflicted"));
        // The store answered and matches: what the configuration records of its dated stores is
        // brought in line with the file.
        for (const std::shared_ptr<AutomationObject>& object : m_agentStores->objectsAs<AutomationObject>()) {
            if (const auto agentStore = std::dynamic_pointer_cast<PeriodAgentStore>(object))
                agentStore->remakeMissingFolders();
        }
        return PeriodCheck::Valid;
    } catch (const std::exception& failure) {
        s_trap.logFailure("Validate", failure);
        return notCarriedOut(QString::fromLocal8Bit(failure.what()));
    }
}

bool Period::overlapsHeld(AutomationDate first, AutomationDate last)
{
    const std::shared_ptr<PeriodOwner> history = owner();
    if (!history)
        return false;
    bool conflicted = false;
    for (const std::shared_ptr<HistoryPeriod>& other : history->periodList()) {
        if (other.get() == static_cast<HistoryPeriod*>(this))
            continue;
        const AutomationDate otherFirst = other->firstEntry();
        const AutomationDate otherLast = other->lastEntry();
        const bool before = otherFirst < first && otherLast < first;
        const bool after = otherFirst > last && otherLast > last;
        if (!before && !after)
            conflicted = true;
    }
    return conflicted;
}

bool Period::Conflicted()
{
    return s_trap.value("Conflicted", false, [&] { return overlapsHeld(firstEntry(), lastEntry()); });
}

// ---- Adopting an existing store file ----

QString Period::storedFileName()
{
    return s_trap.value("FileName", QString(), [&] {
        const ConfigEntryRef entry = ConfigClient::root().Entry(m_settings.keyOf(s_fileName.name()));
        return entry ? SettingVariant::toText(entry.GetContent()) : QString();
    });
}

bool Period::SetFileName(const QString& pstrFileName)
{
    bool result = false;
    s_trap.run("SetFileName", [&] {
        const ConfigEntryRef key = m_settings.entry(s_fileName.name(), s_fileName.contentType(), QString());
        if (SettingVariant::toText(key.GetContent()) == pstrFileName) {
            result = true;
            return;
        }
        // Only a bare period store file name is taken, and it is looked for in the store path;
        // anything else is refused before anything is stored or attached.
        const auto refuse = [&](const QString& message) { s_trap.log("SetFileName", message); };
        if (pstrFileName.contains(QLatin1Char('/')) || pstrFileName.contains(QLatin1Char('\\'))) {
            refuse(QStringLiteral("Store file name has a folder part: ") + pstrFileName);
            return;
        }
        const std::optional<PeriodFileName::Span> named = PeriodFileName::parse(pstrFileName);
        if (!named) {
            refuse(QStringLiteral("Not a period store file name: ") + pstrFileName);
            return;
        }
        const std::shared_ptr<PeriodOwner> history = requireOwner();
        const QString path = history->storePath() + QLatin1Char('/') + pstrFileName;
        if (!FileSteps::fileExists(path)) {
            refuse(QStringLiteral("File does not exist: ") + path);
            return;
        }
        const std::shared_ptr<outlook::NameSpace> session = nameSpace();
        if (!session)
            throw AutomationError::objectNotSet();

        if (session->storeFolder(path)) {
            // The store is in the session already: its span is read from the name.
            if (overlapsHeld(named->first, named->last)) {
                refuse(QStringLiteral("Period is conflicted: ") + pstrFileName);
                return;
            }
            setFirstEntry(named->first);
            setLastEntry(named->last);
            key.SetContent(pstrFileName);
            changeFolderFormat(history->periodFormat(), nullptr);
            if (Folder(true)) {
                UpdateStructure();
                result = true;
            }
            return;
        }

        // A new store: its span comes from its structure record. Whatever refuses it takes the
        // store out of the session again.
        session->addStore(path);
        std::shared_ptr<outlook::Folder> root = session->storeFolder(path);
        bool adopted = false;
        const auto undo = qScopeGuard([&] {
            if (adopted)
                return;
            s_trap.run("SetFileName", [&] {
                key.SetContent(QString());
                if (const std::shared_ptr<outlook::Folder> attached = session->storeFolder(path))
                    session->removeStore(attached);
            });
        });
        if (!root)
            throw AutomationError::objectNotSet();
        const std::shared_ptr<outlook::Item> record = structureItem(root);
        const ConfigEntryRef tree = record ? ItemHeldConfig::ExtractConfigFromItem(record) : ConfigEntryRef();
        if (!tree) {
            refuse(QStringLiteral("Structure Entry is Nothing"));
            return;
        }
        const TreeGuard guard(tree);
        if (!history->CheckReferenceDate(SettingVariant::toDate(tree.GetContent(QStringLiteral("ReferenceDate"))))) {
            refuse(QStringLiteral("Store belongs to another reference date: ") + pstrFileName);
            return;
        }
        const AutomationDate first = SettingVariant::toDate(tree.GetContent(QStringLiteral("FirstEntry")));
        const AutomationDate last = SettingVariant::toDate(tree.GetContent(QStringLiteral("LastEntry")));
        if (overlapsHeld(first, last)) {
            refuse(QStringLiteral("Period is conflicted: ") + pstrFileName);
            return;
        }
        setLastEntry(last);
        setFirstEntry(first);
        key.SetContent(pstrFileName);
        adopted = true;
        result = true;
        changeFolderFormat(history->periodFormat(), root);
    });
    return result;
}

// ---- Watermark and statistics ----

AutomationDate Period::Watermark()
{
    bool complete = true;
    return s_trap.value("Watermark", AutomationDate {}, [&] { return readWatermark(complete); });
}

AutomationDate Period::readWatermark(bool& complete)
{
    // Asking for the watermark of a detached period attaches its store.
    const std::shared_ptr<outlook::Folder> root = Folder(true);
    if (!root) {
        complete = false;
        throw AutomationError::objectNotSet();
    }
    return watermarkRead(root, AutomationDate {}, complete);
}

AutomationDate Period::watermarkRead(
    const std::shared_ptr<outlook::Folder>& folder, AutomationDate start, bool& complete)
{
    // A folder that fails keeps what was found before it, so that one unreadable folder never
    // makes the store look older than it is.
    AutomationDate newest = start;
    const bool read = s_trap.run("WatermarkRead", [&] {
        const std::shared_ptr<outlook::Folders> subFolders = folder->folders();
        const int count = subFolders->count();
        for (int i = 1; i <= count; ++i)
            newest = watermarkRead(subFolders->item(i), newest, complete);
        // The threshold is at or below the newest time so far; of the items it lets through only
        // the most recently modified one is read and compared, to the millisecond.
        const std::shared_ptr<outlook::Items> items = folder->items()->restrict(WatermarkFilter::text(newest));
        items->sort(QStringLiteral("[LastModificationTime]"), true);
        const std::shared_ptr<outlook::Item> latest = items->getFirst();
        if (!latest)
            return;
        const std::optional<AutomationDate> modified = AutomationDateTime::fromDateTime(latest->lastModificationTime());
        if (!modified)
            throw AutomationError::typeMismatch();
        if (*modified > newest)
            newest = *modified;
    });
    if (!read)
        complete = false;
    return newest;
}

bool Period::TestWatermark(AutomationDate pdtmWatermark)
{
    return s_trap.value("TestWatermark", false, [&] {
        const std::shared_ptr<outlook::Folder> root = Folder(true);
        if (!root)
            throw AutomationError::objectNotSet();
        return watermarkTest(root, pdtmWatermark);
    });
}

bool Period::watermarkTest(const std::shared_ptr<outlook::Folder>& folder, AutomationDate moment)
{
    return s_trap.value("WatermarkTest", false, [&] {
        if (folder->items()->restrict(WatermarkFilter::text(moment))->count() > 0)
            return true;
        const std::shared_ptr<outlook::Folders> subFolders = folder->folders();
        const int count = subFolders->count();
        for (int i = 1; i <= count; ++i) {
            if (watermarkTest(subFolders->item(i), moment))
                return true;
        }
        return false;
    });
}

bool Period::IntegrityCheck()
{
    return s_trap.value("IntegrityCheck", false, [&] { return Watermark() != AutomationDate {}; });
}

qint64 Period::itemsCount()
{
    // The sum so far is the answer when an agent store fails.
    qint64 total = 0;
    s_trap.run("ItemsCount", [&] {
        for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>())
            total += itemsCountOf(store);
    });
    return total;
}

qint64 Period::itemsCountOf(const std::shared_ptr<AutomationObject>& store)
{
    // An agent store of the engine counts wide, past the 32-bit range of its ItemsCount.
    if (const auto agentStore = std::dynamic_pointer_cast<PeriodAgentStore>(store))
        return agentStore->itemsCount();
    return SettingVariant::toLong(store->handle().call(QStringLiteral("ItemsCount")));
}

AutomationDate Period::combinedStoreDate(const char* member, bool latest)
{
    AutomationDate result {};
    s_trap.run(member, [&] {
        for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>()) {
            const AutomationDate value = SettingVariant::toDate(store->handle().get(QString::fromLatin1(member)));
            if (value == AutomationDate {})
                continue;
            if (result == AutomationDate {} || (latest ? value > result : value < result))
                result = value;
        }
    });
    return result;
}

AutomationDate Period::mostRecentStore()
{
    return combinedStoreDate("MostRecentStore", true);
}

AutomationDate Period::earliestStore()
{
    return combinedStoreDate("EarliestStore", false);
}

bool Period::ResetWatermark()
{
    s_trap.run("ResetWatermark", [&] {
        for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>())
            store->handle().call(QStringLiteral("ResetWatermark"));
    });
    return false;
}

bool Period::ResetSearchItems()
{
    s_trap.run("ResetSearchItems", [&] {
        for (const std::shared_ptr<AutomationObject>& store : m_agentStores->objectsAs<AutomationObject>())
            store->handle().call(QStringLiteral("ResetSearchItems"));
    });
    return false;
}

// ---- Backup status ----

AutomationDate Period::backupLocated()
{
    return s_trap.value("BackupLocated", AutomationDate {}, [&] {
        // No backup folder or no copy: the zero date, and nothing logged.
        const QFileInfo copy(fullBackupFileName());
        if (!copy.isFile())
            return AutomationDate {};
        return AutomationDateTime::fromDateTime(copy.lastModified()).value_or(AutomationDate {});
    });
}

qint32 Period::backupStatus()
{
    using Status = osBackupStatus;
    return s_trap.value("BackupStatus", qint32(Status::osNotPossible), [&] {
        const std::shared_ptr<PeriodOwner> history = requireOwner();
        if (history->backupLocationAvailable() != -1)
            return qint32(Status::osNotPossible);
        Status status = Status::osNotPossible;
        const qint32 policy = history->backupPolicy();
        if (policy == qint32(osBackupPolicy::BPAlways)) {
            status = Status::osNeedsBackup;
        } else if (policy == qint32(osBackupPolicy::BPCheckStore) || policy == qint32(osBackupPolicy::BPCheckHistory)) {
            bool complete = true;
            const AutomationDate watermark = readWatermark(complete);
            const AutomationDate backedUp
                = policy == qint32(osBackupPolicy::BPCheckStore) ? backupLocated() : backupRecorded();
            // A store with a folder that could not be read may hold newer items than its
            // watermark shows: it is never reported as backed up.
            status = watermark > backedUp || !complete ? Status::osNeedsBackup : Status::osBackedUp;
        }
        if (status == Status::osNeedsBackup && !IntegrityCheck())
            status = Status::osNotPossible;
        return qint32(status);
    });
}

// ---- Agent stores and item forwarding ----

void Period::loadAgentStores(const ConfigEntryRef& list)
{
    // Loaded once: a key set again (a renumbered period) keeps the agent stores held.
    if (!list || list.ContentType() == QLatin1String("Empty") || m_agentStores->Count() > 0)
        return;
    const std::shared_ptr<AgentStoreOwner> self = std::dynamic_pointer_cast<AgentStoreOwner>(shared_from_this());
    for (const ConfigEntryRef& child : list.ConfigEntries()) {
        s_trap.run("MyRoot", [&] {
            const QString reference = child.SubReference();
            const qint16 number = ModelKey::indexOfReference(reference);
            const QString key = QString::number(number);
            if (number <= 0 || m_agentStores->contains(key)) {
                s_trap.log("MyRoot", QStringLiteral("Agent store entry passed over: ") + reference);
                return;
            }
            const std::shared_ptr<PeriodAgentStore> store = m_makeAgentStore();
            store->setParent(self);
            store->setMyRoot(reference);
            m_agentStores->add(store->automationHandle(), key);
        });
    }
}

std::shared_ptr<AutomationObject> Period::heldAgentStoreNamed(const QString& agentName)
{
    if (m_deleted)
        throw AutomationError::objectNotSet();
    for (const std::shared_ptr<AutomationObject>& object : m_agentStores->objectsAs<AutomationObject>()) {
        const auto store = std::dynamic_pointer_cast<PeriodAgentStore>(object);
        const QString folderName
            = store ? store->folderName() : object->handle().get(QStringLiteral("FolderName")).toString();
        if (folderName == agentName)
            return object;
    }
    return nullptr;
}

std::shared_ptr<PeriodAgentStore> Period::agentStoreNamed(const QString& agentName)
{
    // The whole collection is no agent store.
    if (agentName.isEmpty())
        throw AutomationError::typeMismatch();
    return std::dynamic_pointer_cast<PeriodAgentStore>(heldAgentStoreNamed(agentName));
}

std::shared_ptr<PeriodAgentStore> Period::CreateNewAgentStore(const QString& pstrAgentName)
{
    return s_trap.value("CreateNewAgentStore", std::shared_ptr<PeriodAgentStore>(),
        [&]() -> std::shared_ptr<PeriodAgentStore> {
            const std::shared_ptr<AgentStoreOwner> self
                = std::dynamic_pointer_cast<AgentStoreOwner>(shared_from_this());
            const QString list = myRoot() + QStringLiteral(".AgentStores.");
            // An entry that no held agent store owns (a period loaded in part, or edited by hand)
            // is never taken over.
            qint32 number = qint32(m_agentStores->Count()) + 1;
            while (m_agentStores->contains(QString::number(number))
                || ConfigClient::root().Entry(list + QString::number(number)))
                ++number;
            if (number > std::numeric_limits<qint16>::max())
                throw AutomationError::overflow();
            const std::shared_ptr<PeriodAgentStore> store = m_makeAgentStore();
            store->setParent(self);
            store->setMyRoot(list + QString::number(number));
            store->setFolderName(pstrAgentName);
            m_agentStores->add(store->automationHandle(), QString::number(store->index()));
            EngineUtils::saveArchiveRecord();
            return store;
        });
}

namespace {
    QString routineOf(const char* operation, ItemFamily family)
    {
        return QLatin1String(operation) + itemFamilyName(family);
    }

    // The typed operations take the item through its own kind: another kind is a type mismatch.
    void requireKind(ItemFamily family, const std::shared_ptr<outlook::Item>& item)
    {
        requireItemOfType(item, itemFamilyTypeName(family));
    }

    bool typedFind(ItemFamily family)
    {
        return family == ItemFamily::Appointment || family == ItemFamily::Task || family == ItemFamily::Contact
            || family == ItemFamily::DistList;
    }

    bool typedAdd(ItemFamily family)
    {
        return family == ItemFamily::Contact || family == ItemFamily::DistList;
    }
} // namespace

FoundItems Period::findItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
    const std::optional<FileSpan>& span)
{
    return s_trap.value(routineOf("Find", family), FoundItems(), [&]() -> FoundItems {
        const std::shared_ptr<PeriodAgentStore> store = agentStoreNamed(agentName);
        if (!store)
            return QList<std::shared_ptr<outlook::Item>>();
        if (typedFind(family))
            requireKind(family, item);
        return store->findItem(family, item, span);
    });
}

bool Period::addOrImport(bool import, ItemFamily family, const QString& agentName,
    const std::shared_ptr<outlook::Item>& item, const QString& category, const std::optional<FileSpan>& span)
{
    const QString routine = routineOf(import ? "Import" : "Add", family);
    return s_trap.value(routine, false, [&] {
        std::shared_ptr<PeriodAgentStore> store = agentStoreNamed(agentName);
        if (!store)
            store = CreateNewAgentStore(agentName);
        if (!store) {
            s_trap.log(routine, QStringLiteral("Unable to create new Agent: ") + agentName);
            return false;
        }
        if (typedAdd(family))
            requireKind(family, item);
        return import ? store->importItem(family, item, category, span) : store->addItem(family, item, category, span);
    });
}

bool Period::addItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
    const QString& category, const std::optional<FileSpan>& span)
{
    return addOrImport(false, family, agentName, item, category, span);
}

bool Period::importItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
    const QString& category, const std::optional<FileSpan>& span)
{
    return addOrImport(true, family, agentName, item, category, span);
}

bool Period::deleteItem(ItemFamily family, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
    const std::optional<FileSpan>& span)
{
    return s_trap.value(routineOf("Delete", family), false, [&] {
        if (family != ItemFamily::Generic && family != ItemFamily::Mail)
            throw AutomationError::invalidCall();
        const std::shared_ptr<PeriodAgentStore> store = agentStoreNamed(agentName);
        return store ? store->deleteItem(family, item, span) : false;
    });
}

FoundItems Period::extendedRecurences(ItemFamily family)
{
    const QString routine = family == ItemFamily::Task ? QStringLiteral("GetExtendedTaskRecurences")
                                                       : QStringLiteral("GetExtendedAppointmentRecurences");
    return s_trap.value(routine, FoundItems(), [&]() -> FoundItems {
        if (family != ItemFamily::Appointment && family != ItemFamily::Task)
            throw AutomationError::invalidCall();
        if (m_deleted)
            throw AutomationError::objectNotSet();
        QList<std::shared_ptr<outlook::Item>> gathered;
        for (const std::shared_ptr<AutomationObject>& object : m_agentStores->objectsAs<AutomationObject>()) {
            const auto store = std::dynamic_pointer_cast<PeriodAgentStore>(object);
            if (!store)
                throw AutomationError::typeMismatch();
            for (const std::shared_ptr<outlook::Item>& recurring : store->extendedRecurences(family)) {
                requireKind(family, recurring);
                gathered.append(recurring);
            }
        }
        return gathered;
    });
}

// The automation members unwrap the item under their own names, so that a value that holds no item
// is logged there.
#define QV_PERIOD_FIND(Member, family)                                                                                \
    ObjectHandle Period::Member(const QString& pstrAgentName, QVariant& pobjItem)                                     \
    {                                                                                                                  \
        return s_trap.value(#Member, ObjectHandle(), [&] {                                                             \
            return foundItemsCollection(                                                                               \
                findItem(family, pstrAgentName, OutlookItemVariant::unwrap(pobjItem), std::nullopt));                  \
        });                                                                                                            \
    }
#define QV_PERIOD_ADD(Member, family, import)                                                                          \
    bool Period::Member(const QString& pstrAgentName, QVariant& pobjItem, const QString& pstrCategory)                \
    {                                                                                                                  \
        return s_trap.value(#Member, false, [&] {                                                                      \
            return addOrImport(                                                                                        \
                import, family, pstrAgentName, OutlookItemVariant::unwrap(pobjItem), pstrCategory, std::nullopt);     \
        });                                                                                                            \
    }

QV_PERIOD_FIND(FindGenericItem, ItemFamily::Generic)
QV_PERIOD_ADD(AddGenericItem, ItemFamily::Generic, false)
QV_PERIOD_ADD(ImportGenericItem, ItemFamily::Generic, true)
QV_PERIOD_FIND(FindMailItem, ItemFamily::Mail)
QV_PERIOD_ADD(AddMailItem, ItemFamily::Mail, false)
QV_PERIOD_ADD(ImportMailItem, ItemFamily::Mail, true)
QV_PERIOD_FIND(FindGenMessageItem, ItemFamily::GenMessage)
QV_PERIOD_FIND(FindAppointmentItem, ItemFamily::Appointment)
QV_PERIOD_ADD(AddAppointmentItem, ItemFamily::Appointment, false)
QV_PERIOD_ADD(ImportAppointmentItem, ItemFamily::Appointment, true)
QV_PERIOD_FIND(FindTaskItem, ItemFamily::Task)
QV_PERIOD_ADD(AddTaskItem, ItemFamily::Task, false)
QV_PERIOD_ADD(ImportTaskItem, ItemFamily::Task, true)
QV_PERIOD_FIND(FindContactItem, ItemFamily::Contact)
QV_PERIOD_ADD(AddContactItem, ItemFamily::Contact, false)
QV_PERIOD_ADD(ImportContactItem, ItemFamily::Contact, true)
QV_PERIOD_FIND(FindDistListItem, ItemFamily::DistList)
QV_PERIOD_ADD(AddDistListItem, ItemFamily::DistList, false)
QV_PERIOD_ADD(ImportDistListItem, ItemFamily::DistList, true)
QV_PERIOD_FIND(FindNoteItem, ItemFamily::Note)
QV_PERIOD_ADD(AddNoteItem, ItemFamily::Note, false)
QV_PERIOD_ADD(ImportNoteItem, ItemFamily::Note, true)

#undef QV_PERIOD_FIND
#undef QV_PERIOD_ADD

bool Period::DeleteGenericItem(const QString& pstrAgentName, QVariant& pobjItem)
{
    return s_trap.value("DeleteGenericItem", false,
        [&] { return deleteItem(ItemFamily::Generic, pstrAgentName, OutlookItemVariant::unwrap(pobjItem), std::nullopt); });
}

bool Period::DeleteMailItem(const QString& pstrAgentName, QVariant& pobjItem)
{
    return s_trap.value("DeleteMailItem", false,
        [&] { return deleteItem(ItemFamily::Mail, pstrAgentName, OutlookItemVariant::unwrap(pobjItem), std::nullopt); });
}

ObjectHandle Period::GetExtendedAppointmentRecurences()
{
    return foundItemsCollection(extendedRecurences(ItemFamily::Appointment));
}

ObjectHandle Period::GetExtendedTaskRecurences()
{
    return foundItemsCollection(extendedRecurences(ItemFamily::Task));
}

} // namespace qv
