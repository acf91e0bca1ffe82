// The panel's dialogs that take typed text take a person's keys, and Escape closes them, whatever
// popup they open meanwhile: the whole panel against the real engine and store on the private bus,
// under Xvfb with a window manager, the input given as a person gives it (through the X server's
// test devices). The text boxes and drop-downs of each dialog are found in the dialog itself.
#include "controlpanel/ControlStartup.h"
#include "controlpanel/shell/PanelWait.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/shell/QuickSetupPanel.h"
#include "controlpanel/tests/PanelTrayBusFixture.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ReadyToType.h"
#include "tests/support/WindowManagerHost.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using namespace qv::test;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);

// How long a person may wait for a key, a click or Escape to be taken: the tests' "about a second"
// on a loaded machine; a window that ignores its input ignores it for good.
constexpr int s_takenWithinMs = 2500;
// How long a completion list may take to come: its folder's listing is read on a thread of its own.
constexpr int s_listWithinMs = 10000;

bool key(const QString& keys)
{
    return DisplayInput::xdotool(QStringList { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30") }
        + keys.split(QLatin1Char(' ')));
}

bool clickAt(const QWidget& widget)
{
    const QPoint at = widget.mapToGlobal(widget.rect().center());
    return DisplayInput::xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
        QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1") });
}

QWidget* popup()
{
    return QApplication::activePopupWidget();
}

template <typename T> QList<T*> shownChildren(const QDialog& dialog)
{
    QList<T*> shown;
    for (T* child : dialog.findChildren<T*>()) {
        if (child->isVisible() && child->isEnabled())
            shown.append(child);
    }
    return shown;
}

// A person at the dialog: opens each drop-down and closes it with Escape, types into each text box
// (a "/" first, which opens a folder box's completion list, then more) and closes the list with
// Escape, and at last closes the dialog with Escape. What the dialog ignored is reported; a dialog
// left open is closed by the test, so that the next one can run.
class PersonAtDialog
{
public:
    explicit PersonAtDialog(const char* what)
        : m_what(what)
    {
    }

    void operator()(QDialog& dialog)
    {
        m_met = true;
        act(dialog);
        if (QWidget* open = popup())
            open->close();
        if (dialog.isVisible())
            dialog.reject();
    }

    bool met() const { return m_met; }
    bool closed() const { return m_closed; }
    qsizetype boxes() const { return m_boxes; }
    bool listed() const { return m_listed; }

private:
    void act(QDialog& dialog)
    {
        SCOPED_TRACE(m_what);
        ASSERT_TRUE(DisplayInput::runUntil([&] { return dialog.isActiveWindow(); }, 60000)) << "the dialog never came to the front";
        for (QComboBox* list : shownChildren<QComboBox>(dialog)) {
            SCOPED_TRACE(list->objectName().toStdString());
            ASSERT_TRUE(clickAt(*list));
            ASSERT_TRUE(DisplayInput::runUntil([] { return popup() != nullptr; }, s_takenWithinMs)) << "the drop-down did not open";
            ASSERT_TRUE(key(QStringLiteral("Escape")));
            ASSERT_TRUE(DisplayInput::runUntil([] { return popup() == nullptr; }, s_takenWithinMs))
                << "Escape left the drop-down open";
        }
        for (QLineEdit* box : shownChildren<QLineEdit>(dialog)) {
            SCOPED_TRACE(box->objectName().toStdString());
            ++m_boxes;
            ASSERT_TRUE(readyToType(*box));
            ASSERT_TRUE(key(QStringLiteral("ctrl+a BackSpace slash")));
            ASSERT_TRUE(DisplayInput::runUntil([&] { return box->text() == QStringLiteral("/"); }, s_takenWithinMs))
                << "the box did not take the keys: " << box->text().toStdString();
            // A box that completes folders lists the root's folders.
            if (box->completer() && DisplayInput::runUntil([] { return popup() != nullptr; }, s_listWithinMs))
                m_listed = true;
            ASSERT_TRUE(key(QStringLiteral("t m")));
            EXPECT_TRUE(DisplayInput::runUntil([&] { return box->text() == QStringLiteral("/tm"); }, s_takenWithinMs))
                << "the box did not take the keys after the list opened: " << box->text().toStdString();
            if (popup()) {
                ASSERT_TRUE(key(QStringLiteral("Escape")));
                ASSERT_TRUE(DisplayInput::runUntil([] { return popup() == nullptr; }, s_takenWithinMs))
                    << "Escape left the completion list open";
            }
            ASSERT_TRUE(dialog.isVisible());
        }
        for (QPlainTextEdit* box : shownChildren<QPlainTextEdit>(dialog)) {
            SCOPED_TRACE(box->objectName().toStdString());
            ++m_boxes;
            ASSERT_TRUE(readyToType(*box));
            ASSERT_TRUE(key(QStringLiteral("t m")));
            EXPECT_TRUE(DisplayInput::runUntil([&] { return box->toPlainText().endsWith(QStringLiteral("tm")); }, s_takenWithinMs))
                << "the box did not take the keys: " << box->toPlainText().toStdString();
        }
        ASSERT_TRUE(DisplayInput::runUntil([&] { return dialog.isActiveWindow(); }, s_takenWithinMs));
        ASSERT_TRUE(key(QStringLiteral("Escape")));
        m_closed = DisplayInput::runUntil([&] { return !dialog.isVisible(); }, s_takenWithinMs);
        EXPECT_TRUE(m_closed) << "Escape did not close the dialog";
    }

    const char* m_what;
    bool m_met = false;
    bool m_closed = false;
    qsizetype m_boxes = 0;
    bool m_listed = false;
};

class PanelDialogInputBusTest : public PanelTrayBusFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PanelTrayBusFixture::SetUp());
        m_windowManager = std::make_unique<WindowManagerHost>();
        ASSERT_TRUE(DisplayInput::runUntil([&] { return m_windowManager->isRunning(); }, 60000));
        startPanel(s_programDir);
        ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
    }

    void TearDown() override
    {
        MessageBox::clearAnswers();
        ModalDialog::clearAnswers();
        PanelBusFixture::TearDown();
        m_windowManager.reset();
    }

    template <typename T> T* control(const char* name) const
    {
        T* found = window()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void clickTab(const QString& key) const
    {
        auto* strip = control<QTabBar>("tabControlOptionsTabs");
        const int index = int(PopupWindow::tabKeys.indexOf(key));
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(index).center());
    }

    // The folder picker that the button opens, with a person at it.
    void atThePickerOf(const char* button)
    {
        auto* pressed = control<QPushButton>(button);
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(DisplayInput::runUntil([&] { return pressed->isVisible() && pressed->isEnabled(); }, 60000)) << button;
        PersonAtDialog person(button);
        FileDialogs::queueAnswer([&](QFileDialog& picker) { person(picker); });
        QTest::mouseClick(pressed, Qt::LeftButton);
        FileDialogs::clearAnswers();
        expectMet(person);
    }

    static void expectMet(const PersonAtDialog& person, bool lists = true)
    {
        EXPECT_TRUE(person.met());
        EXPECT_TRUE(person.closed());
        EXPECT_GT(person.boxes(), 0);
        if (lists) {
            EXPECT_TRUE(person.listed()) << "no completion list opened";
        }
    }

    std::unique_ptr<WindowManagerHost> m_windowManager;
};

// The folder pickers of the Storage & Backup tab, of the backup manager's Change and of the quick
// setup, and Send Diagnostics: each takes the keys typed into its text boxes also once a picker's
// completion list has opened, and Escape closes the list and then the dialog. (From the completion
// list on, every key, click and Escape was dropped, until the panel was killed.)
TEST_F(PanelDialogInputBusTest, EachDialogTakesTheKeysTypedIntoItAndEscapeClosesIt)
{
    // The folders are chosen while the archive is stopped.
    ASSERT_TRUE(readyToType(*window()));
    window()->cmdStopStartClick();
    ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->state() == PopupStates::ConfiguredVisible; }, 60000));
    clickTab(QStringLiteral("Backup"));
    atThePickerOf("cmdBaBrowseFolder");
    atThePickerOf("cmdBaBrowseBackup");

    // Send Diagnostics, from the Activity Log tab: its description box.
    PersonAtDialog diagnostics("cmdLoSendDiagnostics");
    ModalDialog::queueAnswer([&](QDialog& form) { diagnostics(form); });
    clickTab(QStringLiteral("Log"));
    auto* send = control<QPushButton>("cmdLoSendDiagnostics");
    ASSERT_TRUE(DisplayInput::runUntil([&] { return send->isVisible(); }, 60000));
    QTest::mouseClick(send, Qt::LeftButton);
    ModalDialog::clearAnswers();
    expectMet(diagnostics, false);
    clickTab(QStringLiteral("Backup"));

    // The backup manager, from Backup Now; its Change opens the picker.
    PersonAtDialog changePicker("cmdChange");
    bool managerMet = false;
    ModalDialog::queueAnswer([&](QDialog& manager) {
        managerMet = true;
        FileDialogs::queueAnswer([&](QFileDialog& picker) { changePicker(picker); });
        QTest::mouseClick(manager.findChild<QPushButton*>(QStringLiteral("cmdChange")), Qt::LeftButton);
        manager.close();
    });
    QTest::mouseClick(control<QPushButton>("cmdBaBackupNow"), Qt::LeftButton);
    ASSERT_TRUE(DisplayInput::runUntil([] { return !QApplication::activeModalWidget(); }, 60000));
    FileDialogs::clearAnswers();
    ModalDialog::clearAnswers();
    EXPECT_TRUE(managerMet);
    expectMet(changePicker);

    // Back to the quick setup, as the summary's button goes.
    MessageBox::queueAnswer(MessageBox::Button::Yes);
    window()->cmdSuSetupWizClick();
    ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->quickSetupPanel()->isVisible(); }, 60000));
    atThePickerOf("cmdBrowseStore");
    atThePickerOf("cmdBrowseBackup");
    MessageBox::takePrompts();
}

} // namespace
