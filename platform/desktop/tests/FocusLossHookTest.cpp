#include "platform/desktop/FocusLossHook.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using qv::FocusLossHook;

namespace {

// A form with an editable combo box (the watched field), a text box and a button, and a second
// top-level window.
class FocusLossHookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&m_form);
        m_field = new QComboBox;
        m_field->setEditable(true);
        m_other = new QLineEdit;
        m_button = new QPushButton(QStringLiteral("Delete"));
        layout->addWidget(m_field);
        layout->addWidget(m_other);
        layout->addWidget(m_button);
        m_hook = new FocusLossHook(m_field);
        m_form.show();
        m_form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_form));
        m_field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_hook->holdsFocus(); }));
    }

    // What the application reports when the focus moves, as the window system would make it.
    static void focusMoves(QWidget* from, QWidget* to) { Q_EMIT qApp->focusChanged(from, to); }

    QWidget m_form;
    QWidget m_otherWindow;
    QComboBox* m_field = nullptr;
    QLineEdit* m_other = nullptr;
    QPushButton* m_button = nullptr;
    FocusLossHook* m_hook = nullptr;
};

} // namespace

TEST_F(FocusLossHookTest, FocusToAnotherControlOfTheFormIsALoss)
{
    QSignalSpy lost(m_hook, &FocusLossHook::focusLost);
    m_other->setFocus();
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(m_hook->holdsFocus());
    // Moving on between other controls is no further loss.
    m_button->setFocus();
    EXPECT_EQ(lost.count(), 1);
}

TEST_F(FocusLossHookTest, LossComesBeforeTheClickOfTheControlThatTakesTheFocus)
{
    QStringList order;
    QObject::connect(m_hook, &FocusLossHook::focusLost, m_hook, [&] { order << QStringLiteral("lost"); });
    QObject::connect(m_button, &QPushButton::clicked, m_button, [&] { order << QStringLiteral("clicked"); });
    m_button->setFocusPolicy(Qt::StrongFocus);
    QTest::mouseClick(m_button, Qt::LeftButton);
    EXPECT_EQ(order, QStringList({ "lost", "clicked" }));
}

TEST_F(FocusLossHookTest, PopupsOtherWindowsAndNoFocusAreNoLoss)
{
    QSignalSpy lost(m_hook, &FocusLossHook::focusLost);
    QMenu menu;
    QWidget* inField = m_field->lineEdit();
    focusMoves(inField, &menu); // a pop-up menu
    focusMoves(&menu, inField);
    focusMoves(inField, &m_otherWindow); // a message box or another window
    focusMoves(&m_otherWindow, inField);
    focusMoves(inField, nullptr); // another program
    focusMoves(nullptr, inField);
    focusMoves(inField, m_field); // within the field
    EXPECT_EQ(lost.count(), 0);
    EXPECT_TRUE(m_hook->holdsFocus());
}

TEST_F(FocusLossHookTest, BackFromAnotherWindowToAnotherControlIsTheLoss)
{
    QSignalSpy lost(m_hook, &FocusLossHook::focusLost);
    focusMoves(m_field->lineEdit(), &m_otherWindow);
    EXPECT_EQ(lost.count(), 0);
    // The form's focus moved on while the other window was active.
    focusMoves(&m_otherWindow, m_button);
    EXPECT_EQ(lost.count(), 1);
}
