// The error log viewer's window against an in-process error log and configuration tree: the
// start-up, new entries on top, the filter and its rebuild, Clear and the list refill, the log
// file path, the bound on kept entries and the layout.
#include "errorviewer/ErrorViewerForm.h"

#include "interfaces/ConfigClient.h"
#include "config/ConfigEntry.h"
#include "errorlog/Error.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/ReadyToType.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Runs the viewer's window in the test's own process: entries logged through the client reach an
// Error object, whose events the window takes in later from its event loop. So a test starts the
// window, logs, lets the window settle and then compares the lines of the view. The log, the
// configuration tree and the window are new for each test of the fixture, while the clients'
// attachments and the queued message box answers are shared by the process and reset around each
// test. A last test without the fixture detaches the clients to see the start-up fail.
class ErrorViewerFormTest : public ::testing::Test
{
protected:
    // Both clients are attached before a window exists, because load() fails when it can reach
    // neither server. The three sections made here are the names that the filter list shows after
    // "All", in the same order.
    ErrorViewerFormTest()
    {
        ErrorLogClient::attachTo(error->handle());
        root->SetName(QStringLiteral("Root"), false);
        for (const char* section : { "Stowlet", "StowletControl", "ConfigViewer" })
            root->Entry(QStringLiteral("Componants.%1.Strings").arg(QLatin1String(section)), true);
        ConfigClient::attachTo(root->handle());
        // Answers and prompts outlive a test, so what an earlier one left is thrown away here.
        MessageBox::clearAnswers();
        MessageBox::takePrompts();
    }

    ~ErrorViewerFormTest() override
    {
        // The window goes first, while the clients it uses are still attached. After a test that
        // closed the window, the error log client is already detached and is detached again here.
        form.reset();
        ConfigClient::detach();
        ErrorLogClient::detach();
    }

    // Kept apart from the constructor so that a test can log or connect a listener before the
    // viewer runs. A failed load ends this function alone: the window is then not shown, and the
    // test itself goes on.
    void start()
    {
        form = std::make_unique<ErrorViewerForm>();
        ASSERT_TRUE(form->load());
        form->show();
    }

    template <typename T> T* child(const char* name) const
    {
        // EXPECT is used since a fatal assertion cannot stand in a function that returns a value.
        // A wrong name is reported here, and the caller still gets the null pointer.
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* filterBox() const { return child<QComboBox>("cboComponants"); }
    QLineEdit* pathBox() const { return child<QLineEdit>("txtLogFilePath"); }

    // Lets the window handle the entries heard, which it does from its event loop.
    void settle() const { EXPECT_TRUE(QTest::qWaitFor([&] { return !form->hasEntriesWaiting(); })); }
    // The view with each line cut down to its description ("" for an empty line).
    QStringList view() const
    {
        settle();
        // Lines are split at each line feed, so text that ends with one gives a last "" in the
        // list. Each line is then cut after its last " : ", so "... : Routine : - : D" becomes
        // "D". A description logged by a test must therefore not contain " : " itself.
        QStringList lines = child<QPlainTextEdit>("txtEntries")->toPlainText().split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = line.section(QStringLiteral(" : "), -1);
        return lines;
    }
    void log(const char* componant, const char* description) const
    {
        ErrorLogClient::log(QString::fromLatin1(componant), QStringLiteral("Module"), QStringLiteral("Routine"),
            QString::fromLatin1(description));
        // Before start() there is no window to wait for.
        if (form)
            settle();
    }
    // The user picks a text from the list.
    void pick(const QString& text)
    {
        const int index = filterBox()->findText(text);
        ASSERT_GE(index, 0);
        filterBox()->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user.
        // It also does nothing when the item is already current, so picking "All" again rebuilds
        // the view through this signal alone.
        emit filterBox()->activated(index);
    }
    QStringList listItems() const
    {
        QStringList items;
        for (int i = 0; i < filterBox()->count(); ++i)
            items << filterBox()->itemText(i);
        return items;
    }

    std::shared_ptr<Error> error = std::make_shared<Error>();
    std::shared_ptr<ConfigEntry> root = ConfigEntry::make();
    // Null until start() is called, which log() relies on.
    std::unique_ptr<ErrorViewerForm> form;
};

TEST_F(ErrorViewerFormTest, StartUpShowsAnEmptyViewTheFilterAllAndTheLogPath)
{
    log("Stowlet", "before the viewer");
    start();
    EXPECT_EQ(child<QPlainTextEdit>("txtEntries")->toPlainText(), QString());
    EXPECT_EQ(filterBox()->currentText(), QStringLiteral("All"));
    EXPECT_EQ(listItems(), QStringList({ "All", "Stowlet", "StowletControl", "ConfigViewer" }));
    EXPECT_EQ(pathBox()->text(), error->logFilePath());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Error Log"));
    EXPECT_EQ(child<QLabel>("lblColumnTitles")->text(),
        QStringLiteral("Date Time : Type : Componant : Module : Routine : Number : Description "));
    // The viewer keeps neither the entry logged before it ran nor the note of its own start.
    EXPECT_EQ(form->keptEntryCount(), 0);
}

TEST_F(ErrorViewerFormTest, NewEntriesGoOnTopAndARebuildListsThemOldestFirst)
{
    start();
    log("Stowlet", "A");
    log("Config", "B");
    log("Stowlet", "C");
    // An entry heard goes in above the rest, which leaves the empty line at the bottom. A rebuild
    // puts the empty line first and the entries below it, and the next entry heard, D, goes above
    // that empty line.
    EXPECT_EQ(view(), QStringList({ "C", "B", "A", "" }));
    pick(QStringLiteral("All"));
    EXPECT_EQ(view(), QStringList({ "", "A", "B", "C" }));
    log("Stowlet", "D");
    EXPECT_EQ(view(), QStringList({ "D", "", "A", "B", "C" }));
    // A line is the entry's whole text.
    EXPECT_TRUE(child<QPlainTextEdit>("txtEntries")
                    ->toPlainText()
                    .section(QLatin1Char('\n'), 0, 0)
                    .endsWith(QStringLiteral(" : Application : Stowlet : Module : Routine : - : D")));
}

TEST_F(ErrorViewerFormTest, TheFilterMatchesComponentsExactly)
{
    start();
    log("Stowlet", "A");
    log("Config", "B");
    log("Stowlet", "C");
    struct Case
    {
        const char* filter;
        QStringList shown;
    };
    // Case counts: "all" is taken as a component's name, not as the filter "All", and finds
    // nothing. "Config" is not in the list, yet typing it finds B.
    const Case cases[] = {
        { "Stowlet", { "", "A", "C" } },
        { "Config", { "", "B" } },
        { "all", { "" } },
        { "stowlet", { "" } },
        { "Nobody", { "" } },
        { "All", { "", "A", "B", "C" } },
    };
    for (const Case& c : cases) {
        // Sets the text without emitting activated, so the view has to follow the edited text
        // itself.
        filterBox()->setEditText(QString::fromLatin1(c.filter));
        EXPECT_EQ(view(), c.shown) << c.filter;
    }
    // Entries that do not match are kept all the same.
    filterBox()->setEditText(QStringLiteral("Nobody"));
    log("Stowlet", "E");
    EXPECT_EQ(view(), QStringList({ "" }));
    filterBox()->setEditText(QStringLiteral("Stowlet"));
    EXPECT_EQ(view(), QStringList({ "", "A", "C", "E" }));
}

TEST_F(ErrorViewerFormTest, ClearEmptiesOnlyTheViewAndOpeningTheListShowsTheKeptEntriesAgain)
{
    start();
    log("Stowlet", "A");
    log("Stowlet", "B");
    child<QPushButton>("cmdClear")->click();
    EXPECT_EQ(child<QPlainTextEdit>("txtEntries")->toPlainText(), QString());
    EXPECT_EQ(form->keptEntryCount(), 2);

    // Added while the window is open, so the name can get into the list only by a refill. Opening
    // the list does that, and also rebuilds the view, oldest first, from the entries that Clear
    // left kept.
    root->Entry(QStringLiteral("Componants.ErrorViewer.Strings"), true);
    filterBox()->showPopup();
    filterBox()->hidePopup();
    EXPECT_EQ(view(), QStringList({ "", "A", "B" }));
    EXPECT_EQ(filterBox()->currentText(), QStringLiteral("All"));
    EXPECT_EQ(listItems(), QStringList({ "All", "Stowlet", "StowletControl", "ConfigViewer", "ErrorViewer" }));
}

// The path used to be sent on every keystroke, so the log wrote to every unfinished path typed.
TEST_F(ErrorViewerFormTest, TheLogFilePathIsSetOnlyWhenTheEditIsConfirmed)
{
    start();
    const QString before = error->logFilePath();
    const QString wanted = QDir::temp().filePath(QStringLiteral("viewer-log.txt"));
    ASSERT_TRUE(qv::test::readyToType(*pathBox()));
    // With the old path selected, the first key typed replaces it.
    pathBox()->selectAll();
    QTest::keyClicks(pathBox(), wanted);
    EXPECT_EQ(error->logFilePath(), before);
    QTest::keyClick(pathBox(), Qt::Key_Return);
    EXPECT_EQ(error->logFilePath(), wanted);

    // Leaving the box confirms as well; leaving it unchanged sets nothing.
    const QString other = QDir::temp().filePath(QStringLiteral("other-log.txt"));
    pathBox()->selectAll();
    QTest::keyClicks(pathBox(), other);
    // The event is sent straight to the box, so the test needs no other widget to take the focus.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(pathBox(), &focusOut);
    EXPECT_EQ(error->logFilePath(), other);
    // The log's path is put back behind the box, which still shows the other path. If leaving the
    // box unchanged sent its text again, the log would go back to that other path.
    error->setLogFilePath(before);
    QCoreApplication::sendEvent(pathBox(), &focusOut);
    EXPECT_EQ(error->logFilePath(), before);
}

// Every entry used to be kept for the life of the window.
TEST_F(ErrorViewerFormTest, OnlyTheNewestEntriesAreKept)
{
    start();
    // Heard a hundred at a time, so that the view grows past its bound.
    const int logged = ErrorViewerForm::maxKeptEntries + 5;
    for (int i = 1; i <= logged; ++i) {
        // Calls the client directly because the log() helper would settle after each entry, and
        // the view would never take in a batch.
        ErrorLogClient::log(
            QStringLiteral("Stowlet"), QStringLiteral("Module"), QStringLiteral("Routine"), QString::number(i));
        if (i % 100 == 0)
            settle();
    }
    settle();
    EXPECT_EQ(form->keptEntryCount(), ErrorViewerForm::maxKeptEntries);
    // The newest lines, as many as entries are kept, and the empty last line.
    QStringList shown = view();
    EXPECT_EQ(shown.size(), ErrorViewerForm::maxKeptEntries + 1);
    EXPECT_EQ(shown.first(), QString::number(logged));
    // The line at index i shows the number logged - i. With 2,000 kept, 2,005 are logged, and
    // index 1,999 shows 2,005 - 1,999 = 6: entries 1 to 5 are gone.
    EXPECT_EQ(shown.value(ErrorViewerForm::maxKeptEntries - 1), QStringLiteral("6"));
    EXPECT_EQ(shown.last(), QString());
    pick(QStringLiteral("All"));
    shown = view();
    EXPECT_EQ(shown.size(), ErrorViewerForm::maxKeptEntries + 1);
    // After the rebuild index 0 is the empty line, so the oldest kept entry, 6, is at index 1 and
    // the newest at index 2,000.
    EXPECT_EQ(shown.value(1), QStringLiteral("6"));
    EXPECT_EQ(shown.last(), QString::number(logged));
}

TEST_F(ErrorViewerFormTest, UnloadNotesTheStopAndListensNoMore)
{
    QStringList texts;
    // Connected before the window starts, so that the start note is the first text heard.
    EventConnection listener(error->handle(), [&](const QString&, QVariantList& args) {
        texts << toHandle(args.value(0)).get(QStringLiteral("Text")).toString();
    });
    start();
    form->close();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.first().contains(QStringLiteral(" : Start : ErrorViewer")));
    EXPECT_TRUE(texts.last().contains(QStringLiteral(" : Stop : ErrorViewer")));
    const QString shown = child<QPlainTextEdit>("txtEntries")->toPlainText();
    // Logged on the Error object itself, since closing the window has detached the client.
    error->Log(QStringLiteral("Stowlet"), QStringLiteral("Module"), QStringLiteral("Routine"), QStringLiteral("late"));
    EXPECT_EQ(child<QPlainTextEdit>("txtEntries")->toPlainText(), shown);
    EXPECT_FALSE(ErrorLogClient::isAttached());
}

TEST_F(ErrorViewerFormTest, TheBottomRowFollowsTheWindowAndASmallWindowLeavesControlsInPlace)
{
    start();
    auto* clear = child<QPushButton>("cmdClear");
    auto* entries = child<QPlainTextEdit>("txtEntries");
    const QRect clear0 = clear->geometry();
    const QRect entries0 = entries->geometry();
    form->resize(form->width() + 150, form->height() + 60);
    EXPECT_EQ(clear->x(), clear0.x() + 150);
    EXPECT_EQ(clear->y(), clear0.y() + 60);
    EXPECT_EQ(entries->width(), entries0.width() + 150);
    EXPECT_EQ(entries->height(), entries0.height() + 60);
    EXPECT_GT(child<QComboBox>("cboComponants")->y(), entries->geometry().bottom());

    // Too small for the entries box: it stays as it was, and nothing is logged.
    QStringList texts;
    // Connected after the start, so the start note is not among the texts and anything heard comes
    // from the resize.
    EventConnection listener(error->handle(), [&](const QString&, QVariantList& args) {
        texts << toHandle(args.value(0)).get(QStringLiteral("Text")).toString();
    });
    const QRect entries1 = entries->geometry();
    form->resize(40, 40);
    EXPECT_EQ(entries->geometry(), entries1);
    EXPECT_TRUE(texts.isEmpty());
}

TEST_F(ErrorViewerFormTest, ScreenshotOfAPopulatedLog)
{
    start();
    log("StowletControl", "Current State: Running Event: Stop");
    ErrorLogClient::log(QStringLiteral("Config"), QStringLiteral("ConfigEntry"), QStringLiteral("SetContent"),
        QStringLiteral("Type mismatch"), 13);
    log("Stowlet", "Unknown event 9 in State 2");
    ErrorLogClient::noteStart(QStringLiteral("ConfigViewer"));
    // Four entries, the start note being one of them, and the empty last line. This is checked on
    // every run, while the picture is saved only when the variable names a folder.
    EXPECT_EQ(view().size(), 5);
    if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        form->grab().save(QDir(dir).filePath(QStringLiteral("error-viewer.png")));
    }
}

// ---- servers out of reach

// This binary's bus address leads nowhere, so neither server can be reached.
TEST(ErrorViewerStartUpTest, AnUnreachableServerIsShownAndEndsTheStartUp)
{
    // There is no fixture here, so attachments and prompts left by earlier tests are cleared by
    // hand.
    ConfigClient::detach();
    ErrorLogClient::detach();
    MessageBox::takePrompts();
    // Each failing load shows one message box, so one answer is queued before each.
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    {
        ErrorViewerForm form;
        EXPECT_FALSE(form.load());
    }
    // With the error log in this process, the configuration is what is missing.
    const auto error = std::make_shared<Error>();
    ErrorLogClient::attachTo(error->handle());
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    {
        ErrorViewerForm form;
        EXPECT_FALSE(form.load());
    }
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    // Two prompts for two loads: the first load stops at the error log and does not go on to
    // report the configuration too.
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts.at(0).text, QStringLiteral("Unrecoverable Error - Unable to attach to Error Log"));
    EXPECT_EQ(prompts.at(1).text, QStringLiteral("Unrecoverable Error - Unable to attach to Config"));
    // A start-up that fails at the configuration also lets go of the error log, which this test
    // had attached itself.
    EXPECT_FALSE(ErrorLogClient::isAttached());
}

} // namespace
