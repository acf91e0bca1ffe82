// The panel's dialogs that take typed text take a person's keys, and Escape closes them, whatever
// popup they open meanwhile: the whole panel against the real engine and store on the private bus,
// under Xvfb with a window manager, the input given as a person gives it (through the X server's
// test devices). The text boxes and drop-downs of each dialog are found in the dialog itself. A
// window thread that stops serving its input for good ends the test program as a failure.
#include "controlpanel/ControlStartup.h"
#include "controlpanel/shell/PanelWait.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/shell/QuickSetupPanel.h"
#include "controlpanel/tests/PanelTrayBusFixture.h"
#include "interfaces/HistoryRef.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ReadyToType.h"
#include "tests/support/TestHome.h"
#include "tests/support/WindowManagerHost.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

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

// Types the text key by key.
bool typeText(const QString& text)
{
    return DisplayInput::xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
}

// Ends the test program as a failure when the window thread has served no event for the bound (a
// person's keys, clicks and Escape are then ignored for good), naming what the test was doing: a
// window blocked in a read that never returns would otherwise hold the test until ctest's own
// timeout. The window thread beats on a timer; another thread watches the beat.
class WindowThreadWatch
{
public:
    explicit WindowThreadWatch(std::chrono::seconds bound)
        : m_bound(bound)
    {
        QObject::connect(&m_beat, &QTimer::timeout, [this] { m_lastBeat = now(); });
        m_beat.start(100);
        m_watch = std::thread([this] { watch(); });
    }
    ~WindowThreadWatch()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_watch.join();
    }
    WindowThreadWatch(const WindowThreadWatch&) = delete;
    WindowThreadWatch& operator=(const WindowThreadWatch&) = delete;

    void doing(std::string what)
    {
        const std::lock_guard lock(m_mutex);
        m_doing = std::move(what);
    }

private:
    static std::chrono::steady_clock::rep now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
            const auto silent = std::chrono::steady_clock::duration(now() - m_lastBeat);
            if (silent < m_bound)
                continue;
            std::fprintf(stderr,
                "FAILED: the window thread served no input for %lld s while %s; the window ignores a person's "
                "keys for good\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(silent).count()),
                m_doing.c_str());
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    }

    const std::chrono::steady_clock::duration m_bound;
    QTimer m_beat;
    std::atomic<std::chrono::steady_clock::rep> m_lastBeat { now() };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::string m_doing = "starting";
    std::thread m_watch;
};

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

// A person at a folder picker who types the system's own folders into its folder box, each followed
// by more letters: the box takes every key, whatever the folder lists (kernel files, devices,
// pipes), and Escape closes the completion list and then the picker.
void typeSystemFolders(QFileDialog& picker, const std::string& what, WindowThreadWatch& watch)
{
    SCOPED_TRACE(what);
    ASSERT_TRUE(DisplayInput::runUntil([&] { return picker.isActiveWindow(); }, 60000)) << "the picker never came to the front";
    const QList<QLineEdit*> boxes = shownChildren<QLineEdit>(picker);
    ASSERT_EQ(boxes.size(), 1);
    QLineEdit& box = *boxes.constFirst();
    for (const QString& folder : { QStringLiteral("/proc/"), QStringLiteral("/sys/"), QStringLiteral("/dev/") }) {
        SCOPED_TRACE(folder.toStdString());
        watch.doing(what + " listed " + folder.toStdString());
        ASSERT_TRUE(readyToType(box));
        ASSERT_TRUE(key(QStringLiteral("ctrl+a BackSpace")));
        ASSERT_TRUE(typeText(folder));
        EXPECT_TRUE(DisplayInput::runUntil([&] { return box.text() == folder; }, s_takenWithinMs))
            << "the box did not take the keys: " << box.text().toStdString();
        // The folder's listing comes as the completion list, read on a thread of its own.
        DisplayInput::runUntil([] { return popup() != nullptr; }, s_listWithinMs);
        // More letters, each once the one before has shown, as a person checks what they type.
        QString typedSoFar = folder;
        for (const QString& letter : { QStringLiteral("q"), QStringLiteral("z") }) {
            typedSoFar += letter;
            ASSERT_TRUE(typeText(letter));
            EXPECT_TRUE(DisplayInput::runUntil([&] { return box.text() == typedSoFar; }, s_takenWithinMs))
                << "the box did not take the keys after the folder was listed: " << box.text().toStdString();
        }
        if (popup()) {
            ASSERT_TRUE(key(QStringLiteral("Escape")));
            ASSERT_TRUE(DisplayInput::runUntil([] { return popup() == nullptr; }, s_takenWithinMs))
                << "Escape left the completion list open";
        }
    }
    watch.doing(what + " closed with Escape");
    ASSERT_TRUE(DisplayInput::runUntil([&] { return picker.isActiveWindow(); }, s_takenWithinMs));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(DisplayInput::runUntil([&] { return !picker.isVisible(); }, s_takenWithinMs))
        << "Escape did not close the picker";
}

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


    void clickTab(const QString& key) const
    {
        auto* strip = control<QTabBar>("tabControlOptionsTabs");
        const int index = int(PopupWindow::tabKeys.indexOf(key));
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(index).center());
    }

    // The answer that puts the person at the next picker and closes it after them if they left it
    // open; met tells that the picker opened.
    static FileDialogs::DialogAnswer personAtPicker(const std::function<void(QFileDialog&)>& person, bool& met)
    {
        return [&person, &met](QFileDialog& picker) {
            met = true;
            person(picker);
            if (QWidget* open = popup())
                open->close();
            if (picker.isVisible())
                picker.reject();
        };
    }

    // Every folder picker of the panel, each opened by its button as a person opens it, with the
    // person at it: the Storage & Backup tab's two (chosen while the archive is stopped), the backup
    // manager's Change (from Backup Now) and the quick setup's two (back to it as the summary's
    // button goes); between two pickers, between is called. Each picker opened, and each went
    // through the one folder browser.
    void atEachFolderPicker(const std::function<void(const char* button, QFileDialog&)>& person,
        const std::function<void()>& between = [] {})
    {
        // The picker that the button opens, with the person at it.
        const auto at = [&](const char* button) {
            auto* pressed = control<QPushButton>(button);
            ASSERT_TRUE(pressed);
            ASSERT_TRUE(DisplayInput::runUntil([&] { return pressed->isVisible() && pressed->isEnabled(); }, 60000))
                << button;
            bool met = false;
            const std::function<void(QFileDialog&)> atIt = [&](QFileDialog& picker) { person(button, picker); };
            FileDialogs::queueAnswer(personAtPicker(atIt, met));
            QTest::mouseClick(pressed, Qt::LeftButton);
            FileDialogs::clearAnswers();
            EXPECT_TRUE(met) << button << " opened no picker";
            between();
        };
        FileDialogs::takeShown();
        ASSERT_TRUE(readyToType(*window()));
        window()->cmdStopStartClick();
        ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->state() == PopupStates::ConfiguredVisible; }, 60000));
        clickTab(QStringLiteral("Backup"));
        at("cmdBaBrowseFolder");
        at("cmdBaBrowseBackup");

        bool changeMet = false;
        const std::function<void(QFileDialog&)> atChange = [&](QFileDialog& picker) { person("cmdChange", picker); };
        ModalDialog::queueAnswer([&](QDialog& manager) {
            FileDialogs::queueAnswer(personAtPicker(atChange, changeMet));
            QTest::mouseClick(manager.findChild<QPushButton*>(QStringLiteral("cmdChange")), Qt::LeftButton);
            manager.close();
        });
        QTest::mouseClick(control<QPushButton>("cmdBaBackupNow"), Qt::LeftButton);
        ASSERT_TRUE(DisplayInput::runUntil([] { return !QApplication::activeModalWidget(); }, 60000));
        FileDialogs::clearAnswers();
        ModalDialog::clearAnswers();
        EXPECT_TRUE(changeMet) << "the backup manager's Change opened no picker";
        between();

        MessageBox::queueAnswer(MessageBox::Button::Yes);
        window()->cmdSuSetupWizClick();
        ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->quickSetupPanel()->isVisible(); }, 60000));
        at("cmdBrowseStore");
        at("cmdBrowseBackup");
        MessageBox::takePrompts();
        const QList<FileDialogs::Shown> shown = FileDialogs::takeShown();
        EXPECT_EQ(shown.size(), 5);
        for (const FileDialogs::Shown& picker : shown)
            EXPECT_EQ(picker.kind, FileDialogs::Kind::Folder);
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
    // Send Diagnostics, from the Activity Log tab: its description box.
    PersonAtDialog diagnostics("cmdLoSendDiagnostics");
    ModalDialog::queueAnswer([&](QDialog& form) { diagnostics(form); });
    clickTab(QStringLiteral("Log"));
    auto* send = control<QPushButton>("cmdLoSendDiagnostics");
    ASSERT_TRUE(DisplayInput::runUntil([&] { return send->isVisible(); }, 60000));
    QTest::mouseClick(send, Qt::LeftButton);
    ModalDialog::clearAnswers();
    expectMet(diagnostics, false);

    atEachFolderPicker([](const char* button, QFileDialog& picker) {
        PersonAtDialog person(button);
        person(picker);
        expectMet(person);
    });
}

// Each folder picker lists the system's own folders, /proc, /sys and /dev, and keeps taking the keys
// typed after them; Escape closes it. (The picker read each listed file to guess its type, and a
// read of /proc/kmsg never returned: the panel ignored every key, click and its tray menu until it
// was killed.)
TEST_F(PanelDialogInputBusTest, EachFolderPickerListsTheSystemsFoldersAndTakesTheKeysTypedAfterThem)
{
    WindowThreadWatch watch(std::chrono::seconds(30));
    atEachFolderPicker(
        [&](const char* button, QFileDialog& picker) { typeSystemFolders(picker, button, watch); },
        [&] { watch.doing("between two pickers"); });
}

// A new store or backup folder two or three levels below an existing folder, typed with real keys
// into the Storage & Backup tab's boxes or the quick setup's, is made whole and taken with
// no question. One that cannot be made (below a link that leads nowhere) is asked about once: agreed
// to, it is taken at every later focus change of its box without the question. (Only the last level
// was ever made: every new folder below a new one was met with the question, and Yes stored it
// unmade and brought the question back at each later focus change.)
TEST_F(PanelDialogInputBusTest, ANewFolderIsMadeWholeAndOneThatCannotBeIsAskedAboutOnce)
{
    const QDir typed(QDir(testHome()).filePath(QStringLiteral("typed")));
    ASSERT_TRUE(typed.mkpath(QStringLiteral(".")));
    const QString nowhere = typed.filePath(QStringLiteral("leads-nowhere"));
    ASSERT_TRUE(QFile::link(typed.filePath(QStringLiteral("gone/folder")), nowhere));
    const auto history = [&] { return window()->engine().History(); };
    const auto typeAndTab = [&](QLineEdit& box, const QString& text) {
        ASSERT_TRUE(readyToType(box));
        ASSERT_TRUE(key(QStringLiteral("ctrl+a BackSpace")));
        ASSERT_TRUE(typeText(text));
        ASSERT_TRUE(DisplayInput::runUntil([&] { return box.text() == text; }, 60000))
            << "the box did not take the keys: " << box.text().toStdString();
        ASSERT_TRUE(key(QStringLiteral("Tab")));
        ASSERT_TRUE(DisplayInput::runUntil([&] { return !box.hasFocus(); }, s_takenWithinMs));
    };

    ASSERT_TRUE(readyToType(*window()));
    window()->cmdStopStartClick();
    ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->state() == PopupStates::ConfiguredVisible; }, 60000));
    clickTab(QStringLiteral("Backup"));
    auto* storeBox = control<QLineEdit>("txtBaFolder");
    auto* backupBox = control<QLineEdit>("txtBaBackupFolder");
    ASSERT_TRUE(DisplayInput::runUntil([&] { return storeBox->isVisible() && storeBox->isEnabled(); }, 60000));
    MessageBox::takePrompts();
    const struct
    {
        QLineEdit* box;
        const char* folder;
    } nested[] = {
        { storeBox, "stores/two" },
        { storeBox, "stores/three/levels" },
        { backupBox, "backups/two" },
        { backupBox, "backups/three/levels" },
    };
    for (const auto& c : nested) {
        const QString folder = typed.filePath(QString::fromLatin1(c.folder));
        SCOPED_TRACE(folder.toStdString());
        // A spare answer, which a question would take.
        MessageBox::queueAnswer(MessageBox::Button::No);
        typeAndTab(*c.box, folder);
        EXPECT_TRUE(MessageBox::takePrompts().isEmpty()) << "a question about a folder that could be made";
        EXPECT_EQ(MessageBox::pendingAnswers(), 1);
        MessageBox::clearAnswers();
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(c.box == storeBox ? history().StorePath() : history().BackupPath(), folder);
        EXPECT_EQ(c.box->text(), folder);
    }

    // Below the link that leads nowhere: asked once, and Yes stores it as typed. A spare answer for
    // each later focus change, which no question may take.
    const QString unmade = nowhere + QStringLiteral("/stores");
    for (int answer = 0; answer < 3; ++answer)
        MessageBox::queueAnswer(MessageBox::Button::Yes);
    typeAndTab(*storeBox, unmade);
    for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
        ASSERT_TRUE(DisplayInput::runUntil([&] { return storeBox->hasFocus(); }, s_takenWithinMs));
        ASSERT_TRUE(key(QStringLiteral("Tab")));
        ASSERT_TRUE(DisplayInput::runUntil([&] { return !storeBox->hasFocus(); }, s_takenWithinMs));
    }
    QStringList asked;
    for (const MessageBox::Prompt& prompt : MessageBox::takePrompts())
        asked.append(prompt.text);
    EXPECT_EQ(asked, QStringList { QStringLiteral(
                         "The store folder does not exist and could not be made. Use it as typed anyway?") });
    EXPECT_EQ(MessageBox::pendingAnswers(), 2);
    MessageBox::clearAnswers();
    EXPECT_EQ(history().StorePath(), unmade);
    EXPECT_EQ(storeBox->text(), unmade);

    // The quick setup's store folder three levels below and its backup folder two levels below are
    // made by OK with no question; the archive is set up to start later.
    MessageBox::queueAnswer(MessageBox::Button::Yes); // back to the quick setup
    window()->cmdSuSetupWizClick();
    ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->quickSetupPanel()->isVisible(); }, 60000));
    MessageBox::takePrompts();
    const QString setUp = typed.filePath(QStringLiteral("setup/three/levels"));
    typeAndTab(*control<QLineEdit>("txtStorePath"), setUp);
    const QString setUpBackups = typed.filePath(QStringLiteral("setup-backups/two"));
    typeAndTab(*control<QLineEdit>("txtBackupPath"), setUpBackups);
    ModalDialog::queueAnswer([](QDialog& start) { start.reject(); });
    for (int answer = 0; answer < 4; ++answer)
        MessageBox::queueAnswer(MessageBox::Button::Ok);
    ASSERT_TRUE(clickAt(*control<QPushButton>("cmdOK")));
    ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->state() == PopupStates::ConfiguredVisible; }, 60000));
    asked.clear();
    for (const MessageBox::Prompt& prompt : MessageBox::takePrompts())
        asked.append(prompt.text);
    MessageBox::clearAnswers();
    EXPECT_TRUE(asked.contains(QStringLiteral("Stowlet is set up and waits to be started from its control panel.")))
        << asked.join(QLatin1Char('|')).toStdString();
    for (const char* question : { "The store folder does not exist and could not be made. Use it as typed anyway?",
             "The backup folder does not exist and could not be made. Use it as typed anyway?" })
        EXPECT_FALSE(asked.contains(QString::fromLatin1(question))) << question;
    EXPECT_TRUE(QFileInfo(setUp).isDir());
    EXPECT_TRUE(QFileInfo(setUpBackups).isDir());
    EXPECT_EQ(history().StorePath(), setUp);
    EXPECT_EQ(history().BackupPath(), setUpBackups);
}

} // namespace
