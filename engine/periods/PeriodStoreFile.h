#pragma once

#include "platform/automation/AutomationError.h"
#include "engine/periods/PeriodSettings.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv::outlook {
class Folder;
class NameSpace;
} // namespace qv::outlook

namespace qv {

class PeriodOwner;
class RunMemo;

// The life of a period's store file: its name and place in the store path, its store in the mail
// client's session under the display name FolderName (found, attached, made, made again in place
// of an empty file, brought back from the backup path, renamed, detached), its structure record,
// and the watermark and backup state read from it. Reaches the history through the owner it is
// handed; every member traps its own failures as the period's.
class PeriodStoreFile
{
public:
    // owner: the period's link to its history, read at each use.
    PeriodStoreFile(PeriodSettings& settings, const std::weak_ptr<PeriodOwner>& owner);

    QString fullFileName();
    QString fullBackupFileName();
    // Bytes of the store file; 0 (logged) when it cannot be read.
    qint64 fileSize();
    // True when no other program holds the store file (a session of its own, or an SQLite lock
    // that stays) and it may be written.
    bool sourceReleased();
    // True when the store file exists, or a file of the same span in the store path was adopted.
    bool syncFileAndFolderName();
    // Adopts the first file of the store path whose name carries the period's span. Files whose
    // names are not period file names are passed over.
    bool checkForExistingPeriodFolder();

    // The session's namespace through the history's root; nullptr when there is none.
    std::shared_ptr<outlook::NameSpace> nameSpace();
    // The root folder of the store, in the session under FolderName. Either way, a missing file
    // is brought back from the backup path while no store of the period is attached. With
    // create, a store that is not there is then attached (made new only when there is no file)
    // and named. nullptr when there is none.
    std::shared_ptr<outlook::Folder> folder(bool create);
    // Folder's steps on a session: result is what it has found or made so far.
    void locateRoot(outlook::NameSpace& session, bool create, std::shared_ptr<outlook::Folder>& result);
    // The store, made when missing. An operation's memo gives the store it found before, and
    // keeps the one found now.
    std::shared_ptr<outlook::Folder> storeFolder(RunMemo* memo);
    // Removes the period's own store from the session, when it is attached.
    void detachStore();
    // A new folder-name template and the root folder (the one given, else the period's own)
    // renamed after it; when the new name does not hold, the old template and the folder's old
    // name are put back. A store file that another program holds is logged once and, after the
    // rollback, refuses the change (false) or is thrown (LoggedBusy) as onBusy says.
    enum class OnBusy { Refuse, Throw };
    bool changeFolderFormat(
        const QString& format, const std::shared_ptr<outlook::Folder>& rootFolder, OnBusy onBusy = OnBusy::Refuse);

    // Writes the structure record (PeriodStructure) in the store, attached or made first.
    bool updateStructure();
    // Whether the file is there and holds no byte: what a store's making leaves when it stopped.
    static bool isEmptyFile(const QString& path);
    // Whether the file is empty once a transaction left unfinished in it is rolled back: a store
    // whose making stopped, also in its first commit.
    static bool leftEmpty(const QString& path);

    // The newest last-modification time of any item in the store's folder tree (the store is
    // attached first); the zero date when none is found. A folder that cannot be read is logged
    // and passed over, and the newest time found elsewhere stands.
    AutomationDate watermark();
    // Whether any item of the store was modified after the moment (to the minute).
    bool testWatermark(AutomationDate moment);
    // Whether the store yields a watermark at all.
    bool integrityCheck();
    // The last-modified time of the store file's backup copy; the zero date when there is none.
    AutomationDate backupLocated();
    // osBackupStatus under the archive's backup policy. A store needs a backup when an item in it
    // is newer than the backup, or when it holds a commit that the backup copy does not: one made
    // after the copy, though its items were stamped before (in a transaction that was open then);
    // or when the file at its path is not the one the recorded backup copied (another file renamed
    // over it, however like the first its counter, size and items).
    qint32 backupStatus();
    // Records what the backup just recorded copied: the change counter of the backup copy in the
    // backup path (none when the copy cannot be read), and which files the store file and that copy
    // are (their identities).
    void noteBackupCopy();

private:
    std::shared_ptr<PeriodOwner> requireOwner() const { return requireLinked(m_owner); }
    // Whether the store file now at its path is the one the recorded backup copied, as far as the
    // record tells: under BPCheckStore only while the copy in the backup path is the one recorded.
    // A record of an earlier version, with a counter but no file named, counts as another file.
    bool recordNamesStoreFile(const PeriodSettings::BackupRecord& record, bool checkStore);
    bool replaceEmptyStoreFile(outlook::NameSpace& session);
    // Copies the backup copy into the store path when the period's file is missing there, the
    // backup copy exists and no store of the file is attached; whether it did.
    bool restoreBackupCopy(outlook::NameSpace& session);
    // Names the root folder, removes its store and attaches the file again; the root folder as
    // it came back (nullptr when it did not).
    std::shared_ptr<outlook::Folder> renameStore(outlook::NameSpace& session,
        const std::shared_ptr<outlook::Folder>& root, const QString& name, const QString& path);
    // The watermark walk: the newest time over the folder, its sub-folders and the start time.
    // complete turns false when a folder could not be read.
    AutomationDate readWatermark(bool& complete);
    AutomationDate watermarkRead(const std::shared_ptr<outlook::Folder>& folder, AutomationDate start, bool& complete);
    bool watermarkTest(const std::shared_ptr<outlook::Folder>& folder, AutomationDate moment);

    PeriodSettings& m_settings;
    const std::weak_ptr<PeriodOwner>& m_owner;
};

} // namespace qv
