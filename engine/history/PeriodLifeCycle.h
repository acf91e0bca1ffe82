#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <memory>

namespace qv::outlook {
class Folder;
} // namespace qv::outlook

namespace qv {

class HistoryModel;
class HistoryPeriod;

// The life cycle of the history's periods: a period made for a date, an existing store file
// adopted, a loaded period validated against its store, and a period dropped or its
// configuration deleted, the rest renumbered. A new period takes the number of periods held plus
// 1, passing over numbers that are held already (a period dropped while loading leaves a gap).
//
// Failures are trapped under the history's members (component "Stowlet", module "History").
class PeriodLifeCycle
{
public:
    explicit PeriodLifeCycle(HistoryModel& history);
    PeriodLifeCycle(const PeriodLifeCycle&) = delete;
    PeriodLifeCycle& operator=(const PeriodLifeCycle&) = delete;

    // A new period for the date, held and numbered, its store made and attached with its
    // structure record; null when no store could be made.
    std::shared_ptr<HistoryPeriod> create(AutomationDate date);
    // Takes an existing store file of the store path (a bare file name) into the archive; a file
    // that is refused leaves no configuration and no held period behind.
    bool adopt(const QString& fileName);
    // Checks a loaded period against its store: kept unless shown inconsistent, when it is
    // dropped and the reason logged.
    bool keepLoaded(const std::shared_ptr<HistoryPeriod>& period);
    // Takes a period out of the archive: its store leaves the session (unless a held period uses
    // the same file), the object is torn down, its configuration removed and the rest renumbered.
    // The store file stays on disk.
    void drop(const std::shared_ptr<HistoryPeriod>& period);
    // The same for the held period whose root folder is the folder; any other folder is left alone.
    void dropFolder(const std::shared_ptr<outlook::Folder>& folder);
    // Removes the configuration of the period of that number and renumbers the periods held 1, 2,
    // 3, ... in collection order. Neither the store nor the session is touched.
    void deletePeriod(qint16 number);

private:
    // A new period under the next free number, its entry made afresh (an entry that no held period
    // owns is a leftover of a creation that failed, and is written over).
    std::shared_ptr<HistoryPeriod> startPeriod();
    // The configuration and the collection entry of the period of that number go; the collection's
    // entry only when it holds that period (any period when null).
    void removePeriod(qint16 number, const std::shared_ptr<HistoryPeriod>& only);
    // The key of the period entry of that number.
    QString periodKey(qint16 number) const;

    HistoryModel& m_history;
};

} // namespace qv
