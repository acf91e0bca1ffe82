// The values of an item's identity, an archived copy's modification stamp and the category list.
#include "engine/stores/ItemMarks.h"

#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/TestDates.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

using test::at;

const QString stampPattern = QStringLiteral("yyyymmddhhmmss");

QString units(int count, char16_t unit)
{
    return QString(count, QChar(unit));
}

// Creation time in the stamp pattern, then the signed 16-bit sum of the subject's UTF-16 units.
TEST(ItemMarksTest, IdentityIsTheStampedCreationTimeAndTheSignedSumOfTheSubject)
{
    const AutomationDate created = at(2004, 5, 15, 10, 30, 5);
    const struct
    {
        const char* what;
        QString subject;
        const char* sum;
    } cases[] = {
        { "empty subject", QString(), "0" },
        { "ASCII", QStringLiteral("abc"), "294" },
        { "one unit from 0x8000 up", QString(QChar(0xFF01)), "-255" },
        { "units from 0x8000 up only", units(2, 0x8000), "-65536" },
        { "0x7FFF and 0xFFFF", QString(QChar(0x7FFF)) + QChar(0xFFFF), "32766" },
        { "mixed to a small positive", QStringLiteral("a") + QChar(0xFFFF), "96" },
        { "Latin-1 beyond ASCII", QStringLiteral("Grüße"), "761" },
        { "CJK below 0x8000", QStringLiteral("日本"), "52497" },
        { "surrogate pair counts as two units", QStringLiteral("😀"), "-18883" },
        { "longest subject, all ASCII", units(32766, u'a'), "3178302" },
        { "longest subject, most negative", units(32766, 0x8000), "-1073676288" },
        { "longest subject, most positive", units(32766, 0x7FFF), "1073643522" },
    };
    for (const auto& c : cases) {
        const std::optional<QString> identity = ItemMarks::identity(c.subject, created, stampPattern);
        ASSERT_TRUE(identity) << c.what;
        EXPECT_EQ(identity->toStdString(), std::string("20040515103005") + c.sum) << c.what;
    }
}

TEST(ItemMarksTest, NoIdentityBeyondTheSubjectLimitOrWithoutATime)
{
    EXPECT_FALSE(ItemMarks::identity(units(ItemMarks::maxSubjectUnits, u'a'), at(2004, 5, 15), stampPattern));
    EXPECT_FALSE(ItemMarks::identity(units(40000, u'a'), at(2004, 5, 15), stampPattern));
    // A date outside the range gives no time text, so no identity rather than the bare sum.
    EXPECT_FALSE(ItemMarks::identity(QStringLiteral("abc"), AutomationDate { 1.0e9 }, stampPattern));
}

TEST(ItemMarksTest, ModStampReadsThePatternTextAsANumber)
{
    EXPECT_EQ(ItemMarks::modStamp(at(2004, 5, 15, 10, 30, 5), stampPattern), 20040515103005.0);
    // Later times give larger stamps, to the second.
    EXPECT_LT(*ItemMarks::modStamp(at(2004, 5, 15, 10, 30, 5), stampPattern),
        *ItemMarks::modStamp(at(2004, 5, 15, 10, 30, 6), stampPattern));
    // Reading stops where the text stops being a number.
    EXPECT_EQ(ItemMarks::modStamp(at(2004, 5, 15, 10, 30, 5), QStringLiteral("yyyymmdd hh")), 20040515.0);
    EXPECT_FALSE(ItemMarks::modStamp(AutomationDate { 1.0e9 }, stampPattern));
}

TEST(ItemMarksTest, CategoriesAreComparedTrimmedOfSpacesAndByLetterCase)
{
    const QString category = QStringLiteral("S:Mail");
    const struct
    {
        QString categories;
        bool present;
        QString after;
    } cases[] = {
        { QString(), false, QStringLiteral("S:Mail") },
        { QStringLiteral("S:Mail"), true, QStringLiteral("S:Mail") },
        { QStringLiteral("Work,  S:Mail  ,Home"), true, QStringLiteral("Work,  S:Mail  ,Home") },
        { QStringLiteral("Work"), false, QStringLiteral("Work, S:Mail") },
        { QStringLiteral("s:mail"), false, QStringLiteral("s:mail, S:Mail") },
        { QStringLiteral("S:Mailbox"), false, QStringLiteral("S:Mailbox, S:Mail") },
        { QStringLiteral("\tS:Mail"), false, QStringLiteral("\tS:Mail, S:Mail") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ItemMarks::categoryPresent(c.categories, category), c.present) << c.categories.toStdString();
        EXPECT_EQ(ItemMarks::withCategory(c.categories, category), c.after) << c.categories.toStdString();
    }
    // A category with a space of its own is never among the trimmed pieces.
    EXPECT_FALSE(ItemMarks::categoryPresent(QStringLiteral(" S:Mail"), QStringLiteral(" S:Mail")));
    EXPECT_EQ(
        ItemMarks::withCategory(QStringLiteral("Work"), QStringLiteral(" S:Mail")), QStringLiteral("Work,  S:Mail"));
}

} // namespace
