/*
 * Works out from the backup settings how long the interval is, when the next backup falls and
 * whether one is due now. Recording a backup stores its moment and derives the next one from it;
 * the due check later compares that stored next moment with the clock. The two meet only in the
 * settings object.
 */
#include "engine/history/BackupSchedule.h"

#include "engine/core/EngineRoot.h"
#include "engine/history/BackupInterval.h"
#include "engine/history/HistorySettings.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QFileInfo>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("History"));
} // namespace

BackupSchedule::BackupSchedule(HistorySettings& config)
    : m_config(config)
{
}

qint32 BackupSchedule::seconds()
{
    return s_trap.value("BackupSeconds", qint32(0), [&] {
        const QString units = m_config.backupEveryUnits();
        return BackupInterval::seconds(units, m_config.backupEveryCount());
    });
}

void BackupSchedule::record(AutomationDate moment)
{
    s_trap.run("BackupRecorded", [&] {
        m_config.writeBackupRecorded(moment);
        // The recorded moment is already stored here, so when no date comes back it stays, and the
        // earlier next backup is left as it was. Unknown units make the interval 0: the next
        // backup is then the recorded moment itself.
        const std::optional<AutomationDate> next = AutomationDateTime::add(DateUnit::Second, seconds(), moment);
        if (!next)
            throw AutomationError::overflow();
        m_config.setNextBackup(*next);
    });
}

qint32 BackupSchedule::locationAvailable()
{
    return s_trap.value("BackupLocationAvailable", qint32(0), [&] {
        const QString path = m_config.backupPath();
        return !path.isEmpty() && QFileInfo(path).isDir() ? -1 : 0;
    });
}

bool BackupSchedule::due(const std::shared_ptr<EngineRoot>& root)
{
    return s_trap.value("BackupDue", false, [&] {
        if (!root)
            throw AutomationError::objectNotSet();
        if (!root->backupEnabled())
            return false;
        if (m_config.backupPath().trimmed().isEmpty())
            return false;
        const AutomationDate now = AutomationDateTime::now();
        const AutomationDate next = m_config.nextBackup();
        if (next <= now)
            return true;
        // A next backup further ahead than one interval was scheduled by a clock that has since
        // moved back (a change of time zone westwards, say): it is due now rather than days late.
        const qint32 interval = seconds();
        // With "Days" and 1 the interval is 86400: a next backup 90000 seconds ahead is due, one
        // exactly 86400 ahead is not.
        return interval > 0 && AutomationDateTime::diff(DateUnit::Second, now, next) > qint64(interval);
    });
}

} // namespace qv
