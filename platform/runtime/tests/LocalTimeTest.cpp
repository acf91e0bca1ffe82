/*
 * Checks conversion between UTC instants and local wall-clock time, with the zone set through TZ
 * and Qt's own local time as a second witness. A table of instants around daylight-saving changes
 * drives the main comparison, and other tests cover a change of zone within one process. TZ
 * belongs to the whole process, so the order of pins and TZ writes inside a test matters: the
 * offsets follow whatever was set last.
 */
#include "platform/runtime/LocalTime.h"

#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PinnedTimeZone.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::PinnedTimeZone;

namespace {

// Built in Qt::UTC so the instants do not depend on the zone in force when the table is filled.
qint64 utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

struct Instant
{
    const char* zone;
    qint64 msecs;
    const char* local; // wall-clock time, yyyy-MM-dd HH:mm:ss
    // Seconds east of UTC. In autumn the same reading comes up twice: in Berlin 02:00:00 to
    // 02:59:59 on 25 October runs once at 7200 and again at 3600, so the text alone does not
    // settle the instant. In spring the reading jumps from 01:59:59 to 03:00:00.
    int offset;
};

// Both sides of the spring and autumn changes of 2026, a second apart, in each hemisphere's sense.
const Instant instants[] = {
    { "Europe/Berlin", utc(2026, 3, 29, 0, 59, 59), "2026-03-29 01:59:59", 3600 },
    { "Europe/Berlin", utc(2026, 3, 29, 1, 0, 0), "2026-03-29 03:00:00", 7200 },
    { "Europe/Berlin", utc(2026, 10, 25, 0, 59, 59), "2026-10-25 02:59:59", 7200 },
    { "Europe/Berlin", utc(2026, 10, 25, 1, 0, 0), "2026-10-25 02:00:00", 3600 },
    { "America/New_York", utc(2026, 3, 8, 6, 59, 59), "2026-03-08 01:59:59", -18000 },
    { "America/New_York", utc(2026, 3, 8, 7, 0, 0), "2026-03-08 03:00:00", -14400 },
    { "America/New_York", utc(2026, 11, 1, 5, 59, 59), "2026-11-01 01:59:59", -14400 },
    { "America/New_York", utc(2026, 11, 1, 6, 0, 0), "2026-11-01 01:00:00", -18000 },
    { "Australia/Sydney", utc(2026, 4, 4, 15, 59, 59), "2026-04-05 02:59:59", 39600 },
    { "Australia/Sydney", utc(2026, 4, 4, 16, 0, 0), "2026-04-05 02:00:00", 36000 },
    // Before 1970, where the instant is negative.
    { "Europe/Berlin", utc(1969, 7, 1, 11, 59, 59) + 500, "1969-07-01 12:59:59", 3600 },
};

} // namespace

TEST(LocalTimeTest, GivesTheWallClockOfQtsLocalTimeAcrossDaylightSavingChanges)
{
    // The 1969 row adds 500 ms to a negative count. Dividing by 1000 with C++ truncation would go
    // up to 12:00:00 UTC and show 13:00:00, so whole seconds must be rounded down.
    for (const Instant& c : instants) {
        const PinnedTimeZone zone(c.zone);
        const QDateTime ours = LocalTime::fromMSecsSinceEpoch(c.msecs);
        const QDateTime qts = QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::LocalTime);
        SCOPED_TRACE(std::string(c.zone) + " " + c.local);
        EXPECT_EQ(ours.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString::fromLatin1(c.local));
        EXPECT_EQ(LocalTime::offsetFromUtc(c.msecs), c.offset);
        EXPECT_EQ(ours.offsetFromUtc(), c.offset);
        EXPECT_EQ(ours.toMSecsSinceEpoch(), c.msecs);
        EXPECT_EQ(ours.date(), qts.date());
        EXPECT_EQ(ours.time(), qts.time());
        EXPECT_EQ(ours, qts);

        // UTC input must end on the same wall clock, both as a QDateTime and as an AutomationDate.
        const QDateTime asUtc = QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::UTC);
        EXPECT_EQ(
            LocalTime::toLocal(asUtc).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString::fromLatin1(c.local));
        const auto date = AutomationDateTime::fromDateTime(asUtc);
        ASSERT_TRUE(date);
        EXPECT_EQ(AutomationDateTime::toDate(*date), qts.date());
        EXPECT_EQ(AutomationDateTime::toTime(*date), qts.time());
    }
}

TEST(LocalTimeTest, FollowsAChangeOfTzAtOnce)
{
    const qint64 summer = utc(2026, 7, 1, 12, 0, 0);
    const PinnedTimeZone zone("Europe/Berlin");
    EXPECT_EQ(LocalTime::offsetFromUtc(summer), 7200);
    // Set directly, with no call to LocalTime, so a zone remembered from the first conversion
    // would give 7200 again here.
    qputenv("TZ", "America/New_York");
    EXPECT_EQ(LocalTime::offsetFromUtc(summer), -14400);
    EXPECT_EQ(LocalTime::fromMSecsSinceEpoch(summer).time(), QTime(8, 0));
    qputenv("TZ", "UTC");
    EXPECT_EQ(LocalTime::offsetFromUtc(summer), 0);
    // Without TZ the system's zone, as Qt's local time has it.
    qunsetenv("TZ");
    EXPECT_EQ(LocalTime::offsetFromUtc(summer), QDateTime::fromMSecsSinceEpoch(summer, Qt::LocalTime).offsetFromUtc());
}

TEST(LocalTimeTest, LocalDateTimesStayAsTheyAre)
{
    const PinnedTimeZone zone("Europe/Berlin");
    // 02:30 comes up twice that night; toLocal must hand a local value back as it is instead of
    // working it out anew.
    const QDateTime local(QDate(2026, 10, 25), QTime(2, 30), Qt::LocalTime);
    EXPECT_EQ(LocalTime::toLocal(local).timeSpec(), Qt::LocalTime);
    EXPECT_EQ(LocalTime::toLocal(local), local);
    EXPECT_FALSE(LocalTime::toLocal(QDateTime()).isValid());
}

TEST(LocalTimeTest, NowAndTodayAreTheLocalClock)
{
    const PinnedTimeZone zone("America/New_York");
    // Readings on both sides bracket now. Comparing days as doubles works because after the zero
    // date a later time is a larger number.
    const auto before = AutomationDateTime::fromDateTime(QDateTime::currentDateTime());
    const AutomationDate now = AutomationDateTime::now();
    const AutomationDate today = AutomationDateTime::today();
    const auto after = AutomationDateTime::fromDateTime(QDateTime::currentDateTime());
    ASSERT_TRUE(before && after);
    EXPECT_LE(before->days, now.days);
    EXPECT_LE(now.days, after->days);
    EXPECT_FALSE(AutomationDateTime::hasTimeOfDay(today));
    // Midnight may pass between the calls.
    EXPECT_TRUE(AutomationDateTime::toDate(today) == AutomationDateTime::toDate(now)
        || AutomationDateTime::toDate(today) == AutomationDateTime::toDate(*after));
}

TEST(LocalTimeTest, APinnedZoneHoldsForEveryLocalConversionUntilTzIsSetAgain)
{
    const qint64 summer = utc(2026, 7, 1, 12, 0, 0);
    const PinnedTimeZone machine("Pacific/Kiritimati");
    EXPECT_EQ(LocalTime::machineZone(), QByteArray("Pacific/Kiritimati"));

    LocalTime::pinZone("Pacific/Honolulu");
    EXPECT_EQ(LocalTime::offsetFromUtc(summer), -36000);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(summer, Qt::LocalTime).offsetFromUtc(), -36000);
    // Honolulu is ten hours behind UTC, so 02:00 there is 12:00 UTC; the pin also governs the way
    // back from wall clock to instant.
    EXPECT_EQ(AutomationDateTime::toDateTime(*AutomationDateTime::make(2026, 7, 1, 2, 0)).toMSecsSinceEpoch(), summer);
    // The machine's zone is still the one the process had before the pin, after a second pin too.
    EXPECT_EQ(LocalTime::machineZone(), QByteArray("Pacific/Kiritimati"));
    LocalTime::pinZone("Europe/Berlin");
    EXPECT_EQ(LocalTime::offsetFromUtc(summer), 7200);
    EXPECT_EQ(LocalTime::machineZone(), QByteArray("Pacific/Kiritimati"));

    // Whoever sets TZ afterwards ends the pin.
    qputenv("TZ", "America/New_York");
    EXPECT_EQ(LocalTime::offsetFromUtc(summer), -14400);
    EXPECT_EQ(LocalTime::machineZone(), QByteArray("America/New_York"));
}
