// The bus's naming rules, checked before a caller's text reaches libdbus.
#include "platform/automation/AutomationError.h"
#include "platform/automation/BusNames.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Runs accepted and refused texts through the checks for bus names, object paths and member names.
// The checks come in two forms, one that answers with a bool and one that throws an
// AutomationError. Each refused bus name is put to both, so that the two forms cannot drift apart.
TEST(BusNamesTest, BusNamesFollowTheBusRules)
{
    // Elements may start with a digit only in a unique name, one with a leading colon: ":1.42"
    // passes and "org.9qv" does not. The last name has 264 characters, over the bus's limit of
    // 255.
    const struct
    {
        QString name;
        bool valid;
    } cases[] = {
        { QStringLiteral(":1.42"), true },
        { QStringLiteral("org.qv.QVStowlet"), true },
        { QStringLiteral("org.qv-test._x"), true },
        { QStringLiteral(":1.2a-b"), true },
        { QString(), false },
        { QStringLiteral(":"), false },
        { QStringLiteral("é"), false },
        { QStringLiteral("org.qv.é"), false },
        { QStringLiteral("org"), false },
        { QStringLiteral("org..qv"), false },
        { QStringLiteral("org.qv."), false },
        { QStringLiteral("org.9qv"), false },
        { QStringLiteral("/org/qv"), false },
        { QStringLiteral("org.") + QString(260, u'a'), false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BusNames::isBusName(c.name), c.valid) << c.name.left(40).toStdString();
        if (!c.valid) {
            try {
                BusNames::requireBusName(c.name);
                ADD_FAILURE() << "accepted " << c.name.left(40).toStdString();
            } catch (const AutomationError& e) {
                EXPECT_EQ(e.number(), AutomationError::InvalidCall);
            }
        }
    }
}

TEST(BusNamesTest, PathsAndMembersFollowTheBusRules)
{
    for (const char* path : { "/", "/org/qv/Automation/12", "/a_b/C9" })
        EXPECT_TRUE(BusNames::isObjectPath(QString::fromLatin1(path))) << path;
    // Only the root path may end in a slash. A hyphen is refused here, though bus names allow it.
    for (const char* path : { "", "org/qv", "/org/", "//", "/org//qv", "/org/q-v", "/org/q.v" })
        EXPECT_FALSE(BusNames::isObjectPath(QString::fromLatin1(path))) << path;
    EXPECT_FALSE(BusNames::isObjectPath(QStringLiteral("/é")));
    for (const char* member : { "Log", "put_Value", "_x9" })
        EXPECT_TRUE(BusNames::isMemberName(QString::fromLatin1(member))) << member;
    // A member name is a single element, so a dot is refused too.
    for (const char* member : { "", "9Log", "Get.All", "a-b" })
        EXPECT_FALSE(BusNames::isMemberName(QString::fromLatin1(member))) << member;
    EXPECT_THROW(BusNames::requireMemberName(QStringLiteral("é")), AutomationError);
}

} // namespace
