#include "engine/agents/AgentSchedule.h"

#include "archiveutils/ArchiveUtils.h"
#include "engine/agents/AgentSettings.h"
#include "engine/core/EngineUtils.h"
#include "platform/runtime/AutomationDateTime.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));
} // namespace

AgentSchedule::AgentSchedule(const AgentSettings& settings)
    : m_settings(settings)
{
}

qint32 AgentSchedule::pollTasks(osPollEvents event)
{
    return s_trap.value("PollTasks", qint32(0), [&] { return dueTasks(event); });
}

qint32 AgentSchedule::dueTasks(osPollEvents event)
{
    const qint16 fileCount = m_settings.fileAfterCount();
    const QString fileUnits = m_settings.fileAfterUnits();
    const qint32 filePeriod = ArchiveUtils::CalculateSeconds(fileCount, fileUnits, EngineUtils::trap());
    if (filePeriod == 0) {
        // The agent stays idle until its schedule is set; said once for each such setting.
        const QPair<qint16, QString> setting(fileCount, fileUnits);
        if (m_zeroPeriodLogged != setting) {
            m_zeroPeriodLogged = setting;
            s_trap.log("PollTasks", QStringLiteral("Agent run period set to zero"));
        }
        return 0;
    }
    m_zeroPeriodLogged.reset();
    if (qint32(event) < 0 || qint32(event) > qint32(osPollEvents::slTimerOutlookNotRunning))
        return 0;
    const AutomationDate now = AutomationDateTime::now();
    // A run is due a period after the last one (a run never made, at once). A last run further
    // ahead than one period was recorded by a clock that has since moved back (a change of time
    // zone westwards, say): it is due now rather than days late.
    const auto isDue = [&](AutomationDate last, qint32 period) {
        if (last == AutomationDate {})
            return true;
        const qint64 elapsed = AutomationDateTime::diff(DateUnit::Second, last, now);
        return elapsed >= period || -elapsed > period;
    };
    qint32 due = 0;
    if (!m_settings.fileDisabled() && isDue(m_settings.lastFile(), filePeriod))
        due |= qint32(osAgentTasks::osRunFile);
    const qint32 purgePeriod = ArchiveUtils::CalculateSeconds(
        m_settings.runPurgeAfterCount(), m_settings.runPurgeAfterUnits(), EngineUtils::trap());
    if (!m_settings.purgeDisabled() && isDue(m_settings.lastPurge(), purgePeriod))
        due |= qint32(osAgentTasks::osRunPurge);
    const AutomationDate importAt = m_settings.importTime();
    if (!m_settings.importDisabled() && importAt != AutomationDate {} && now >= importAt)
        due |= qint32(osAgentTasks::osRunImport);
    return due;
}

} // namespace qv
