/*
 * Checks the text prompt without a person at the screen: queued texts are handed out in order and
 * the prompts recorded, while a prompt with no queued text gives an empty one and is counted as
 * unanswered.
 */
#include "platform/desktop/InputBox.h"

#include "platform/desktop/UnansweredPrompts.h"

#include "tests/support/ExpectUnansweredPrompts.h"

#include <gtest/gtest.h>

using qv::InputBox;
using qv::UnansweredPrompts;

TEST(InputBoxTest, QueuedTextsAndCancel)
{
    // The count and the recorded prompts are static and outlast a test, so leftovers go first.
    UnansweredPrompts::reset();
    InputBox::takePrompts();
    InputBox::queueAnswer(QStringLiteral("New Entry"));
    InputBox::queueAnswer(QString()); // the user cancels
    EXPECT_EQ(InputBox::show(QStringLiteral("Name?"), QStringLiteral("Add"), QStringLiteral("x")),
        QStringLiteral("New Entry"));
    EXPECT_EQ(InputBox::show(QStringLiteral("Name?")), QString());
    const auto prompts = InputBox::takePrompts();
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts[0].title, QStringLiteral("Add"));
    EXPECT_EQ(prompts[0].defaultText, QStringLiteral("x"));
    // A queued cancel is an answer too, so nothing is counted.
    EXPECT_EQ(UnansweredPrompts::count(), 0);
}

TEST(InputBoxTest, UnansweredHeadlessBoxGivesEmptyText)
{
    const qv::test::ExpectUnansweredPrompts expected;
    UnansweredPrompts::reset();
    InputBox::clearAnswers();
    // The default text is not taken as the answer.
    EXPECT_EQ(InputBox::show(QStringLiteral("Name?"), {}, QStringLiteral("default")), QString());
    EXPECT_EQ(UnansweredPrompts::count(), 1);
}
