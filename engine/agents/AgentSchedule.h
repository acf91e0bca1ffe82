#pragma once

#include "interfaces/EngineTypes.h"

#include <QPair>
#include <QString>
#include <optional>

namespace qv {

class AgentSettings;

// An agent's schedule: which of its runs are due on a poll of the engine's timer, from its filing
// and purge periods, the moments of its last runs, its switches and its import time.
class AgentSchedule
{
public:
    explicit AgentSchedule(const AgentSettings& settings);

    // The osAgentTasks bits of the runs due now for a timer poll (osPollEvents 0 to 2); 0 for any
    // other event and while the filing period is zero, which is logged once for each setting of
    // the period that makes it zero. Failures are trapped ("PollTasks") and give 0.
    qint32 pollTasks(osPollEvents event);

private:
    // The tasks due now; none while the filing period is zero.
    qint32 dueTasks(osPollEvents event);

    const AgentSettings& m_settings;
    // The file period setting last reported as zero; none while the period is not zero.
    std::optional<QPair<qint16, QString>> m_zeroPeriodLogged;
};

} // namespace qv
