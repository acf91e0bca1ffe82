// The backup manager grid's fixed rules: column flags, widths, cell texts, the progress bar's
// reading of a cell, and which rows a run copies.
#include "controlpanel/backup/BackupManagerForm.h"
#include "controlpanel/backup/BackupSelection.h"
#include "controlpanel/backup/ProgressBarDelegate.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(BackupGridRulesTest, ColumnsFollowTheirFlags)
{
    const QList<qint32> flags { 1, 2, 8, 16, 32, 64, 128, 256, 512 };
    for (int column = 0; column < flags.size(); ++column)
        EXPECT_EQ(BackupManagerForm::FlexColumn(flags.at(column)), column) << flags.at(column);
    // Flag 4 and masks belong to no column.
    EXPECT_EQ(BackupManagerForm::FlexColumn(4), 0);
    EXPECT_EQ(BackupManagerForm::FlexColumn(40), 0);
}

TEST(BackupGridRulesTest, WidthsFollowTheGridsWidth)
{
    EXPECT_EQ(BackupManagerForm::columnWidths(9975), (QList<int> { 1383, 1443, 1443, 1443, 777, 777, 777, 777, 1110 }));
    // u = 9000 / 90 = 100 exactly; 9045 / 90 = 100.5 goes to the even 100, 9135 / 90 = 101.5 to 102.
    EXPECT_EQ(BackupManagerForm::columnWidths(9000).first(), 1240);
    EXPECT_EQ(BackupManagerForm::columnWidths(9045).last(), 1000);
    EXPECT_EQ(BackupManagerForm::columnWidths(9135).last(), 1020);
}

TEST(BackupGridRulesTest, CellTexts)
{
    EXPECT_EQ(BackupManagerForm::dateText(AutomationDate { 0 }), QString());
    EXPECT_EQ(BackupManagerForm::dateText(AutomationDate { -3.5 }), QString());
    EXPECT_FALSE(BackupManagerForm::dateText(*AutomationDateTime::make(2026, 3, 4, 5, 6, 7)).isEmpty());
    EXPECT_EQ(BackupManagerForm::yesText(true), QStringLiteral("Yes"));
    EXPECT_EQ(BackupManagerForm::yesText(false), QString());
    EXPECT_EQ(BackupManagerForm::statusText(osBackupStatus::osNeedsBackup), QStringLiteral("Yes"));
    EXPECT_EQ(BackupManagerForm::statusText(osBackupStatus::osBackedUp), QString());
    EXPECT_EQ(BackupManagerForm::statusText(osBackupStatus::osNotPossible), QStringLiteral("Error"));
    EXPECT_EQ(BackupManagerForm::statusText(osBackupStatus(7)), QString());
}

TEST(BackupGridRulesTest, OnlyAWholePercentageIsABar)
{
    EXPECT_EQ(ProgressBarDelegate::percentOf(QStringLiteral("46%")), 46);
    EXPECT_EQ(ProgressBarDelegate::percentOf(QStringLiteral("100%")), 100);
    for (const char* text : { "", "%", "Started", "Complete", "4.5%", "-3%", "12 Kb" })
        EXPECT_EQ(ProgressBarDelegate::percentOf(QString::fromLatin1(text)), -1) << text;
}

// A run copies only a store that is free, valid and needs a backup. A held store is never copied,
// and is said not copied when it may need a backup: read as needing one, or unread (held whenever
// it was to be read). A missing store file is no held one.
TEST(BackupGridRulesTest, ARunCopiesOnlyAFreeStoreAndSaysWhyItLeavesAHeldOneOut)
{
    using Choice = BackupSelection::Choice;
    const struct
    {
        const char* name;
        BackupSelection::Row row;
        Choice expected;
    } cases[] = {
        { "free, valid, needed", { true, true, true, true, false }, Choice::Copy },
        { "free, not valid", { true, false, true, true, false }, Choice::PassOver },
        { "free, not needed", { true, true, false, true, false }, Choice::PassOver },
        { "held, needed", { false, true, true, true, false }, Choice::HeldNotCopied },
        { "held, need unread", { false, false, false, true, true }, Choice::HeldNotCopied },
        { "held, not needed", { false, true, false, true, false }, Choice::PassOver },
        { "missing, needed", { false, true, true, false, false }, Choice::PassOver },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupSelection::choose(c.row), c.expected) << c.name;
}
