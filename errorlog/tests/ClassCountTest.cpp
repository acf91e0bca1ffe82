// A class's count and its owners: the order of the owner list and the distribution text.
#include "platform/automation/AutomationError.h"
#include "errorlog/ClassCount.h"
#include "errorlog/ClassCountCollection.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Checks how ClassCount keeps its owners and its number, and how ClassCountCollection finds a
// ClassCount. The first tests add and remove owners and compare the whole distribution text, so
// order and spacing count as much as the numbers. Later ones reach the same objects by member name
// through an ObjectHandle, as an automation client does.
QString distribution(const ClassCount& count)
{
    return count.distribution().toString();
}

TEST(ClassCountTest, AChangedOwnerMovesToTheEndAndAnOwnerAtZeroLeaves)
{
    ClassCount count;
    EXPECT_EQ(distribution(count), QString());
    count.AddOwner(QStringLiteral("Config"));
    count.AddOwner(QStringLiteral("Stowlet"));
    count.AddOwner(QStringLiteral("Config"));
    // Config's second add raises it to 2 and puts it behind Stowlet. Each entry has a space on
    // both sides, hence two spaces between neighbours.
    EXPECT_EQ(distribution(count), QStringLiteral(" Stowlet:1  Config:2 "));
    count.RemoveOwner(QStringLiteral("Stowlet"));
    EXPECT_EQ(distribution(count), QStringLiteral(" Config:2 "));
    count.AddOwner(QStringLiteral("Stowlet"));
    // A decrease moves an owner too: Config drops from 2 to 1 and lands behind the newly added
    // Stowlet.
    count.RemoveOwner(QStringLiteral("Config"));
    EXPECT_EQ(distribution(count), QStringLiteral(" Stowlet:1  Config:1 "));
}

TEST(ClassCountTest, OwnersAreMatchedExactlyAndAnUnknownOneChangesNothing)
{
    ClassCount count;
    count.AddOwner(QStringLiteral("Config"));
    count.AddOwner(QStringLiteral("config"));
    count.RemoveOwner(QStringLiteral("CONFIG"));
    EXPECT_EQ(distribution(count), QStringLiteral(" Config:1  config:1 "));
}

TEST(ClassCountTest, MembersAreReachedByTheirNames)
{
    const auto count = std::make_shared<ClassCount>();
    const ObjectHandle handle = count->handle();
    handle.let(QStringLiteral("Name"), QStringLiteral("Store"));
    handle.let(QStringLiteral("Count"), 3);
    handle.call(QStringLiteral("AddOwner"), { QStringLiteral("Stowlet") });
    EXPECT_EQ(handle.get(QStringLiteral("Name")).toString(), QStringLiteral("Store"));
    EXPECT_EQ(handle.get(QStringLiteral("Count")).toInt(), 3);
    EXPECT_EQ(handle.get(QStringLiteral("Distribution")).toString(), QStringLiteral(" Stowlet:1 "));
}

TEST(ClassCountTest, CountsStopAtTheSixteenBitLimit)
{
    ClassCount count;
    count.setCount(32767);
    // 32767 is the largest signed 16-bit value; the refused increment must leave it unchanged.
    EXPECT_THROW(count.increment(), AutomationError);
    EXPECT_EQ(count.count(), 32767);
}

TEST(ClassCountTest, TheCollectionFindsByNameInAnyCaseOrByPosition)
{
    const auto counts = std::make_shared<ClassCountCollection>();
    for (const char* name : { "ConfigEntry", "Store" }) {
        auto count = std::make_shared<ClassCount>();
        count->setName(QString::fromLatin1(name));
        counts->add(count);
    }
    const ObjectHandle handle = counts->handle();
    EXPECT_EQ(handle.get(QStringLiteral("Count")).toInt(), 2);
    EXPECT_EQ(toHandle(handle.call(QStringLiteral("Item"), { QStringLiteral("store") }))
                  .get(QStringLiteral("Name"))
                  .toString(),
        QStringLiteral("Store"));
    // An empty member name reaches the default member, here the same lookup as Item. Positions
    // start at 1, so 1 gives the first one added.
    EXPECT_EQ(
        toHandle(handle.call(QString(), { 1 })).get(QStringLiteral("Name")).toString(), QStringLiteral("ConfigEntry"));
    EXPECT_THROW(handle.call(QStringLiteral("Item"), { QStringLiteral("Agent") }), AutomationError);
}

} // namespace
