/*
 * Runs the message box on a static queue of answers. A queued button is returned by the next
 * show(), a queued function is handed the real box to act on, and a headless box with neither is
 * counted as unanswered and gives its most cautious button. Queue, recorded prompts and count are
 * shared by the whole process, so the fixture empties them before each test.
 */
#include "platform/desktop/MessageBox.h"

#include "platform/desktop/UnansweredPrompts.h"
#include "tests/support/ExpectUnansweredPrompts.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using qv::MessageBox;
using qv::UnansweredPrompts;

namespace {

class MessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageBox::clearAnswers();
        MessageBox::takePrompts();
        UnansweredPrompts::reset();
    }
    // Answers that a failed test did not use up must not reach a box shown by a later one.
    void TearDown() override { MessageBox::clearAnswers(); }
};

} // namespace

TEST_F(MessageBoxTest, QueuedAnswersComeBackInOrderWithoutShowingAnything)
{
    MessageBox::queueAnswer(MessageBox::Button::No);
    MessageBox::queueAnswer(MessageBox::Button::Yes);
    // The two queued buttons differ, so a queue that handed them out in reverse would fail here.
    EXPECT_EQ(MessageBox::show(QStringLiteral("Delete?"), MessageBox::Buttons::YesNo), MessageBox::Button::No);
    EXPECT_EQ(MessageBox::show(QStringLiteral("Really?"), MessageBox::Buttons::YesNo), MessageBox::Button::Yes);
    EXPECT_EQ(MessageBox::pendingAnswers(), 0);
    EXPECT_EQ(UnansweredPrompts::count(), 0);
}

TEST_F(MessageBoxTest, RecordsWhatWasAsked)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("QVStowletControl"));
    // Each box gets its answer queued beforehand, so that neither is treated as unanswered.
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    MessageBox::show(QStringLiteral("Unable to load file"));
    MessageBox::queueAnswer(MessageBox::Button::Cancel);
    MessageBox::show(QStringLiteral("Close?"), MessageBox::Buttons::OkCancel, QStringLiteral("Backup"),
        MessageBox::Icon::Question, MessageBox::Button::Cancel);
    const auto prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts[0].text, QStringLiteral("Unable to load file"));
    EXPECT_EQ(prompts[0].title, QStringLiteral("QVStowletControl")); // no title: the program's
    EXPECT_EQ(prompts[0].buttons, MessageBox::Buttons::Ok);
    EXPECT_EQ(prompts[0].defaultButton, MessageBox::Button::Ok);
    EXPECT_EQ(prompts[1].title, QStringLiteral("Backup"));
    EXPECT_EQ(prompts[1].icon, MessageBox::Icon::Question);
    EXPECT_EQ(prompts[1].defaultButton, MessageBox::Button::Cancel);
    // takePrompts() hands the records over and empties the list, so a second call finds nothing.
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
}

// A headless box that nobody answered must neither block nor pass as a "yes".
TEST_F(MessageBoxTest, UnansweredHeadlessBoxIsReportedAndGivesTheSafeAnswer)
{
    const qv::test::ExpectUnansweredPrompts expected;
    // The answers expected below hold for a headless run, so the test stops here in any other.
    ASSERT_TRUE(UnansweredPrompts::isHeadless());
    struct Case
    {
        MessageBox::Buttons buttons;
        MessageBox::Button safe;
    };
    // The expected button is Cancel where there is one, otherwise No, and Ok only where nothing
    // else is offered.
    const Case cases[] = { { MessageBox::Buttons::Ok, MessageBox::Button::Ok },
        { MessageBox::Buttons::OkCancel, MessageBox::Button::Cancel },
        { MessageBox::Buttons::YesNo, MessageBox::Button::No },
        { MessageBox::Buttons::YesNoCancel, MessageBox::Button::Cancel } };
    int reported = 0;
    for (const Case& c : cases) {
        // The default button is Yes for each case, so a YesNo box that fell back on its default
        // would give Yes instead of No.
        EXPECT_EQ(MessageBox::show(
                      QStringLiteral("Purge now?"), c.buttons, {}, MessageBox::Icon::None, MessageBox::Button::Yes),
            c.safe);
        // Each box must add exactly one report, so the count runs 1, 2, 3, 4.
        EXPECT_EQ(UnansweredPrompts::count(), ++reported);
    }
}

TEST_F(MessageBoxTest, QueuedAnswerTheBoxDoesNotOfferIsReported)
{
    const qv::test::ExpectUnansweredPrompts expected;
    MessageBox::queueAnswer(MessageBox::Button::Yes);
    // Yes is not among OK and Cancel, so the box falls back to Cancel as if nothing had been
    // queued.
    EXPECT_EQ(MessageBox::show(QStringLiteral("Close?"), MessageBox::Buttons::OkCancel), MessageBox::Button::Cancel);
    EXPECT_EQ(UnansweredPrompts::count(), 1);
}

// A queued person gets the box as it shows, inside its own event loop: what is due meanwhile runs,
// and the button the person clicks is the answer.
TEST_F(MessageBoxTest, AQueuedPersonAnswersTheShownBoxInItsOwnLoop)
{
    bool ranMeanwhile = false;
    QTimer meanwhile;
    meanwhile.setSingleShot(true);
    QObject::connect(&meanwhile, &QTimer::timeout, [&] { ranMeanwhile = true; });
    QString shownText;
    // The function runs while show() is still waiting, so the locals it captures by reference are
    // alive throughout.
    MessageBox::queueAnswer([&](QMessageBox& box) {
        shownText = box.text();
        meanwhile.start(10);
        // Processes events until the 10 ms timer has fired, for at most 5000 ms.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ranMeanwhile; }, 5000));
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    // An unanswered box of this kind gives Cancel, so Ok can only come from the click.
    EXPECT_EQ(MessageBox::show(QStringLiteral("Close anyway?"), MessageBox::Buttons::OkCancel), MessageBox::Button::Ok);
    EXPECT_EQ(shownText, QStringLiteral("Close anyway?"));
    EXPECT_TRUE(ranMeanwhile);
    EXPECT_EQ(MessageBox::pendingAnswers(), 0);
    EXPECT_EQ(UnansweredPrompts::count(), 0);
}
