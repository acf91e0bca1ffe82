/*
 * Sorts the monitor's events by name and hands their arguments, typed, to the callbacks that are
 * set; other event names are dropped.
 */
#include "interfaces/MonitorEvents.h"

namespace qv {

void MonitorEvents::connect(const MonitorRef& monitor)
{
    m_connection.disconnect();
    // The handlers hold this object's address and look up the callbacks as an event arrives, so
    // callbacks may be set after connecting.
    m_connection = EventConnection(
        monitor.handle(),
        [this](const QString& event, QVariantList& args) {
            const qint32 value = args.value(0).toInt();
            if (event == QLatin1String("ProcessingStatus")) {
                if (onProcessingStatus)
                    onProcessingStatus(osProcessingEvents(value));
                if (onProcessingDetails)
                    onProcessingDetails(
                        osProcessingEvents(value), MonitorRef::detailsOf(args.value(1), args.value(2)));
            } else if (event == QLatin1String("Status")) {
                if (onStatus)
                    onStatus(osStatusEvents(value));
            }
        },
        [this] {
            if (onReadvised)
                onReadvised();
        });
}

} // namespace qv
