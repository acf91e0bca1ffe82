#pragma once

#include "interfaces/EngineTypes.h"
#include "interfaces/MonitorRef.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace qv {

// The lines of the progress log, one per ProcessingStatus event of the engine's monitor: the
// regional short date and short time, the event's text indented by its level, the name of the
// object concerned and the monitor's forecast counters for a start, its progress counters for the
// rest, as the event carries them (or, for where the processing stands, as read from the monitor).
class ProgressLog
{
public:
    // The event's text with its indent; none for an event that has no line.
    static std::optional<QString> eventText(osProcessingEvents event);
    // "Name:Value " for every counter above 0, in the monitor's order.
    static QString counterText(const QList<Counter>& counters);
    // The line for the event with the details it carried; none for an event that has no line. An
    // event that names an object but carries no name throws AutomationError.
    static std::optional<QString> line(osProcessingEvents event, const MonitorRef::Details& details);
    // The line for the event, read from the monitor now; none for an event that has no line. A
    // failed read throws AutomationError.
    static std::optional<QString> line(osProcessingEvents event, const MonitorRef& monitor);
    // The event whose line tells where the monitor's processing stands now: the innermost pass or
    // object under way while it processes, else how its last processing ended. A failed read
    // throws AutomationError.
    static osProcessingEvents standingEvent(const MonitorRef& monitor);

    // A fixed summary of nine counts (total items, items to process, progress, added to file,
    // updated, duplicates, file copies more recent, errors, purged); the first two always, the
    // others when above 0.
    static QString EventDataString(const std::array<qint32, 9>& counts);

    // An item's subject is cut to this many characters.
    static constexpr int subjectLength = 30;
};

} // namespace qv
