// The name rule of dated configuration backups: which names count, the moment each encodes (with
// carry between fields), and a moment out of range.
#include "archiveutils/BackupFileName.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationDateTime.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Turns a moment into comparable text; the zero date, which stands for a name that is no backup's,
// becomes "0" rather than a date in 1899.
QString isoText(AutomationDate value)
{
    return value == AutomationDate {} ? QStringLiteral("0")
                                      : AutomationDateTime::toDateTime(value).toString(Qt::ISODate);
}

TEST(BackupFileNameTest, DatedNamesOfTheConfigurationFileGiveTheirMoment)
{
    // Fields past their range carry: month 13 of 2024 is January 2025, day 0 of March is 29
    // February in a leap year, and hour 24 is midnight of the next day. The last row is well
    // formed, but its moment is the zero date itself, so it can't be told from no backup.
    const struct
    {
        const char* name;
        const char* date; // "0" when the name is no backup's
    } cases[] = {
        { "20240131-235959-Config.xml", "2024-01-31T23:59:59" },
        { "20240131-235959-cONFIG.XML", "2024-01-31T23:59:59" },
        { "20241301-000000-Config.xml", "2025-01-01T00:00:00" },
        { "20240300-000000-Config.xml", "2024-02-29T00:00:00" },
        { "20240131-240000-Config.xml", "2024-02-01T00:00:00" },
        { "20240131-235959-Other.xml", "0" },
        { "2024131-235959-Config.xml", "0" },
        { "20240131-235959-Config.xml.bak", "0" },
        { "2024013a-235959-Config.xml", "0" },
        { "20240131_235959-Config.xml", "0" },
        { "18991230-000000-Config.xml", "0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isoText(BackupFileName::dateOf(QString::fromLatin1(c.name), QStringLiteral("Config.xml"))),
            QString::fromLatin1(c.date));
    }
    EXPECT_EQ(BackupFileName::dateOf(QStringLiteral("20240131-235959-Config.xml"), QString()), AutomationDate {});
}

TEST(BackupFileNameTest, AMomentOutOfRangeIsAnOverflow)
{
    // Month 13 of 9999 carries into the year 10000, past the last automation date, so the call
    // throws instead of giving the zero date.
    EXPECT_THROW(BackupFileName::dateOf(QStringLiteral("99991301-000000-Config.xml"), QStringLiteral("Config.xml")),
        AutomationError);
}

} // namespace
