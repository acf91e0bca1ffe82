// The one routing table of the handler families: every family has its row, the rules each level
// routes by, and the members a family has.
#include "engine/core/FamilyRoute.h"

#include "tests/support/PrintQString.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

using Target = FamilyRoute::Target;
using Find = FamilyRoute::Find;
using Removal = FamilyRoute::Removal;

const QList<ItemFamily> s_families { ItemFamily::Generic, ItemFamily::Mail, ItemFamily::GenMessage,
    ItemFamily::Appointment, ItemFamily::Task, ItemFamily::Contact, ItemFamily::DistList, ItemFamily::Note };

TEST(FamilyRouteTest, EveryFamilyHasItsOwnRow)
{
    ASSERT_EQ(FamilyRoute::all().size(), s_families.size());
    for (const ItemFamily family : s_families)
        EXPECT_EQ(FamilyRoute::of(family).family, family) << int(family);
}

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
    };
    const Case cases[] {
        { ItemFamily::Generic, Target::OneByFirstDate, Find::Covering, true, Removal::ThroughCovering, "" },
        { ItemFamily::Mail, Target::OneByFirstDate, Find::Covering, false, Removal::ThroughCovering, "MailItem" },
        { ItemFamily::GenMessage, Target::OneByFirstDate, Find::Covering, false, Removal::CopyItself, "" },
        { ItemFamily::Appointment, Target::EveryReached, Find::Every, true, Removal::CopyItself, "AppointmentItem" },
        { ItemFamily::Task, Target::EveryReached, Find::Every, true, Removal::CopyItself, "TaskItem" },
        { ItemFamily::Contact, Target::OneByLastDate, Find::EveryFromFirstDate, true, Removal::CopyItself,
            "ContactItem" },
        { ItemFamily::DistList, Target::OneByLastDate, Find::EveryFromFirstDate, true, Removal::CopyItself,
            "DistListItem" },
        { ItemFamily::Note, Target::OneByFirstDate, Find::Covering, true, Removal::CopyItself, "NoteItem" },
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
    }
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
