#pragma once

#include <QByteArray>
#include <QDateTime>

namespace qv {

// Conversions from UTC to the process's local time without a look at the zone file per call.
// A local QDateTime (Qt::LocalTime) makes the C library check the zone file on every conversion;
// these ask it for the offset of an instant from the zone it has already read, and make it read
// the zone again only when TZ changes or, once a second at most, when the zone file changed.
// The date-times they give carry that offset (Qt::OffsetFromUTC), so reading their date, time
// or instant never consults the zone again; their date and time are the local wall-clock ones.
class LocalTime
{
public:
    // Seconds ahead of UTC in local time at the instant.
    static int offsetFromUtc(qint64 msecsSinceEpoch);

    static QDateTime fromMSecsSinceEpoch(qint64 msecsSinceEpoch);
    static QDateTime fromSecsSinceEpoch(qint64 secsSinceEpoch);
    static QDateTime currentDateTime();
    // The same instant in local time; a local QDateTime is returned as it is.
    static QDateTime toLocal(const QDateTime& dateTime);

    // Makes the next conversion check the zone (after a change of the system's zone, say).
    static void refresh();

    // Pins the process's local time to a zone, given as a TZ value (an IANA id such as
    // "Pacific/Honolulu", or a POSIX rule): every local conversion of the process, Qt's own
    // included, then reads that zone, whatever the machine's zone is or becomes. Anyone who sets
    // TZ afterwards ends the pin.
    static void pinZone(const QByteArray& name);
    // The machine's zone as a TZ value: while a pin is in force, the zone the process had before
    // it; otherwise the process's TZ or, without one, the system's zone.
    static QByteArray machineZone();
};

} // namespace qv
