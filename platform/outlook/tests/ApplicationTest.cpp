/*
 * Drives the mail object model through its public calls and its real Qt windows, and checks that
 * the two agree. A test starts from the application and session the fixture holds, opens
 * explorers, inspectors, pickers or mails from them, then acts either on the object or on the
 * widget found by its object name. Signal spies and counters show how often an event was raised,
 * and items fetched again by ID or from a folder show what was really stored. The dialog answers
 * and the unanswered-prompt handler are shared by the process, so the picker tests clear them
 * before relying on counts.
 */
#include "platform/outlook/Attachments.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Explorer.h"
#include "platform/outlook/Explorers.h"
#include "platform/outlook/FolderPicker.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/UnansweredPrompts.h"
#include "tests/support/ExpectUnansweredPrompts.h"
#include "platform/outlook/Inspector.h"
#include "platform/outlook/Inspectors.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/outlook/Recipients.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

using namespace qv::outlook;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ApplicationTest : public OutlookFixture
{
};

// The import wizard's road: open an explorer on the Inbox, follow its folder switches, and
// take the folder it shows when it closes.
TEST_F(ApplicationTest, explorerEventsAndCounts)
{
    const auto explorers = m_app->explorers();
    const auto explorer = explorers->add(inbox(), 0);
    EXPECT_EQ(explorers->count(), 1);
    EXPECT_EQ(explorer->currentFolder()->folderPath(), QStringLiteral("\\\\Mailbox\\Inbox"));
    QSignalSpy switched(explorer.get(), &Explorer::folderSwitch);
    QSignalSpy closing(explorer.get(), &Explorer::closing);
    explorer->display();
    explorer->setCurrentFolder(m_session->getDefaultFolder(NameSpace::FolderTasks));
    EXPECT_EQ(switched.count(), 1);
    EXPECT_EQ(explorer->currentFolder()->name(), QStringLiteral("Tasks"));
    explorer->close();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(explorers->count(), 0);
    // A closed explorer refuses a folder change with an Error, but closing it again is harmless
    // and raises no second event: the count stays 1.
    EXPECT_THROW(explorer->setCurrentFolder(inbox()), Error);
    explorer->close();
    EXPECT_EQ(closing.count(), 1);
}

namespace {
// Finds a window by object name among the visible ones, so one that is closed but not yet deleted
// is not matched. Returns null when there is none; callers assert on it before use.
QWidget* topLevel(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName && widget->isVisible())
            return widget;
    }
    return nullptr;
}
} // namespace

// The user browses in the explorer's window and closes it.
TEST_F(ApplicationTest, explorerWindowDrivesTheEvents)
{
    const auto explorer = m_app->explorers()->add(inbox(), 0);
    QSignalSpy switched(explorer.get(), &Explorer::folderSwitch);
    QSignalSpy closing(explorer.get(), &Explorer::closing);
    explorer->display();
    // The tree is itself the top-level window, so closing it further down closes the explorer. The
    // cast gives null both for a missing window and for a widget of another type.
    auto* tree = qobject_cast<QTreeWidget*>(topLevel(QStringLiteral("explorerFolderTree")));
    ASSERT_TRUE(tree);
    ASSERT_TRUE(tree->currentItem());
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Inbox"));
    // Calendar sits below the mailbox's root, hence the recursive search; value(0) turns an empty
    // result into null instead of reading past the list.
    const auto calendar = tree->findItems(QStringLiteral("Calendar"), Qt::MatchRecursive).value(0);
    ASSERT_TRUE(calendar);
    tree->setCurrentItem(calendar);
    EXPECT_EQ(switched.count(), 1);
    EXPECT_EQ(explorer->currentFolder()->folderPath(), QStringLiteral("\\\\Mailbox\\Calendar"));
    tree->close();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(m_app->explorers()->count(), 0);
}

// A shown explorer window stays open when the program lets go of the application, as the mail
// client's windows do; closing it later still raises its Close, to whoever still listens.
TEST_F(ApplicationTest, explorerWindowOutlivesTheReleasedApplication)
{
    // Only a weak reference leaves the block, so the test itself does not keep the explorer alive.
    std::weak_ptr<Explorer> weak;
    int closings = 0;
    {
        const auto explorer = m_app->explorers()->add(inbox(), 0);
        weak = explorer;
        // A spy made here would end with the block; this connection lasts as long as the explorer
        // and still counts the later close.
        QObject::connect(explorer.get(), &Explorer::closing, [&closings] { ++closings; });
        explorer->display();
    }
    m_session.reset();
    m_app.reset();
    auto* tree = qobject_cast<QTreeWidget*>(topLevel(QStringLiteral("explorerFolderTree")));
    ASSERT_TRUE(tree);
    EXPECT_FALSE(weak.expired());
    tree->close();
    EXPECT_EQ(closings, 1);
    // The last reference may go only once events are processed after close(), so this runs the
    // event loop until it has.
    EXPECT_TRUE(QTest::qWaitFor([&] { return weak.expired(); }));
}

TEST_F(ApplicationTest, inspectorWindowShowsTheItem)
{
    auto item = newItem(inbox(), QStringLiteral("shown"));
    item->setBody(QStringLiteral("the text"));
    item->display();
    auto* window = topLevel(QStringLiteral("inspectorWindow"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->findChild<QTextBrowser*>(QStringLiteral("inspectorBodyTextBrowser"))->toPlainText(),
        QStringLiteral("the text"));
    window->close();
    EXPECT_EQ(m_app->inspectors()->count(), 0);
    // The window showed the body set in memory. The stored item still has none, because the body
    // was never saved and closing the window did not save it.
    EXPECT_EQ(m_session->getItemFromID(item->entryID())->body(), QString());
}

TEST_F(ApplicationTest, inspectorsSaveOrDropOnClose)
{
    auto kept = newItem(inbox(), QStringLiteral("kept"));
    auto dropped = newItem(inbox(), QStringLiteral("dropped"));
    kept->display();
    dropped->display();
    // Displaying an item that already has an inspector opens no second one: three calls, two
    // inspectors.
    kept->display();
    const auto inspectors = m_app->inspectors();
    ASSERT_EQ(inspectors->count(), 2);
    kept->setSubject(QStringLiteral("kept changed"));
    dropped->setSubject(QStringLiteral("dropped changed"));
    QSignalSpy closing(inspectors->item(1).get(), &Inspector::closing);
    inspectors->item(1)->close(Inspector::Save);
    EXPECT_EQ(closing.count(), 1);
    // Positions count from 1 and a closed inspector leaves the list, so the one for "dropped" has
    // moved up to position 1.
    inspectors->item(1)->close(Inspector::Discard);
    EXPECT_EQ(inspectors->count(), 0);
    EXPECT_EQ(m_session->getItemFromID(kept->entryID())->subject(), QStringLiteral("kept changed"));
    EXPECT_EQ(m_session->getItemFromID(dropped->entryID())->subject(), QStringLiteral("dropped"));
}

// The picker's answers wait in the desktop layer's one queue of dialog answers: a path picks its
// folder (letter case aside), an empty text or a path with no folder cancels.
TEST_F(ApplicationTest, folderPickerAnswersAndCancel)
{
    // Empties the record of shown dialogs, so that the comparison at the end sees this test's
    // three alone.
    qv::ModalDialog::takeShown();
    FolderPicker::queueAnswer(QStringLiteral("\\\\Mailbox\\calendar"));
    FolderPicker::queueAnswer(QString());
    FolderPicker::queueAnswer(QStringLiteral("\\\\Mailbox\\No Such Folder"));
    const auto picked = m_session->pickFolder();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->defaultItemType(), 1);
    EXPECT_FALSE(m_session->pickFolder());
    EXPECT_FALSE(m_session->pickFolder());
    // The path that matched no folder used up its answer too, instead of leaving it for the next
    // dialog.
    EXPECT_EQ(qv::ModalDialog::pendingAnswers(), 0);
    EXPECT_EQ(qv::ModalDialog::takeShown(), QStringList(3, QStringLiteral("Select Folder")));
}

// Headless with nothing queued, the picker cancels without blocking and reports the prompt it
// could not show where every other dialog reports it.
TEST_F(ApplicationTest, anUnansweredFolderPickerIsReportedAndCancels)
{
    const qv::test::ExpectUnansweredPrompts expected;
    qv::UnansweredPrompts::reset();
    QStringList reported;
    qv::UnansweredPrompts::setHandler([&reported](const QString& what) { reported.append(what); });
    EXPECT_FALSE(m_session->pickFolder());
    // The handler refers to the local list, so it is removed before that list goes out of scope.
    qv::UnansweredPrompts::setHandler({});
    EXPECT_EQ(reported, QStringList { QStringLiteral("dialog \"Select Folder\"") });
    EXPECT_EQ(qv::UnansweredPrompts::count(), 1);
}

// The support message: a new mail with attachments by path and one recipient, sent to the outbox.
TEST_F(ApplicationTest, newMailWithAttachmentsIsSentToTheOutbox)
{
    QFile log(path(QStringLiteral("Log.txt")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("log lines");
    // Closing flushes the buffered text to disk before the file is attached by its path.
    log.close();

    auto mail = std::static_pointer_cast<MailItem>(inbox()->items()->add());
    mail->setSubject(QStringLiteral("Support"));
    mail->setBody(QStringLiteral("Description"));
    mail->attachments()->add(log.fileName());
    EXPECT_THROW(mail->attachments()->add(path(QStringLiteral("missing.txt"))), Error);
    // Without a recipient send() throws, yet the mail stays usable: the same object is sent below.
    // The missing attachment likewise left nothing behind, as the count of 1 shows.
    EXPECT_THROW(mail->send(), Error);
    mail->recipients()->add(QStringLiteral("support@example.org"));
    mail->display();
    mail->send();

    const auto outbox = m_session->getDefaultFolder(NameSpace::FolderOutbox);
    ASSERT_EQ(outbox->items()->count(), 1);
    const auto sent = std::static_pointer_cast<MailItem>(outbox->items()->item(1));
    EXPECT_EQ(sent->subject(), QStringLiteral("Support"));
    EXPECT_EQ(sent->attachments()->count(), 1);
    EXPECT_EQ(sent->attachments()->fileName(1), QStringLiteral("Log.txt"));
    EXPECT_EQ(sent->recipients()->item(1), QStringLiteral("support@example.org"));
    // The mail was created through the Inbox's items, but sending leaves it in the outbox alone.
    EXPECT_EQ(inbox()->items()->count(), 0);
}

TEST_F(ApplicationTest, quitClosesWindowsAndReleasesStores)
{
    attach(QStringLiteral("a.pst"));
    m_app->explorers()->add(inbox());
    newItem(inbox(), QStringLiteral("x"))->display();
    m_app->quit();
    // The object outlives quit(), but its calls now throw, as does reaching the Inbox.
    EXPECT_THROW(m_app->explorers(), Error);
    EXPECT_FALSE(NameSpace::isStoreInUse(path(QStringLiteral("a.pst"))));
    EXPECT_THROW(inbox(), Error);
    // A new application picks the profile up again.
    m_app = Application::create();
    m_session = m_app->session();
    // The mailbox and a.pst, which the profile remembered without a new attach.
    EXPECT_EQ(m_session->folders()->count(), 2);
    EXPECT_EQ(inbox()->items()->count(), 1);
}
