#include "platform/runtime/LocalTime.h"

#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace qv {

namespace {

    constexpr qint64 recheckMsecs = 1000;

    qint64 monotonicMsecs()
    {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    }

    // When the C library last read the zone, and the TZ it read it for. localtime_r uses what
    // tzset last read and never looks at the file itself; tzset reads the zone again only
    // when TZ or the file differs from what it holds.
    struct ZoneState
    {
        std::mutex mutex;
        bool read = false;
        bool tzSet = false;
        std::string tz;
        qint64 readAt = 0;
        // The zone pinned by pinZone, and the machine's zone it stands in for.
        std::string pinned;
        QByteArray machine;
        // The offsets of the last few seconds asked, as the zone last read gives them: a run
        // converts the same few instants of an item again and again.
        std::array<std::pair<time_t, int>, 8> recent {};
        std::size_t recentCount = 0;
        std::size_t recentNext = 0;
    };

    ZoneState& state()
    {
        static ZoneState s_state;
        return s_state;
    }

    // Reads the zone again when TZ changed or a second passed since the last read; the caller holds
    // the zone's lock.
    void followZone(ZoneState& zone)
    {
        const char* tz = std::getenv("TZ");
        const qint64 now = monotonicMsecs();
        const bool tzChanged = (tz != nullptr) != zone.tzSet || (tz && zone.tz != tz);
        if (zone.read && !tzChanged && now - zone.readAt < recheckMsecs)
            return;
        tzset();
        zone.recentCount = 0;
        zone.read = true;
        zone.tzSet = tz != nullptr;
        zone.tz = tz ? tz : "";
        zone.readAt = now;
    }

    bool pinInForce(const ZoneState& zone)
    {
        const char* tz = std::getenv("TZ");
        return !zone.pinned.empty() && tz && zone.pinned == tz;
    }

    // The offset of the instant, or none where the C library cannot tell (far outside its range).
    bool offsetOf(qint64 msecsSinceEpoch, int* offset)
    {
        ZoneState& zone = state();
        const std::lock_guard lock(zone.mutex);
        followZone(zone);
        // Floor to the second, so that an instant just before 1970 takes its own second's offset.
        const time_t secs = time_t(msecsSinceEpoch / 1000 - (msecsSinceEpoch % 1000 < 0 ? 1 : 0));
        const auto recentEnd = zone.recent.cbegin() + zone.recentCount;
        const auto known = std::find_if(
            zone.recent.cbegin(), recentEnd, [secs](const auto& entry) { return entry.first == secs; });
        if (known != recentEnd) {
            *offset = known->second;
            return true;
        }
        tm local {};
        if (!localtime_r(&secs, &local))
            return false;
        *offset = int(local.tm_gmtoff);
        zone.recent[zone.recentNext] = { secs, *offset };
        zone.recentNext = (zone.recentNext + 1) % zone.recent.size();
        zone.recentCount = std::min(zone.recentCount + 1, zone.recent.size());
        return true;
    }

} // namespace

int LocalTime::offsetFromUtc(qint64 msecsSinceEpoch)
{
    int offset = 0;
    if (offsetOf(msecsSinceEpoch, &offset))
        return offset;
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime).offsetFromUtc();
}

QDateTime LocalTime::fromMSecsSinceEpoch(qint64 msecsSinceEpoch)
{
    int offset = 0;
    if (!offsetOf(msecsSinceEpoch, &offset))
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime);
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, offset);
}

QDateTime LocalTime::fromSecsSinceEpoch(qint64 secsSinceEpoch)
{
    return fromMSecsSinceEpoch(secsSinceEpoch * 1000);
}

QDateTime LocalTime::currentDateTime()
{
    return fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch());
}

QDateTime LocalTime::toLocal(const QDateTime& dateTime)
{
    if (!dateTime.isValid() || dateTime.timeSpec() == Qt::LocalTime)
        return dateTime;
    return fromMSecsSinceEpoch(dateTime.toMSecsSinceEpoch());
}

void LocalTime::refresh()
{
    ZoneState& zone = state();
    const std::lock_guard lock(zone.mutex);
    zone.read = false;
}

void LocalTime::pinZone(const QByteArray& name)
{
    ZoneState& zone = state();
    const std::lock_guard lock(zone.mutex);
    const bool pinned = pinInForce(zone);
    if (name.isEmpty() || (pinned && zone.pinned == name.toStdString()))
        return;
    if (!pinned)
        zone.machine = QTimeZone::systemTimeZoneId();
    qputenv("TZ", name);
    zone.pinned = name.toStdString();
    zone.read = false;
}

QByteArray LocalTime::machineZone()
{
    ZoneState& zone = state();
    const std::lock_guard lock(zone.mutex);
    return pinInForce(zone) ? zone.machine : QTimeZone::systemTimeZoneId();
}

} // namespace qv
