/*
 * Drives a text box that accepts free text yet steps the number at its start, by calls and by real
 * key presses. The range limits stepping only: text set or typed stays as it is until a step
 * rewrites it.
 */
#include "platform/desktop/UpDownTextBox.h"
#include "tests/support/ReadyToType.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using qv::UpDownTextBox;

TEST(UpDownTextBoxTest, TakesAnyText)
{
    UpDownTextBox box;
    box.show();
    ASSERT_TRUE(qv::test::readyToType(box));
    QTest::keyClicks(&box, QStringLiteral(" 12 days!"));
    EXPECT_EQ(box.text(), QStringLiteral(" 12 days!"));
    box.setText(QStringLiteral(" "));
    EXPECT_EQ(box.text(), QStringLiteral(" "));
}

TEST(UpDownTextBoxTest, ArrowsStepTheLeadingNumberWithinTheRange)
{
    struct Case
    {
        const char* text;
        int steps;
        const char* expected;
    };
    const Case cases[] = {
        { "10", 1, "11" },
        { "10", -3, "7" },
        { " 12 days", 1, "13" },
        { "365", 1, "365" }, // the highest value holds
        { "1", -1, "1" }, // the lowest value holds
        { "900", -1, "365" }, // a number outside the range comes back into it
        { "abc", 1, "1" }, // no number: the lowest value
        { "", -1, "1" },
    };
    UpDownTextBox box;
    box.setRange(1, 365);
    for (const Case& c : cases) {
        box.setText(QString::fromLatin1(c.text));
        // A step replaces the whole text: \" 12 days\" is read as 12 and becomes 13, without the
        // space or the word. The result is clamped after stepping, so 900 - 1 = 899 comes back as
        // 365. Text without a number becomes the lowest value itself, not that value plus the
        // step.
        box.stepBy(c.steps);
        EXPECT_EQ(box.text(), QString::fromLatin1(c.expected)) << c.text << " by " << c.steps;
    }
}

TEST(UpDownTextBoxTest, KeysStepAndTheArrowsSwitchOffAtTheEnds)
{
    UpDownTextBox box;
    box.setRange(0, 10);
    box.setStep(5);
    box.setText(QStringLiteral("5"));
    box.show();
    ASSERT_TRUE(qv::test::readyToType(box));
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.text(), QStringLiteral("10"));
    // At the top only down is offered: another Up changes nothing.
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.text(), QStringLiteral("10"));
    // Two steps of 5 lead from 10 over 5 to 0, the lower end.
    QTest::keyClick(&box, Qt::Key_Down);
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.text(), QStringLiteral("0"));
}

TEST(UpDownTextBoxTest, TextChangesAreSignalled)
{
    UpDownTextBox box;
    QStringList seen;
    QObject::connect(&box, &UpDownTextBox::textChanged, &box, [&](const QString& text) { seen << text; });
    box.setText(QStringLiteral("3"));
    box.stepBy(1);
    // One signal for setText() and one for the step, in that order.
    EXPECT_EQ(seen, QStringList({ "3", "4" }));
}
