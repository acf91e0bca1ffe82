#include "engine/periods/PeriodStoreFile.h"

#include "archiveutils/FolderNameTemplate.h"
#include "engine/core/EngineRoot.h"
#include "engine/core/FileSteps.h"
#include "engine/core/LoggedBusy.h"
#include "engine/core/RunMemo.h"
#include "engine/core/WatermarkFilter.h"
#include "engine/periods/PeriodFileName.h"
#include "engine/periods/PeriodOwner.h"
#include "engine/periods/PeriodSettings.h"
#include "engine/periods/PeriodStructure.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/FileIdentity.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreFileHandle.h"
#include "platform/outlook/WriteBatch.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Period"));
} // namespace

PeriodStoreFile::PeriodStoreFile(PeriodSettings& settings, const std::weak_ptr<PeriodOwner>& owner)
    : m_settings(settings)
    , m_owner(owner)
{
}

bool PeriodStoreFile::isEmptyFile(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && file.size() == 0;
}

bool PeriodStoreFile::leftEmpty(const QString& path)
{
    // A kill in the first commit of a store's making leaves the pages it had written, with the
    // commit's journal beside them: rolled back, the file holds nothing, as before that commit.
    outlook::Store::rollBackUnfinished(path);
    return isEmptyFile(path);
}

// ---- The file in the store path ----

QString PeriodStoreFile::fullFileName()
{
    return s_trap.value("FullFileName", QString(),
        [&]() -> QString { return requireOwner()->storePath() + QLatin1Char('/') + m_settings.fileName(); });
}

QString PeriodStoreFile::fullBackupFileName()
{
    return s_trap.value("FullBackupFileName", QString(),
        [&]() -> QString { return requireOwner()->backupPath() + QLatin1Char('/') + m_settings.fileName(); });
}

qint64 PeriodStoreFile::fileSize()
{
    return s_trap.value("FileSize", qint64(0), [&] {
        const QString path = fullFileName();
        if (!FileSteps::fileExists(path))
            throw FileSteps::fileNotFound(path);
        return QFileInfo(path).size();
    });
}

bool PeriodStoreFile::sourceReleased()
{
    return s_trap.value("SourceReleased", false, [&] {
        const QString path = fullFileName();
        if (!FileSteps::fileExists(path))
            throw FileSteps::fileNotFound(path);
        // Another program's hold: a session of its own, or SQLite's lock. The engine's own session
        // is none: it is idle while the engine is frozen for a backup, and a copy is taken under
        // SQLite's lock all the same.
        if (outlook::Store::isFileHeldElsewhere(path))
            return false;
        // Asked of the file system rather than by opening the file: closing a descriptor of it would
        // drop the locks SQLite holds on it in this process (a copy's snapshot, say).
        return QFileInfo(path).isWritable();
    });
}

bool PeriodStoreFile::checkForExistingPeriodFolder()
{
    return s_trap.value("CheckForExistingPeriodFolder", false, [&] {
        const QString folder = requireOwner()->storePath();
        if (!QFileInfo(folder).isDir())
            throw FileSteps::pathNotFound(folder);
        const QString wanted = PeriodFileName::spanKey(m_settings.makeFileName());
        if (wanted.isEmpty())
            return false;
        // Listed by name, so that the choice among several files of one span does not depend on
        // the order the folder happens to give.
        const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (const QString& file : files) {
            if (PeriodFileName::isStoreFile(file) && PeriodFileName::spanKey(file) == wanted) {
                m_settings.setFileName(file);
                return true;
            }
        }
        return false;
    });
}

bool PeriodStoreFile::syncFileAndFolderName()
{
    return s_trap.value("SyncFileAndFolderName", false, [&] {
        if (FileSteps::fileExists(fullFileName()))
            return true;
        if (checkForExistingPeriodFolder())
            return true;
        s_trap.log("SyncFileAndFolderName",
            QStringLiteral("Can't find expected or equivalant store: ") + m_settings.folderName()
                + QStringLiteral(" - ") + fullFileName());
        return false;
    });
}

// ---- The store in the mail client ----

std::shared_ptr<outlook::NameSpace> PeriodStoreFile::nameSpace()
{
    const std::shared_ptr<PeriodOwner> history = m_owner.lock();
    const std::shared_ptr<EngineRoot> root = history ? history->root() : nullptr;
    return root ? root->nameSpace() : nullptr;
}

std::shared_ptr<outlook::Folder> PeriodStoreFile::renameStore(
    outlook::NameSpace& session, const std::shared_ptr<outlook::Folder>& root, const QString& name, const QString& path)
{
    root->setName(name);
    session.removeStore(root);
    session.addStore(path);
    return session.storeFolder(path);
}

void PeriodStoreFile::locateRoot(outlook::NameSpace& session, bool create, std::shared_ptr<outlook::Folder>& result)
{
    const QString name = m_settings.folderName();
    // An empty store file is made again before the store is used, also while the session holds
    // it (its making was rolled back on a full disk after the store was attached).
    bool replaced = create && replaceEmptyStoreFile(session);
    // The period's own store is the one of its file; under another display name it counts as
    // not found, as a store that the session does not hold.
    std::shared_ptr<outlook::Folder> found = session.storeFolder(fullFileName());
    if (found && found->name() != name)
        found.reset();

    if (create && !found) {
        // A file that the session's look just met held by another program is busy: attaching it
        // would wait for the same lock again.
        if (const std::optional<outlook::Error> failure = session.attachFailure(fullFileName());
            failure && failure->isBusy())
            throw *failure;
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
            if (checkForExistingPeriodFolder())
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
        if (replaced && !PeriodStructure::item(result))
            updateStructure();
        return;
    }

    if (!found && restoreBackupCopy(session)) {
        const QString path = fullFileName();
        session.addStore(path);
        found = session.storeFolder(path);
    }
    result = found;
}

bool PeriodStoreFile::replaceEmptyStoreFile(outlook::NameSpace& session)
{
    // An empty file under the period's own name is what a store creation leaves when it stopped
    // before writing anything (a full disk, a kill): it holds nothing, and is replaced. A file
    // with any content is never touched here.
    const QString path = fullFileName();
    // A store made in the batch in hand is empty on disk until the batch commits.
    outlook::WriteBatch::usingFile(path);
    if (!leftEmpty(path))
        return false;
    // Held by the session, it had its making rolled back: it leaves the session first.
    if (const std::shared_ptr<outlook::Folder> held = session.storeFolder(path))
        session.removeStore(held);
    FileSteps::removeFile(path);
    s_trap.log("Folder", QStringLiteral("Empty store file replaced: ") + path);
    return true;
}

bool PeriodStoreFile::restoreBackupCopy(outlook::NameSpace& session)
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

std::shared_ptr<outlook::Folder> PeriodStoreFile::storeFolder(RunMemo* memo)
{
    if (memo) {
        // A file met busy earlier in the operation fails at once, its hold logged then.
        const QString path = fullFileName();
        if (memo->fileBusy(path))
            throw LoggedBusy(outlook::Error::busy(path));
        const std::shared_ptr<outlook::Folder> kept = s_trap.value(
            "Folder", std::shared_ptr<outlook::Folder>(), [&] { return memo->folder(m_settings.key()); });
        if (kept)
            return kept;
    }
    std::shared_ptr<outlook::Folder> root;
    try {
        root = folder(true);
    } catch (const outlook::Error& failure) {
        if (memo && failure.isBusy())
            memo->noteBusyFile(fullFileName());
        throw;
    }
    if (root && memo)
        s_trap.run("Folder", [&] { memo->keep(m_settings.key(), root); });
    return root;
}

std::shared_ptr<outlook::Folder> PeriodStoreFile::folder(bool create)
{
    std::shared_ptr<outlook::Folder> result;
    s_trap.run("Folder", [&] {
        const std::shared_ptr<outlook::NameSpace> session = nameSpace();
        if (!session) {
            s_trap.log("Folder", QStringLiteral("Unable to get NameSpace"));
            return;
        }
        try {
            locateRoot(*session, create, result);
        } catch (const outlook::Error& failure) {
            // The store file's hold is logged here, once: what could not be done for it fails
            // without a line of its own (see LoggedBusy).
            if (!failure.isBusy() || ErrorTrap::wasLogged(failure) || ErrorTrap::PassOn::passesOn(failure))
                throw;
            s_trap.logFailure("Folder", failure);
            throw LoggedBusy(failure);
        }
    });
    return result;
}

void PeriodStoreFile::detachStore()
{
    const std::shared_ptr<outlook::NameSpace> session = nameSpace();
    if (!session)
        return;
    // As Folder without create: a missing file is brought back from the backup path first.
    folder(false);
    if (const std::shared_ptr<outlook::Folder> root = session->storeFolder(fullFileName()))
        session->removeStore(root);
}

bool PeriodStoreFile::changeFolderFormat(
    const QString& format, const std::shared_ptr<outlook::Folder>& rootFolder, OnBusy onBusy)
{
    bool ok = false;
    std::optional<LoggedBusy> busy;
    bool changed = false;
    QString oldFormat;
    QString storeFile;
    QString oldName;
    std::shared_ptr<outlook::NameSpace> session;
    std::shared_ptr<outlook::Folder> renamed;
    bool removed = false;
    s_trap.run("ChangeFolderFormat", [&] {
        try {
            // A held store file fails the change as a whole, logged once where it was met.
            const LoggedBusy::PassesOn busyPassesOn;
            oldFormat = m_settings.storedFolderFormat();
            if (format == oldFormat) {
                ok = true;
                return;
            }
            m_settings.replaceFolderFormat(format);
            changed = true;
            const QString name
                = FolderNameTemplate::CreateFolderName(m_settings.firstEntry(), m_settings.lastEntry(), format);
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
                root = folder(true);
            if (!root)
                throw AutomationError::objectNotSet();
            storeFile = root->storeFilePath();
            oldName = root->name();
            root->setName(name);
            renamed = root;
            session->removeStore(root);
            removed = true;
            session->addStore(storeFile);
            const std::shared_ptr<outlook::Folder> back = session->storeFolder(storeFile);
            ok = back && back->name() == name;
        } catch (const LoggedBusy& failure) {
            busy.emplace(failure);
        } catch (const outlook::Error& failure) {
            if (!failure.isBusy() || ErrorTrap::wasLogged(failure))
                throw;
            s_trap.logFailure("ChangeFolderFormat", failure);
            busy.emplace(failure);
        }
    });
    if (ok) {
        updateStructure();
        return true;
    }
    if (changed) {
        // Rolled back whole: the template and the name of the folder that was renamed.
        s_trap.run("ChangeFolderFormat", [&] {
            m_settings.replaceFolderFormat(oldFormat);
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
        });
    }
    if (busy && onBusy == OnBusy::Throw)
        throw *busy;
    return false;
}

// ---- The structure record ----

bool PeriodStoreFile::updateStructure()
{
    bool result = false;
    s_trap.run("UpdateStructure", [&] {
        const QString subject = PeriodStructure::subject();
        const std::shared_ptr<outlook::Folder> root = folder(true);
        if (!root)
            throw AutomationError::objectNotSet();
        const AutomationDate referenceDate = requireOwner()->periodReferenceDate();
        result = PeriodStructure::write(
            root, subject, m_settings.firstEntry(), m_settings.lastEntry(), referenceDate, m_settings.folderFormat());
    });
    return result;
}

// ---- Watermark and backup status ----

AutomationDate PeriodStoreFile::watermark()
{
    bool complete = true;
    return s_trap.value("Watermark", AutomationDate {}, [&] { return readWatermark(complete); });
}

AutomationDate PeriodStoreFile::readWatermark(bool& complete)
{
    // Asking for the watermark of a detached period attaches its store.
    const std::shared_ptr<outlook::Folder> root = folder(true);
    if (!root) {
        complete = false;
        throw AutomationError::objectNotSet();
    }
    return watermarkRead(root, AutomationDate {}, complete);
}

AutomationDate PeriodStoreFile::watermarkRead(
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

bool PeriodStoreFile::testWatermark(AutomationDate moment)
{
    return s_trap.value("TestWatermark", false, [&] {
        const std::shared_ptr<outlook::Folder> root = folder(true);
        if (!root)
            throw AutomationError::objectNotSet();
        return watermarkTest(root, moment);
    });
}

bool PeriodStoreFile::watermarkTest(const std::shared_ptr<outlook::Folder>& folder, AutomationDate moment)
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

bool PeriodStoreFile::integrityCheck()
{
    return s_trap.value("IntegrityCheck", false, [&] { return watermark() != AutomationDate {}; });
}

AutomationDate PeriodStoreFile::backupLocated()
{
    return s_trap.value("BackupLocated", AutomationDate {}, [&] {
        // No backup folder or no copy: the zero date, and nothing logged.
        const QFileInfo copy(fullBackupFileName());
        if (!copy.isFile())
            return AutomationDate {};
        return AutomationDateTime::fromDateTime(copy.lastModified()).value_or(AutomationDate {});
    });
}

qint32 PeriodStoreFile::backupStatus()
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
            const bool checkStore = policy == qint32(osBackupPolicy::BPCheckStore);
            const AutomationDate backedUp = checkStore ? backupLocated() : m_settings.backupRecorded();
            // Item times alone miss a commit made after the copy of items stamped before it: the
            // store's change counter tells any commit the copy does not hold.
            const PeriodSettings::BackupRecord record = m_settings.backupRecord();
            const std::optional<quint32> copied
                = checkStore ? outlook::StoreFileHandle::changeCounterOf(fullBackupFileName()) : record.changeCounter;
            const std::optional<quint32> now = outlook::StoreFileHandle::changeCounterOf(fullFileName());
            const bool committedSince = copied && now && *copied != *now;
            // A store with a folder that could not be read may hold newer items than its
            // watermark shows: it is never reported as backed up. Nor is another file than the one
            // the backup copied, put in the store's place since, whatever its counter and items.
            status = watermark > backedUp || !complete || committedSince || !recordNamesStoreFile(record, checkStore)
                ? Status::osNeedsBackup
                : Status::osBackedUp;
        }
        if (status == Status::osNeedsBackup && !integrityCheck())
            status = Status::osNotPossible;
        return qint32(status);
    });
}

bool PeriodStoreFile::recordNamesStoreFile(const PeriodSettings::BackupRecord& record, bool checkStore)
{
    using outlook::FileIdentity;
    const std::optional<FileIdentity> recordedStore = FileIdentity::fromText(record.storeFile);
    if (checkStore) {
        // The copy in the backup path is the judge; the record tells which file it was made of only
        // while that copy is the one the record names (none made elsewhere, or by hand, since).
        const std::optional<FileIdentity> recordedCopy = FileIdentity::fromText(record.copyFile);
        if (!recordedStore || !recordedCopy || FileIdentity::of(fullBackupFileName()) != recordedCopy)
            return true;
    } else if (!recordedStore) {
        // A record of an earlier version names no file: only one with no counter either, that
        // recorded no copy, is judged by the times alone.
        return !record.changeCounter;
    }
    return FileIdentity::of(fullFileName()) == recordedStore;
}

void PeriodStoreFile::noteBackupCopy()
{
    s_trap.run("BackupRecorded", [&] {
        const auto identityText = [](const QString& path) {
            const std::optional<outlook::FileIdentity> identity = outlook::FileIdentity::of(path);
            return identity ? identity->text() : QString();
        };
        m_settings.setBackupRecord({ outlook::StoreFileHandle::changeCounterOf(fullBackupFileName()),
            identityText(fullFileName()), identityText(fullBackupFileName()) });
    });
}

} // namespace qv
