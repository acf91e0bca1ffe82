/*
 * Checks that modal dialogs can be run without a person. Each exec() takes the next function from
 * a static queue and lets it act on the dialog while that is showing; with an empty queue in a
 * headless run, the dialog is rejected and counted as unanswered. The fixture clears the queue,
 * the list of shown titles and the count, because they outlast a test.
 */
#include "platform/desktop/ModalDialog.h"

#include "platform/desktop/UnansweredPrompts.h"
#include "tests/support/ExpectUnansweredPrompts.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using qv::ModalDialog;
using qv::UnansweredPrompts;

namespace {

class ModalDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModalDialog::clearAnswers();
        ModalDialog::takeShown();
        UnansweredPrompts::reset();
    }
    void TearDown() override { ModalDialog::clearAnswers(); }
};

// A dialog with an OK button, as the programs build theirs.
class OkDialog : public QDialog
{
public:
    OkDialog()
    {
        setWindowTitle(QStringLiteral("About"));
        ok = new QPushButton(QStringLiteral("OK"), this);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    QPushButton* ok;
};

} // namespace

TEST_F(ModalDialogTest, AQueuedAnswerActsOnTheShowingDialogInOrder)
{
    bool wasVisible = false;
    ModalDialog::queueAnswer([&](QDialog& dialog) {
        wasVisible = dialog.isVisible();
        // The cast holds because this test runs no dialogs other than OkDialog.
        QTest::mouseClick(static_cast<OkDialog&>(dialog).ok, Qt::LeftButton);
    });
    // Closing a dialog rejects it, so the second result differs from the first and shows which
    // answer went where.
    ModalDialog::queueAnswer([](QDialog& dialog) { dialog.close(); });

    OkDialog first;
    EXPECT_EQ(ModalDialog::exec(first), QDialog::Accepted);
    EXPECT_TRUE(wasVisible);
    OkDialog second;
    EXPECT_EQ(ModalDialog::exec(second), QDialog::Rejected);
    EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
    EXPECT_EQ(ModalDialog::takeShown(), QStringList({ QStringLiteral("About"), QStringLiteral("About") }));
    EXPECT_EQ(UnansweredPrompts::count(), 0);
}

// An answer that does nothing leaves the dialog to close itself, as a countdown does.
TEST_F(ModalDialogTest, ADialogMayCloseItselfWhileTheAnswerWaits)
{
    ModalDialog::queueAnswer([](QDialog&) {});
    OkDialog dialog;
    // 7 is neither Accepted (1) nor Rejected (0), so this result can only come from done().
    QTimer::singleShot(10, &dialog, [&] { dialog.done(7); });
    EXPECT_EQ(ModalDialog::exec(dialog), 7);
}

TEST_F(ModalDialogTest, AnUnansweredHeadlessDialogIsReportedAndClosedAsByItsCloseBox)
{
    qv::test::ExpectUnansweredPrompts expected;
    OkDialog dialog;
    bool rejected = false;
    // The signal tells a real rejection from a dialog that was merely hidden, whose result would
    // be 0 as well.
    QObject::connect(&dialog, &QDialog::rejected, [&] { rejected = true; });
    EXPECT_EQ(ModalDialog::exec(dialog), QDialog::Rejected);
    EXPECT_TRUE(rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(UnansweredPrompts::count(), 1);
}
