/*
 * Makes a checkpoint backup of the configuration file, thins out the older backups, and reports
 * what stands in the way of a backup. A checkpoint saves the configuration first, copies the saved
 * file into the folder of the held history, then passes the new file's name to the clean-up so
 * that it is spared. The clean-up and the status query run as separately trapped steps, so one
 * failed step does not keep the later ones from running. The status query also uses the add-in's
 * heartbeat stamp in the configuration to tell whether it is running.
 */
#include "engine/core/EngineBackupTasks.h"

#include "interfaces/SettingVariant.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/automation/AutomationError.h"
#include "engine/core/BackupConfigFile.h"
#include "engine/core/BackupTaskHost.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/ErrorLogClient.h"
#include "engine/core/FileSteps.h"
#include "platform/runtime/VariantConversion.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Stowlet"));
    const ErrorTrap s_commonTrap(QStringLiteral("Stowlet"), QStringLiteral("CommonLibrary"));
} // namespace

EngineBackupTasks::EngineBackupTasks(BackupTaskHost& host)
    : m_host(host)
{
}

bool EngineBackupTasks::backupTasks()
{
    return s_trap.value("BackupTasks", false, [&] {
        // The backup is copied from the file on disk, so the configuration has to be written there
        // first. If that fails, the older backups are left alone as well.
        if (!ConfigClient::requiredRoot().SaveToFileForWork()) {
            s_trap.log("BackupTasks", QStringLiteral("Unable to save the configuration: no backup of it was made"));
            return false;
        }
        const ObjectHandle connector = ConfigClient::connector();
        if (connector.isNull())
            throw AutomationError::objectNotSet();
        const QString configFile = connector.get(QStringLiteral("FullFileName")).toString();
        // A checkpoint that made no backup answers false: its caller must not take the
        // configuration for saved aside.
        QString madeNow;
        // No file name, like a failed Backup below, counts as an error but still lets the clean-up
        // run; a missing file or history throws and skips it.
        if (configFile.isEmpty()) {
            m_host.progressCounterIncrement(QStringLiteral("Errors"));
        } else {
            if (!FileSteps::fileExists(configFile))
                throw FileSteps::fileNotFound(configFile);
            const std::optional<QString> folder = m_host.heldBackupPath();
            if (!folder)
                throw AutomationError::objectNotSet();
            const auto backup = std::make_shared<BackupConfigFile>();
            if (backup->Backup(configFile, *folder)) {
                madeNow = backup->FileName();
                m_host.progressCounterIncrement(QStringLiteral("CheckPointedConfigFiles"));
            } else {
                m_host.progressCounterIncrement(QStringLiteral("Errors"));
            }
        }
        // After a failed backup the name is empty, and the clean-up then has no file to spare.
        manageConfigFiles(madeNow);
        return !madeNow.isEmpty();
    });
}

void EngineBackupTasks::manageConfigFiles(const QString& keepFileName)
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("ManageConfigFiles"));
    QString folder;
    // If this step fails the folder stays empty, the listing step fails in turn, and with no
    // backups listed nothing is deleted.
    trap.step([&] {
        const std::optional<QString> held = m_host.heldBackupPath();
        if (!held)
            throw AutomationError::objectNotSet();
        folder = *held;
    });

    struct Listed
    {
        std::shared_ptr<BackupConfigFile> file;
        // Read once per file, so that the search for the insert position compares stored dates.
        AutomationDate date;
    };
    // Oldest first; a file goes in front of the first one of an equal or later date.
    QList<Listed> backups;
    trap.step([&] {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            throw FileSteps::pathNotFound(folder);
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& info : files) {
            auto backup = std::make_shared<BackupConfigFile>();
            // Files that SetFile does not accept are neither counted against the limit nor
            // deleted.
            if (!backup->SetFile(info.filePath()))
                continue;
            const AutomationDate date = backup->FileDate();
            // With dates 1 and 3 listed, a file of date 2 goes in front of 3. Files come in name
            // order, so of two with equal dates the later name ends up in front and is deleted
            // first.
            const auto at = std::find_if(
                backups.begin(), backups.end(), [&](const Listed& listed) { return listed.date >= date; });
            backups.insert(at, Listed { std::move(backup), date });
        }
    });

    qint16 limit = 0;
    // Without a known limit nothing is deleted.
    if (!trap.step([&] { limit = m_host.maxBackupConfigFiles(); }))
        return;
    // A limit below 1 keeps one: the checkpoint never leaves the folder without a backup.
    qsizetype excess = backups.size() - std::max<qsizetype>(limit, 1);
    // Five backups with a limit of 3 give an excess of 2, so the two oldest go. With fewer backups
    // than the limit the excess is negative and the loop does not run.
    for (qsizetype i = 0; i < backups.size() && excess > 0; ++i) {
        // Skipping the new backup leaves the excess as it is, so if its date places it among the
        // oldest, the next file goes instead.
        if (!keepFileName.isEmpty() && backups.at(i).file->FileName() == keepFileName)
            continue;
        // A backup that cannot be deleted stays on the disk and counts as deleted all the same.
        backups.at(i).file->Delete();
        --excess;
    }
}

qint32 EngineBackupTasks::queryBackupPossible()
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("QueryBackupPossible"));
    qint32 result = 0;
    QString folder;
    // Unlike the checkpoint, which needs a history already held, this loads one if necessary.
    trap.step([&] { folder = m_host.backupPath(); });
    trap.step([&] {
        if (folder.isEmpty())
            throw FileSteps::pathNotFound(folder);
        // Only the last component is made: a backup folder on a missing drive stays missing.
        if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
            throw FileSteps::pathNotFound(folder);
    });
    // Tested outside the steps, so an unreadable path, an empty one and a folder that could not be
    // made all set the same flag, while a folder just created does not.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        result |= SLBackupStatus::BSNoBackupFolder;
    trap.step([&] {
        if (addinRunning())
            result |= SLBackupStatus::BSOutlookRunning;
    });
    // A failure here leaves only this flag unset; those found before are still returned.
    trap.step([&] {
        if (m_host.isProcessing())
            result |= SLBackupStatus::BSFilingData;
    });
    return result;
}

bool EngineBackupTasks::addinRunning()
{
    return addinRunning(AutomationDateTime::now());
}

bool EngineBackupTasks::addinRunning(AutomationDate now)
{
    return s_commonTrap.value("AddinRunning", true, [&] {
        const ConfigEntryRef root = ConfigClient::requiredRoot();
        const QVariant stamp = root.GetContent(addinStampKey);
        // A missing or zero stamp means that no add-in is running, whatever the interval.
        if (VariantConversion::kindOf(stamp) == VariantKind::Empty || SettingVariant::toDouble(stamp) == 0.0)
            return false;
        // Read again: a heartbeat written in between is the one whose age counts.
        const AutomationDate stampDate = SettingVariant::toDate(root.GetContent(addinStampKey));
        // The age is taken in whole seconds and scaled by 1000 to compare with the interval. With
        // an interval of 30000 the bound is 60000: a stamp 60 seconds old still counts as running,
        // one 61 seconds old does not.
        const qint64 ageMsecs = AutomationDateTime::diff(DateUnit::Second, stampDate, now) * 1000;
        const double twoIntervals = SettingVariant::toDouble(root.GetContent(addinIntervalKey)) * 2;
        // The bound holds in both directions, so a stamp slightly ahead of the given time still
        // counts, but one far ahead does not.
        return !(double(ageMsecs) > twoIntervals || double(-ageMsecs) > twoIntervals);
    });
}

} // namespace qv
