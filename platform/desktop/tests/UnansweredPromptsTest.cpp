/*
 * Checks that a report reaches the handler set at that moment and is counted with or without one.
 */
#include "platform/desktop/UnansweredPrompts.h"

#include "tests/support/ExpectUnansweredPrompts.h"

#include <gtest/gtest.h>

using qv::UnansweredPrompts;

TEST(UnansweredPromptsTest, HandlerSeesEveryReport)
{
    const qv::test::ExpectUnansweredPrompts expected;
    UnansweredPrompts::reset();
    QStringList seen;
    UnansweredPrompts::setHandler([&seen](const QString& what) { seen.append(what); });
    UnansweredPrompts::report(QStringLiteral("message box \"x\""));
    // An empty handler ends the delivery, so the second report is counted but not seen.
    UnansweredPrompts::setHandler({});
    UnansweredPrompts::report(QStringLiteral("input box \"y\""));
    EXPECT_EQ(seen, QStringList { QStringLiteral("message box \"x\"") });
    EXPECT_EQ(UnansweredPrompts::count(), 2);
    EXPECT_TRUE(UnansweredPrompts::isHeadless());
}
