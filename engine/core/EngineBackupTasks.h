#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>

namespace qv {

class BackupTaskHost;

// The root object's backup services, worked on what the root hands over (BackupTaskHost) and on
// the process's configuration tree and connector (ConfigClient):
//   backupTasks()          Stowlet.BackupTasks, the configuration checkpoint after a backup run;
//   manageConfigFiles()    Stowlet's private ManageConfigFiles, the pruning of dated backups;
//   queryBackupPossible()  Stowlet.QueryBackupPossible, SLBackupStatus bits;
//   addinRunning()         CommonLibrary.AddinRunning, the Outlook add-in's heartbeat test.
// Failures are logged under component "Stowlet" (module "Stowlet", or "CommonLibrary" for the
// heartbeat) and never raised.
class EngineBackupTasks
{
public:
    static inline const QString addinStampKey = QStringLiteral("Share.StowletAddin.Stamp");
    static inline const QString addinIntervalKey = QStringLiteral("Share.StowletAddin.Interval");

    explicit EngineBackupTasks(BackupTaskHost& host);

    // Saves the configuration, copies its file into the held history's backup folder as a dated
    // backup (counting "CheckPointedConfigFiles" or "Errors") and prunes. True when it ran to its
    // end, also when the copy failed; false, without a copy or a pruning, when the configuration
    // could not be saved (a stale file is never backed up as this moment's), its file is missing
    // or no history is held.
    bool backupTasks();
    // Deletes the oldest configuration backups of the held history's backup folder beyond
    // MaxBackupConfigFiles (at least one is kept, and never the one named keepFileName: the backup
    // just made). Only names of the dated form count; of equal dates the one listed later goes
    // first. Goes on after a failed step.
    void manageConfigFiles(const QString& keepFileName = QString());
    // 0 when a backup can be made now, else the reasons: BSOutlookRunning, BSNoBackupFolder (the
    // folder is missing and its last component cannot be made), BSFilingData. Goes on after a
    // failed step.
    qint32 queryBackupPossible();

    // Outlook is in use while the add-in's heartbeat stamp is within twice its interval of now,
    // before or after (a stamp further ahead comes from a clock change and does not count). No
    // stamp, or a stamp of 0: not in use. A stamp or interval that is no date or number: in use.
    static bool addinRunning();
    static bool addinRunning(AutomationDate now);

private:
    BackupTaskHost& m_host;
};

} // namespace qv
