// Engine records survive the trip through a variant with their fields in order, and a record of
// another type is refused rather than read as zeros.
#include "interfaces/EngineTypes.h"
#include "platform/runtime/Record.h"

#include <gtest/gtest.h>

using namespace qv;

// Each record is packed by toVariant and unpacked into a second, default-made record. fromVariant
// tells by its result whether it took the variant, so that is asserted first: after a refusal the
// field checks would only look at defaults.
TEST(EngineTypesTest, RecordsRoundTripWithTheirFieldsInOrder)
{
    const PurgeNotifyDetails details{ 12, QStringLiteral("MailItem"), QStringLiteral("\\\\Mailbox\\Inbox"), QStringLiteral("Mail"), 4 };
    PurgeNotifyDetails readDetails;
    ASSERT_TRUE(PurgeNotifyDetails::fromVariant(details.toVariant(), readDetails));
    EXPECT_EQ(readDetails.ItemCount, 12);
    EXPECT_EQ(readDetails.Folder, details.Folder);
    EXPECT_EQ(readDetails.AgentName, details.AgentName);
    EXPECT_EQ(readDetails.AgentIndex, 4);
    // The values alone would not show a wrong order: if packing and unpacking swapped the same two
    // fields, the round trip would still match. The list of names pins the order itself.
    EXPECT_EQ(details.toVariant().value<Record>().fieldNames(),
              (QStringList{ QStringLiteral("ItemCount"), QStringLiteral("ItemType"), QStringLiteral("Folder"), QStringLiteral("AgentName"), QStringLiteral("AgentIndex") }));

    Counter counter;
    ASSERT_TRUE(Counter::fromVariant(Counter{ QStringLiteral("NewItems"), 7 }.toVariant(), counter));
    EXPECT_EQ(counter.Name, QStringLiteral("NewItems"));
    EXPECT_EQ(counter.Value, 7);

    SearchItem item;
    ASSERT_TRUE(SearchItem::fromVariant(SearchItem{ AutomationDate{ 45000.5 }, QStringLiteral("Hi"), QStringLiteral("E1") }.toVariant(), item));
    // The half in 45000.5 shows that the fraction of the date survives, not just its whole part.
    EXPECT_EQ(item.ReceivedTime, AutomationDate{ 45000.5 });

    ImportEntry entry;
    ASSERT_TRUE(ImportEntry::fromVariant(ImportEntry{ 3, QStringLiteral("\\\\A\\B"), true }.toVariant(), entry));
    EXPECT_EQ(entry.Index, 3);
    EXPECT_TRUE(entry.SubFolders);
}

TEST(EngineTypesTest, AValueOfAnotherTypeIsNoRecord)
{
    Counter counter;
    // A BackupEntry is also made from two values, so having as many fields as a Counter is not
    // enough to be taken for one.
    EXPECT_FALSE(Counter::fromVariant(BackupEntry{ QStringLiteral("a"), QStringLiteral("b") }.toVariant(), counter));
    EXPECT_FALSE(Counter::fromVariant(QVariant(5), counter));
    EXPECT_FALSE(Counter::fromVariant(QVariant(), counter));
}

TEST(EngineTypesTest, FlagsCombine)
{
    // The sums show that the flags share no bit: 5 is 4 + 1, and 6 below is 4 + 2.
    EXPECT_EQ(osAgentTasks::osRunFile | osAgentTasks::osRunPurge, 5);
    EXPECT_EQ(SLBackupStatus::BSNoBackupFolder | SLBackupStatus::BSFilingData, 6);
    // An enum travels as a plain 32-bit integer, so the variant's type must be qint32 and not the
    // enum's own.
    EXPECT_EQ(enumVariant(slPurgeNotifyResult::PRDontContinue).metaType(), QMetaType::fromType<qint32>());
}
