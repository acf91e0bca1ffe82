// Store file names: the made name's layout, its round trip back into a span, and the names that
// are not period files, which a search of the store path must pass over.
#include "engine/periods/PeriodFileName.h"

#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/TestDates.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

using test::at;

// Each row is made into a name and then parsed back, so a change to the layout in make that parse
// does not follow fails here. The moment of making is checked in the name alone, since the span
// holds just the first and last dates.
TEST(PeriodFileNameTest, MadeNamesAndTheirSpans)
{
    const struct
    {
        AutomationDate first;
        AutomationDate last;
        AutomationDate madeAt;
        // Hours run to 24 and every part is padded with zeros: 21:05:07 must give 210507.
        const char* name;
    } cases[] = {
        { at(2007, 1, 1), at(2007, 12, 31, 23, 59, 59), at(2008, 1, 15, 9, 30, 12),
            "20070101000000-20071231235959-20080115093012.pst" },
        { at(2007, 1, 1), at(2007, 12, 31, 23, 59, 59), at(2008, 1, 15, 21, 5, 7),
            "20070101000000-20071231235959-20080115210507.pst" },
        { at(2024, 2, 1), at(2024, 2, 29, 23, 59, 59), at(2024, 3, 1, 0, 0, 1),
            "20240201000000-20240229235959-20240301000001.pst" },
        { at(1999, 7, 1, 4, 5, 6), at(1999, 12, 31, 23, 59, 59), at(2000, 1, 1),
            "19990701040506-19991231235959-20000101000000.pst" },
    };
    for (const auto& c : cases) {
        const QString name = PeriodFileName::make(c.first, c.last, c.madeAt);
        EXPECT_EQ(name.toStdString(), c.name);
        // Three stamps of 14 digits, two hyphens and the four characters of the extension: 42 + 2
        // + 4 = 48.
        EXPECT_EQ(name.size(), 48);
        const std::optional<PeriodFileName::Span> span = PeriodFileName::parse(name);
        // Stops the test here, because the lines below dereference the optional.
        ASSERT_TRUE(span.has_value()) << c.name;
        EXPECT_EQ(span->first, c.first) << c.name;
        EXPECT_EQ(span->last, c.last) << c.name;
        // The key is the first two stamps with their hyphen, 14 + 1 + 14 = 29 characters. The
        // first two rows differ only in when they were made, so they share one key.
        EXPECT_EQ(PeriodFileName::spanKey(name), name.left(29)) << c.name;
    }
}

TEST(PeriodFileNameTest, NoNameWithoutBothDates)
{
    EXPECT_EQ(PeriodFileName::make({}, at(2007, 12, 31), at(2008, 1, 1)), QString());
    EXPECT_EQ(PeriodFileName::make(at(2007, 1, 1), {}, at(2008, 1, 1)), QString());
}

TEST(PeriodFileNameTest, OnlyPeriodFileNamesCarryASpan)
{
    // Being a store file depends on the extension, while a span needs more: the refused rows
    // include a missing third part, a stamp of 13 digits, a month 13 and a letter O among the
    // digits.
    const struct
    {
        const char* name;
        bool storeFile;
        const char* spanKey;
    } cases[] = {
        // Another file of the same span: whatever its third part and the case of its extension.
        { "20070101000000-20071231235959-20060301101010.PST", true, "20070101000000-20071231235959" },
        { "20070101000000-20071231235959-copy.pst", true, "20070101000000-20071231235959" },
        { "Archive.pst", true, "" },
        { "Archive-2007.pst", true, "" },
        { "20070101000000-20071231235959.pst", true, "" },
        { "2007010100000-20071231235959-20080115093012.pst", true, "" },
        { "20071301000000-20071231235959-20080115093012.pst", true, "" },
        { "2007O101000000-20071231235959-20080115093012.pst", true, "" },
        { "20070101000000-20071231235959-20080115093012.ost", false, "" },
        { "", false, "" },
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(PeriodFileName::isStoreFile(name), c.storeFile) << c.name;
        EXPECT_EQ(PeriodFileName::spanKey(name).toStdString(), c.spanKey) << c.name;
        // The key column also decides this check: parse must give a span exactly where a key is
        // expected.
        EXPECT_EQ(PeriodFileName::parse(name).has_value(), *c.spanKey != '\0') << c.name;
    }
}

} // namespace
