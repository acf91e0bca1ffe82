#include "controlpanel/agenttabs/StoreLength.h"

#include <gtest/gtest.h>

using qv::CountText;
using qv::StoreLength;

// Store settings against the archive's period, by the fixed days table: equal lengths fit, and
// quarters and months built from the year compare exactly equal.
TEST(StoreLengthTest, StoreAgainstPeriodByTheDaysTable)
{
    const struct {
        double count;
        const char* units;
        double periodCount;
        const char* periodUnits;
        bool fits;
    } cases[] = {
        { 3, "Month", 1, "Quarter", true },
        { 4, "Month", 1, "Quarter", false },
        { 13, "Week", 1, "Quarter", true },
        { 14, "Week", 1, "Quarter", false },
        { 91, "Day", 1, "Quarter", true },
        { 92, "Day", 1, "Quarter", false },
        { 1, "Quarter", 1, "Quarter", true },
        { 2, "Quarter", 1, "Quarter", false },
        { 4, "Week", 1, "Month", true },
        { 5, "Week", 1, "Month", false },
        { 31, "Day", 1, "Month", false },
        { 12, "Month", 1, "Year", true },
        { 4, "Quarter", 1, "Year", true },
        { 52, "Week", 1, "Year", true },
        { 53, "Week", 1, "Year", false },
        { 366, "Day", 1, "Year", false },
        { 2, "Year", 1, "Year", false },
        { 6, "Month", 2, "Quarter", true },
        { 7, "Month", 2, "Quarter", false },
        { 1.5, "Quarter", 1, "Year", true },
        { 1.5, "Quarter", 1, "Quarter", false },
        // Units outside the table measure 0: such a store always fits, such a period holds nothing.
        { 5, "year", 1, "Quarter", true },
        { 5, "", 1, "Quarter", true },
        { 1, "Day", 1, "Decade", false },
        { 1, "Day", 0, "Year", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " " + c.units + " in " + std::to_string(c.periodCount) + " "
            + c.periodUnits);
        EXPECT_EQ(StoreLength::fits(StoreLength::days(c.count, QString::fromLatin1(c.units)),
                      StoreLength::days(c.periodCount, QString::fromLatin1(c.periodUnits))),
            c.fits);
    }
}

// A count box's text is a number only as a whole; what it reads is the whole number stored.
TEST(StoreLengthTest, CountTextReadsWholeNumbersOnly)
{
    const struct {
        const char* text;
        std::optional<qint16> count;
    } cases[] = {
        { "12", 12 },
        { " 12 ", 12 },
        { "+7", 7 },
        { "-1", -1 },
        { "12.7", 12 },
        { "2.5", 2 },
        { "1e2", 100 },
        { "32767", 32767 },
        { "32768", std::nullopt },
        { "12abc", std::nullopt },
        { "1 2", std::nullopt },
        { "&H10", std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { "12,5", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CountText::read(QString::fromLatin1(c.text)), c.count);
    }
}
