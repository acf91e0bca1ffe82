// The backup interval in seconds: the unit table (exact text only), signs, and the overflow of the
// 32-bit result.
#include "engine/history/BackupInterval.h"

#include "platform/automation/AutomationError.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(BackupIntervalTest, SecondsOfEachUnitTimesTheCount)
{
    const struct
    {
        const char* units;
        qint32 count;
        qint32 seconds;
    } cases[] = {
        { "Days", 1, 86400 },
        { "Weeks", 2, 1209600 },
        { "Hours", 2, 7200 },
        { "Minutes", 90, 5400 },
        { "Hours", -3, -10800 },
        { "Days", 0, 0 },
        // Only the four plural forms count, in their exact case.
        { "Day", 1, 0 },
        { "days", 1, 0 },
        { "Months", 1, 0 },
        { "Seconds", 30, 0 },
        { "", 5, 0 },
        // The edge of the range: 3550 weeks still fit, and so does a huge count of an unknown unit.
        { "Weeks", 3550, 2147040000 },
        { "Months", 2147483647, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupInterval::seconds(QString::fromLatin1(c.units), c.count), c.seconds)
            << c.units << " " << c.count;
}

TEST(BackupIntervalTest, AnIntervalBeyondTheRangeIsAnOverflow)
{
    const struct
    {
        const char* units;
        qint32 count;
    } cases[] = { { "Weeks", 3551 }, { "Weeks", -3552 }, { "Minutes", 35791395 }, { "Days", 2147483647 } };
    for (const auto& c : cases) {
        try {
            BackupInterval::seconds(QString::fromLatin1(c.units), c.count);
            ADD_FAILURE() << c.units << " " << c.count << " did not overflow";
        } catch (const AutomationError& error) {
            EXPECT_EQ(error.number(), AutomationError::Overflow);
        }
    }
}

} // namespace
