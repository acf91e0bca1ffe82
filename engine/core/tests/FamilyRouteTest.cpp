// The one routing table of the handler families: every family has its row, the rules each level
// routes by, and the members a family has.
#include "engine/core/FamilyRoute.h"
#include "engine/core/ItemFamily.h"

#include "tests/support/PrintQString.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

using Target = FamilyRoute::Target;
using Find = FamilyRoute::Find;
using Removal = FamilyRoute::Removal;
using Lookup = FamilyRoute::Lookup;
using Duplicates = FamilyRoute::Duplicates;

const QList<ItemFamily> s_families { ItemFamily::Generic, ItemFamily::Mail, ItemFamily::GenMessage,
    ItemFamily::Appointment, ItemFamily::Task, ItemFamily::Contact, ItemFamily::DistList, ItemFamily::Note };

TEST(FamilyRouteTest, EveryFamilyHasItsOwnRow)
{
    ASSERT_EQ(FamilyRoute::all().size(), s_families.size());
    for (const ItemFamily family : s_families)
        EXPECT_EQ(FamilyRoute::of(family).family, family) << int(family);
}

// Each column of each row: a wrong cell routes, finds, checks or files the wrong way without a word.
TEST(FamilyRouteTest, EachFamilyRoutesByItsOwnRules)
{
    struct Case
    {
        ItemFamily family;
        Target target;
        Find find;
        bool needsIdentity;
        Removal removal;
        const char* typeName;
        // How a store finds the copies, and the family an item without user properties is found by.
        Lookup lookup;
        std::optional<ItemFamily> bareLookup;
        // Which of a period's operations check the item's type.
        bool periodFindsTyped;
        bool periodAddsTyped;
        // How a filing compares, and what it does with the copies.
        CopyComparison comparison;
        Duplicates duplicates;
        const char* addedBesideCounter;
        const char* failedReplaceText;
    };
    using C = CopyComparison;
    using D = Duplicates;
    const std::optional<ItemFamily> own;
    const Case cases[] {
        { ItemFamily::Generic, Target::OneByFirstDate, Find::Covering, true, Removal::ThroughCovering, "",
            Lookup::ByItemKind, ItemFamily::GenMessage, false, false, C::Generic, D::CompareEach, nullptr, nullptr },
        { ItemFamily::Mail, Target::OneByFirstDate, Find::Covering, false, Removal::ThroughCovering, "MailItem",
            Lookup::SearchList, own, false, false, C::Mail, D::KeepFirstEquivalent, nullptr, nullptr },
        { ItemFamily::GenMessage, Target::OneByFirstDate, Find::Covering, false, Removal::CopyItself, "",
            Lookup::SameObject, own, false, false, C::None, D::None, nullptr, nullptr },
        { ItemFamily::Appointment, Target::EveryReached, Find::Every, true, Removal::CopyItself, "AppointmentItem",
            Lookup::Identity, own, true, false, C::Appointment, D::ReplaceAll, nullptr, nullptr },
        { ItemFamily::Task, Target::EveryReached, Find::Every, true, Removal::CopyItself, "TaskItem", Lookup::Identity,
            own, true, false, C::Task, D::ReplaceAll, nullptr, "Failed to file update for Task: " },
        { ItemFamily::Contact, Target::OneByLastDate, Find::EveryFromFirstDate, true, Removal::CopyItself,
            "ContactItem", Lookup::Identity, own, true, true, C::Contact, D::AddWhenAnyDiffers, "NewItems", nullptr },
        { ItemFamily::DistList, Target::OneByLastDate, Find::EveryFromFirstDate, true, Removal::CopyItself,
            "DistListItem", Lookup::Identity, own, true, true, C::DistList, D::AddWhenAnyDiffers, "Updates", nullptr },
        { ItemFamily::Note, Target::OneByFirstDate, Find::Covering, true, Removal::CopyItself, "NoteItem",
            Lookup::Identity, own, false, false, C::Note, D::CompareEach, nullptr, nullptr },
    };
    for (const Case& expected : cases) {
        const FamilyRoute& route = FamilyRoute::of(expected.family);
        const int family = int(expected.family);
        EXPECT_EQ(route.target, expected.target) << family;
        EXPECT_EQ(route.find, expected.find) << family;
        EXPECT_EQ(route.needsIdentity, expected.needsIdentity) << family;
        EXPECT_EQ(route.removal, expected.removal) << family;
        EXPECT_EQ(route.typeName, QLatin1String(expected.typeName)) << family;
        // Only mail copies go through the covering holder; every other copy deletes itself.
        EXPECT_EQ(
            route.routedRemovalType, route.removal == Removal::ThroughCovering ? QStringLiteral("MailItem") : QString())
            << family;
        EXPECT_EQ(route.lookup, expected.lookup) << family;
        EXPECT_EQ(route.bareLookup, expected.bareLookup) << family;
        EXPECT_EQ(route.periodFindsTyped, expected.periodFindsTyped) << family;
        EXPECT_EQ(route.periodAddsTyped, expected.periodAddsTyped) << family;
        EXPECT_EQ(route.comparison, expected.comparison) << family;
        EXPECT_EQ(route.duplicates, expected.duplicates) << family;
        EXPECT_EQ(QLatin1String(route.addedBesideCounter), QLatin1String(expected.addedBesideCounter)) << family;
        EXPECT_EQ(QLatin1String(route.failedReplaceText), QLatin1String(expected.failedReplaceText)) << family;
    }
}

// The columns of a row agree with each other: what a policy needs is there, and nothing else is.
TEST(FamilyRouteTest, EachRowsColumnsFitItsPolicy)
{
    for (const FamilyRoute& route : FamilyRoute::all()) {
        const int family = int(route.family);
        // Only a family that files has a policy for the copies it finds.
        EXPECT_EQ(route.files(), route.duplicates != Duplicates::None) << family;
        // Every filing policy compares, so that no copy is made of what a copy holds.
        EXPECT_EQ(route.files(), route.comparison != CopyComparison::None) << family;
        EXPECT_EQ(route.duplicates == Duplicates::AddWhenAnyDiffers, route.addedBesideCounter != nullptr) << family;
        if (route.failedReplaceText) {
            EXPECT_EQ(route.duplicates, Duplicates::ReplaceAll) << family;
        }
        // A typed check needs a type, and a typed store look-up by identity needs one too.
        if (route.periodFindsTyped || route.periodAddsTyped || route.lookup == Lookup::Identity) {
            EXPECT_FALSE(route.typeName.isEmpty()) << family;
        }
        // An item of any type is found as its own kind is.
        if (route.files()) {
            EXPECT_EQ(route.typeName.isEmpty(), route.lookup == Lookup::ByItemKind) << family;
        }
        // The family a bare item is looked up by finds without an identity.
        if (route.bareLookup) {
            EXPECT_FALSE(FamilyRoute::of(*route.bareLookup).needsIdentity) << family;
        }
    }
}

// The recurring items of a type are gathered by the family of that type, and by none for another.
TEST(FamilyRouteTest, RecurringItemsAreGatheredByTheFamilyOfTheirType)
{
    EXPECT_EQ(FamilyRoute::gatheringType(QStringLiteral("AppointmentItem"))->family, ItemFamily::Appointment);
    EXPECT_EQ(FamilyRoute::gatheringType(QStringLiteral("TaskItem"))->family, ItemFamily::Task);
    for (const char* other : { "ContactItem", "MailItem", "", "taskitem" })
        EXPECT_EQ(FamilyRoute::gatheringType(QLatin1String(other)), nullptr) << other;
}

// A family has a member for each operation it has, named after the operation and the family.
TEST(FamilyRouteTest, TheMembersMatchTheOperationsAFamilyHas)
{
    QStringList filing;
    QStringList deleting;
    QStringList gathering;
    for (const FamilyRoute& route : FamilyRoute::all()) {
        const QString find = QString::fromLatin1(route.findMember);
        ASSERT_TRUE(find.startsWith(QLatin1String("Find"))) << qPrintable(find);
        const QString family = find.mid(4);
        EXPECT_EQ(route.name, family);
        EXPECT_EQ(itemFamilyName(route.family), family);
        EXPECT_EQ(route.files(), route.importMember != nullptr) << qPrintable(family);
        if (route.files()) {
            filing << family;
            EXPECT_EQ(QLatin1String(route.addMember), QStringLiteral("Add") + family);
            EXPECT_EQ(QLatin1String(route.importMember), QStringLiteral("Import") + family);
        }
        if (route.deleteMember) {
            deleting << family;
            EXPECT_EQ(QLatin1String(route.deleteMember), QStringLiteral("Delete") + family);
            EXPECT_EQ(route.removal, Removal::ThroughCovering) << qPrintable(family);
        }
        // What reaches every holder is what can reach past one: recurring appointments and tasks.
        EXPECT_EQ(route.gathersRecurences(), route.reachesEvery()) << qPrintable(family);
        if (route.gathersRecurences()) {
            gathering << family;
            EXPECT_EQ(QLatin1String(route.recurencesMember),
                QStringLiteral("GetExtended") + family.chopped(4) + QStringLiteral("Recurences"));
        }
    }
    EXPECT_EQ(filing,
        QStringList(
            { "GenericItem", "MailItem", "AppointmentItem", "TaskItem", "ContactItem", "DistListItem", "NoteItem" }));
    EXPECT_EQ(deleting, QStringList({ "GenericItem", "MailItem" }));
    EXPECT_EQ(gathering, QStringList({ "AppointmentItem", "TaskItem" }));
}

} // namespace
