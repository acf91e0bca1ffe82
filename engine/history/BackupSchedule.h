#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <memory>

namespace qv {

class EngineRoot;
class HistorySettings;

// When the archive is backed up, from the history's backup settings: the interval, the next
// backup scheduled from the last one recorded, whether the backup folder is there and whether a
// backup is due.
//
// Every member traps its own failures (component "Stowlet", module "History") and then gives the
// empty value of its result.
class BackupSchedule
{
public:
    explicit BackupSchedule(HistorySettings& config);

    // BackupEveryCount times the seconds of BackupEveryUnits (see BackupInterval).
    qint32 seconds();
    // Stores the moment and schedules the next backup one interval later.
    void record(AutomationDate moment);
    // -1 when the backup folder exists, else 0.
    qint32 locationAvailable();
    // True while the engine root's BackupEnabled is set, the backup folder is not blank and the
    // next backup is not later than now; no root fails (logged).
    bool due(const std::shared_ptr<EngineRoot>& root);

private:
    HistorySettings& m_config;
};

} // namespace qv
