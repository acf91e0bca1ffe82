// The configuration viewer's window against an in-process configuration tree and a recording
// error log: start-up and its boot file, the tree following changes, the display of each type,
// edits that reach only the shown entry, the pop-up commands, subtree files and the layout.
#include "configviewer/ConfigViewerForm.h"

#include "platform/automation/AutomationBus.h"
#include "platform/runtime/AutomationDateTime.h"
#include "interfaces/ConfigClient.h"
#include "config/ConfigEntry.h"
#include "interfaces/ErrorLogClient.h"
#include "tests/support/ExpectUnansweredPrompts.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/PinnedLocale.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestHome.h"
#include "tests/support/ReadyToType.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using EntryPtr = std::shared_ptr<ConfigEntry>;

// Wraps the number as a qint16, the width in which these tests store their "Integer" contents;
// QVariant(value) would carry an int. The cast narrows without a check, so callers must stay
// within -32768 to 32767.
QVariant int16(int value)
{
    return QVariant::fromValue(qint16(value));
}

// Runs the real window on a configuration tree that lives in this process. A test can therefore
// change the tree from two sides: through root, as another client would, or through the window's
// own widgets. It can then compare the nodes shown with the entries stored.
class ConfigViewerFormTest : public ::testing::Test
{
protected:
    // Puts in place what load() expects to find: a filled tree, a save path inside the test home,
    // an attached client and empty dialog queues.
    ConfigViewerFormTest()
    {
        // New entries for subtree files are made in this process, as the store would make them.
        AutomationBus::instance().registerClass(
            QStringLiteral("QVConfig"), QStringLiteral("ConfigEntry"), [] { return ConfigEntry::make(); });
        root->SetName(QStringLiteral("Root"), false);
        // After this load the root holds Version, Componants and CommonFormat in that order;
        // several tests spell that order out.
        EXPECT_TRUE(root->LoadFromFile(QStringLiteral(QV_CONFIG_SOURCE_DIR "/BootConfig.xml")));
        // Puts in the panel width as a setting, with the same 4455 twips that the form has as its
        // design value.
        root->Entry(
            QStringLiteral("CommonFormat.FormLayout.ValuePanelWidth"), true, QStringLiteral("Integer"), int16(4455));
        // Saving goes to the test home, and a file left by an earlier test is deleted, because
        // tests take the existence of configFile as proof that the window saved.
        ConfigEntry::setDefaultFilePath(configFile);
        QFile::remove(configFile);
        // With the client attached here, load() uses this tree instead of looking for a
        // configuration server.
        ConfigClient::attachTo(root->handle());
        // These queues are reached through static calls and so outlast a single test; leftovers
        // would be counted as this test's prompts and dialogs.
        MessageBox::clearAnswers();
        MessageBox::takePrompts();
        FileDialogs::clearAnswers();
        FileDialogs::takeShown();
    }

    // Destroys the window while the tree and the client attachment still stand, and only then
    // drops the attachment, so that the next test starts without one.
    ~ConfigViewerFormTest() override
    {
        form.reset();
        ConfigClient::detach();
    }

    // Opens the window on the tree as it is now: load() reads entries made before this call, while
    // entries made afterwards reach the window as change events. The default folder holds the
    // viewer's real boot file. A failed ASSERT leaves only start(), so the calling test is marked
    // as failed but runs on.
    void start(const QString& bootFolder = QStringLiteral(QV_CONFIGVIEWER_SOURCE_DIR))
    {
        form = std::make_unique<ConfigViewerForm>();
        form->setBootFolder(bootFolder);
        ASSERT_TRUE(form->load());
        form->show();
        if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty())
            screenshotDir = dir;
    }

    // Finds a widget or action by its object name, so the names used in the tests must match those
    // the form sets. A missing one marks the test as failed and null is returned.
    template <typename T> T* child(const char* name) const
    {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QTreeWidget* tree() const { return child<QTreeWidget>("tvwConfig"); }
    QComboBox* typeBox() const { return child<QComboBox>("cboContentType"); }
    QPlainTextEdit* contentBox() const { return child<QPlainTextEdit>("txtContent"); }

    // The node at a path of texts joined by "\", or null.
    QTreeWidgetItem* node(const QString& path) const
    {
        // The search begins at the invisible root, whose children are the top-level nodes, and
        // compares direct children only at each step. For Target\ConfigViewer, a ConfigViewer node
        // below Componants is therefore not taken by mistake.
        QTreeWidgetItem* at = tree()->invisibleRootItem();
        for (const QString& text : path.split(QLatin1Char('\\'))) {
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < at->childCount() && !next; ++i) {
                if (at->child(i)->text(0) == text)
                    next = at->child(i);
            }
            if (!next)
                return nullptr;
            at = next;
        }
        return at;
    }
    // Gives the labels in display order. An empty path means the top level and is handled here
    // because splitting an empty string yields one empty part, which node() would look for as a
    // label. A path without a node gives an empty list, just like a node without children.
    QStringList childTexts(const QString& path) const
    {
        QStringList texts;
        QTreeWidgetItem* parent = path.isEmpty() ? tree()->invisibleRootItem() : node(path);
        for (int i = 0; parent && i < parent->childCount(); ++i)
            texts << parent->child(i)->text(0);
        return texts;
    }
    // Makes the node current as a program would, without a mouse press. Selecting the node that is
    // already current changes nothing in Qt and raises no signal, so a test that wants a fresh
    // display must select another node in between.
    void select(const QString& path)
    {
        QTreeWidgetItem* item = node(path);
        ASSERT_NE(item, nullptr) << path.toStdString();
        tree()->setCurrentItem(item);
    }
    void trigger(const char* action) { child<QAction>(action)->trigger(); }
    // Replaces the text through the cursor, as typing does, which leaves the document marked as
    // modified; setPlainText() would clear that mark. Tests call leaveContent() afterwards to have
    // the text stored.
    void typeContent(const QString& text)
    {
        contentBox()->selectAll();
        contentBox()->insertPlainText(text);
    }
    // The content box loses the focus, as when the user moves elsewhere.
    void leaveContent()
    {
        // The event goes straight to the box, so the result does not depend on which window the
        // desktop has made active. sendEvent() returns after the handlers have run, and the caller
        // can check the entry at once.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(contentBox(), &focusOut);
    }
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so it is emitted by hand once the index is set. A type missing from the list gives index -1
    // and stops at the assertion.
    void pickType(const QString& type)
    {
        const int index = typeBox()->findText(type);
        ASSERT_GE(index, 0);
        typeBox()->setCurrentIndex(index);
        emit typeBox()->activated(index);
    }
    // Edits a node's label in place and confirms it with Enter.
    void editLabel(const QString& path, const QString& text)
    {
        QTreeWidgetItem* item = node(path);
        ASSERT_NE(item, nullptr);
        // Scrolling to the item also expands its collapsed parents, so the editor opens on a row
        // that is really visible.
        tree()->scrollToItem(item);
        tree()->editItem(item);
        auto* editor = tree()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // Setting the text directly also allows characters that no key press produces, such as
        // U+0001.
        editor->setText(text);
        // The tree commits the edit on a queued call; the editor goes when it has.
        const QPointer<QLineEdit> open(editor);
        ASSERT_TRUE(qv::test::readyToType(*editor));
        QTest::keyClick(editor, Qt::Key_Return);
        // Waiting serves the events that carry out the commit. The QPointer turns null when the
        // editor is deleted, so the condition does not touch a dead object, and callers may check
        // the new label as soon as this returns.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }));
    }
    // Looks in the stored tree, not in the window. The reference starts below the root, without
    // "Root.", and the result is null when nothing has it, which tests use to check that an entry
    // is gone.
    EntryPtr entry(const QString& reference) const { return root->findEntry(reference); }
    // Makes the entry together with the collections missing on its way: Show.Case0 also creates
    // Show. It works on root directly, so a window that is already open hears of the entry through
    // the tree's events alone.
    EntryPtr make(const QString& reference, const QString& type, const QVariant& value)
    {
        const auto made = toHandle(root->Entry(reference, true, type, value)).localAs<ConfigEntry>();
        EXPECT_TRUE(made) << reference.toStdString();
        return made;
    }
    // Writes nothing unless QV_SCREENSHOT_DIR was set when start() ran.
    void screenshot(const QString& name)
    {
        if (!screenshotDir.isEmpty()) {
            QDir().mkpath(screenshotDir);
            form->grab().save(QDir(screenshotDir).filePath(name));
        }
    }

    // Fixes the general date form that the tests expect, for example 05/03/2024 for 5 March.
    test::PinnedLocale locale { "en_GB" };
    // Stands in for the error log server and records notes and error lines separately. Most tests
    // end by checking that no error line was written.
    test::ScopedErrorLog errorLog;
    EntryPtr root = ConfigEntry::make();
    // Initialised before the constructor's body runs, which already uses it as the default save
    // path.
    const QString configFile = QDir(test::testHome()).filePath(QStringLiteral("Config.xml"));
    QString screenshotDir;
    // Declared last and so destroyed first, ahead of the tree and the error log it works with.
    std::unique_ptr<ConfigViewerForm> form;
};

// ---- start-up

TEST_F(ConfigViewerFormTest, FirstStartSeedsItsSectionSavesAndShowsTheFirstEntry)
{
    // The loaded tree has no ConfigViewer section yet, so this start reads the boot file, adds the
    // section and saves the configuration.
    start();
    EXPECT_TRUE(entry(QStringLiteral("Componants.ConfigViewer.Strings.MainFormTitle")));
    EXPECT_TRUE(QFile::exists(configFile));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Config Viewer"));
    EXPECT_EQ(child<QAction>("mnuOpenSubtree")->text(), QStringLiteral("Open Subtree From File..."));
    EXPECT_EQ(typeBox()->count(), 11);
    EXPECT_EQ(typeBox()->itemText(0), QStringLiteral("Boolean"));
    // "Collection" is not offered as a choice, although the box still shows that word when the
    // current entry is a collection.
    EXPECT_EQ(typeBox()->findText(QStringLiteral("Collection")), -1);
    // The root has no node; its children are the top level, in their order, the section once.
    EXPECT_EQ(childTexts({}), QStringList({ "Version", "Componants", "CommonFormat" }));
    EXPECT_EQ(childTexts(QStringLiteral("Componants")), QStringList({ "ConfigViewer" }));
    EXPECT_EQ(tree()->currentItem(), node(QStringLiteral("Version")));
    EXPECT_EQ(typeBox()->currentText(), QStringLiteral("Integer"));
    EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("1"));
    EXPECT_EQ(errorLog->notes(), QStringList({ "Start ConfigViewer" }));
    EXPECT_TRUE(errorLog->lines().isEmpty()) << errorLog->lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ConfigViewerFormTest, ASectionSeededIntoATreeWithoutComponantsIsShownOnce)
{
    // Seeding now has to create the parent as well. It joins at the end, so Componants comes third
    // instead of second. A node added both by the change event and by the first reading of the
    // tree would appear twice in these lists.
    root->Remove(QStringLiteral("Componants"));
    start();
    EXPECT_EQ(childTexts({}), QStringList({ "Version", "CommonFormat", "Componants" }));
    EXPECT_EQ(childTexts(QStringLiteral("Componants")), QStringList({ "ConfigViewer" }));
}

TEST_F(ConfigViewerFormTest, MissingBootFileIsLoggedAndLeavesTheWindowEmpty)
{
    // The folder does not exist. load() still returns true, which start() asserts, because a
    // missing boot file is logged and does not end the program.
    start(QDir(test::testHome()).filePath(QStringLiteral("nowhere")));
    EXPECT_TRUE(
        errorLog->hasLineContaining(QStringLiteral("frmConfigViewer.Form_Load: Unable to Open Boot Config (0)")));
    EXPECT_EQ(typeBox()->count(), 0);
    // Without a section the captions still carry text. In the next test the section exists but
    // lacks a key, and there the caption is empty.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Config Viewer"));
    EXPECT_EQ(child<QAction>("mnuAddEntry")->text(), QStringLiteral("Add Entry"));
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
}

TEST_F(ConfigViewerFormTest, PresentSectionIsUsedWithoutReadingTheBootFile)
{
    // A single caption is enough for the section to count as present. The boot folder that does
    // not exist then proves that the boot file is not read, since trying to would leave an error
    // line.
    make(QStringLiteral("Componants.ConfigViewer.Strings.MainFormTitle"), QStringLiteral("String"),
        QStringLiteral("Mine"));
    start(QDir(test::testHome()).filePath(QStringLiteral("nowhere")));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mine"));
    // A missing caption key gives an empty caption.
    EXPECT_EQ(child<QAction>("mnuAddEntry")->text(), QString());
    // Nothing was seeded, so nothing was saved, and the file deleted by the fixture is still
    // absent.
    EXPECT_FALSE(QFile::exists(configFile));
    EXPECT_TRUE(errorLog->lines().isEmpty());
}

TEST_F(ConfigViewerFormTest, UnloadDetachesAndNotesTheStop)
{
    start();
    // Closing runs the unload, which adds the stop note and then lets go of both clients,
    // including the attachment made by the fixture. The notes stay readable because the recording
    // log belongs to this test.
    form->close();
    EXPECT_EQ(errorLog->notes(), QStringList({ "Start ConfigViewer", "Stop ConfigViewer" }));
    EXPECT_FALSE(ConfigClient::isAttached());
    EXPECT_FALSE(ErrorLogClient::isAttached());
}

// ---- the tree follows the configuration

TEST_F(ConfigViewerFormTest, TreeFollowsAdditionsRenamesAndRemovalsOfOtherClients)
{
    start();
    // The item's address is kept, so the later comparisons prove that the very same node stayed
    // current, not merely one with the same label.
    QTreeWidgetItem* current = tree()->currentItem();
    // Made by reference: it joins as "New Entry" and is named at once; the node follows both.
    make(QStringLiteral("Componants.Other.Value"), QStringLiteral("String"), QStringLiteral("x"));
    EXPECT_EQ(childTexts(QStringLiteral("Componants")), QStringList({ "ConfigViewer", "Other" }));
    EXPECT_EQ(childTexts(QStringLiteral("Componants\\Other")), QStringList({ "Value" }));
    EXPECT_EQ(tree()->currentItem(), current);

    // New entries land in their collection's order, whatever their index.
    make(QStringLiteral("Componants.Other.Zulu"), QStringLiteral("String"), QStringLiteral("z"));
    const auto other = entry(QStringLiteral("Componants.Other"));
    // Three entries join Value and Zulu, requested with the indexes 1, 2 and 0, so that they are
    // not simply appended one after another.
    for (int index : { 1, 2, 0 })
        other->NewEntry(true, qint16(index));
    // The expected order is read back from the stored tree instead of being spelled out, since the
    // store decides where each entry goes. The check for five names, two old and three new, keeps
    // two empty lists from passing as equal.
    QStringList stored;
    for (const ConfigEntryRef& item : ConfigEntryRef(other->handle()).ConfigEntries())
        stored << item.Name();
    EXPECT_EQ(childTexts(QStringLiteral("Componants\\Other")), stored);
    EXPECT_EQ(stored.size(), 5);

    // A new entry directly under the root is shown too.
    make(QStringLiteral("TopLevel"), QStringLiteral("String"), QStringLiteral("t"));
    EXPECT_TRUE(node(QStringLiteral("TopLevel")));

    // A removed subtree takes every node below it.
    root->Remove(QStringLiteral("Componants.Other"));
    EXPECT_EQ(childTexts(QStringLiteral("Componants")), QStringList({ "ConfigViewer" }));
    // The current node lies outside the removed branch, so the removal must not move it.
    EXPECT_EQ(tree()->currentItem(), current);
    EXPECT_TRUE(errorLog->lines().isEmpty()) << errorLog->lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ConfigViewerFormTest, TheMenuOpensOnlyOverANodeAndMakesItCurrent)
{
    start();
    auto* menu = child<QMenu>("mnuPopup");
    QTreeWidgetItem* current = tree()->currentItem();
    // A point two pixels above the lower edge. The assertion makes sure that no row reaches that
    // far, because the first half of the test is about a click on empty space.
    const QPoint below(5, tree()->viewport()->height() - 2);
    ASSERT_EQ(tree()->itemAt(below), nullptr);
    // The signal is emitted directly instead of pressing a mouse button, to which the tree itself
    // could react. A change of the current node therefore comes from the form's handler.
    emit tree()->customContextMenuRequested(below);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(tree()->currentItem(), current);

    QTreeWidgetItem* other = node(QStringLiteral("CommonFormat"));
    emit tree()->customContextMenuRequested(tree()->visualItemRect(other).center());
    // The menu is already visible when the emit returns, so the handler opens it without waiting
    // for a choice. A menu that blocked here would hold up the test.
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(tree()->currentItem(), other);
    EXPECT_EQ(typeBox()->currentText(), QStringLiteral("Collection"));
    menu->hide();
}

// A name with "." (made by another program) cannot be reached through its node's path.
TEST_F(ConfigViewerFormTest, ANodeWhoseEntryCannotBeFoundShowsNothingAndCommandsChangeNothing)
{
    make(QStringLiteral("Odd.Name"), QStringLiteral("String"), QStringLiteral("v"));
    // The entry is made under a plain name and then renamed, because making "Odd.a.b" by reference
    // would create b inside a. The node's path Odd\a.b is read as the reference Odd.a.b, which
    // asks for just that missing pair, so the lookup finds nothing.
    entry(QStringLiteral("Odd.Name"))->SetName(QStringLiteral("a.b"), false);
    start();
    select(QStringLiteral("Odd\\a.b"));
    EXPECT_TRUE(form->shownEntry().isNull());
    EXPECT_EQ(contentBox()->toPlainText(), QString());
    trigger("mnuAddEntry");
    trigger("mnuDeleteEntry");
    EXPECT_EQ(childTexts(QStringLiteral("Odd")), QStringList({ "a.b" }));
    // Without an entry behind the node, Delete ends in a logged failure and the node stays where
    // it is.
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("frmConfigViewer.mnuDeleteEntry_Click: Object variable")));
}

TEST_F(ConfigViewerFormTest, EachContentTypeIsShownInItsForm)
{
    // The conversion gives an optional result, which is checked before the table below takes its
    // value.
    const auto date = AutomationDateTime::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    ASSERT_TRUE(date);
    struct Case
    {
        const char* type;
        QVariant value;
        const char* shown;
    };
    const Case cases[] = {
        { "Boolean", true, "True" },
        { "Boolean", false, "False" },
        { "Integer", int16(-5), "-5" },
        { "Double", 2.5, "2.5" },
        { "Date", QVariant::fromValue(*date), "05 Mar 2024 10:20:30" },
        { "String", QStringLiteral("abc"), "abc" },
        { "Empty", QVariant(), "" },
    };
    // The distance from the start of the array gives each case its number, so c must refer to an
    // element of the array and not to a copy. The date is the fifth case and becomes Case4, a name
    // used again at the end of the test; a case inserted before it would shift that.
    const auto nameOf = [&cases](const Case& c) { return QStringLiteral("Case%1").arg(&c - cases); };
    for (const Case& c : cases)
        make(QStringLiteral("Show.") + nameOf(c), QString::fromLatin1(c.type), c.value);
    start();
    for (const Case& c : cases) {
        const QString name = nameOf(c);
        select(QStringLiteral("Show\\") + name);
        EXPECT_EQ(typeBox()->currentText(), QString::fromLatin1(c.type)) << name.toStdString();
        EXPECT_EQ(contentBox()->toPlainText(), QString::fromLatin1(c.shown)) << name.toStdString();
    }
    select(QStringLiteral("Show"));
    EXPECT_EQ(typeBox()->currentText(), QStringLiteral("Collection"));
    EXPECT_EQ(contentBox()->toPlainText(), QString());
    // Without the display pattern a date takes the general date form.
    root->Remove(QStringLiteral("CommonFormat.StringConstants.ExternalDateTimeFormat"));
    // "Show" is current at this point, so selecting Case4 is a real change and the date is
    // formatted anew, now without the pattern.
    select(QStringLiteral("Show\\Case4"));
    EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("05/03/2024 10:20:30"));
}

// ---- editing

TEST_F(ConfigViewerFormTest, ContentIsWrittenOnlyWhenChangedAndRefusedTextShowsTheStoredValue)
{
    make(QStringLiteral("Edit.Blank"), QStringLiteral("Empty"), {});
    make(QStringLiteral("Edit.Number"), QStringLiteral("Integer"), int16(5));
    make(QStringLiteral("Edit.Flag"), QStringLiteral("Boolean"), true);
    start();

    // Leaving the box without a change writes nothing: the entry stays "Empty".
    select(QStringLiteral("Edit\\Blank"));
    leaveContent();
    EXPECT_EQ(entry(QStringLiteral("Edit.Blank"))->ContentType(), QStringLiteral("Empty"));

    select(QStringLiteral("Edit\\Number"));
    // The text "abc" is no number: the entry keeps its 5 and the box returns to showing it. The 7
    // typed next proves that a refusal does not block later edits, and it is stored as a number,
    // not as text.
    typeContent(QStringLiteral("abc"));
    leaveContent();
    EXPECT_EQ(entry(QStringLiteral("Edit.Number"))->GetContent(), int16(5));
    EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("5"));
    typeContent(QStringLiteral("7"));
    leaveContent();
    EXPECT_EQ(entry(QStringLiteral("Edit.Number"))->GetContent(), int16(7));

    select(QStringLiteral("Edit\\Flag"));
    // Lower-case "true" does not count as True. The flag was true before, becomes false, and the
    // box then shows the stored value as "False".
    typeContent(QStringLiteral("true"));
    leaveContent();
    EXPECT_EQ(entry(QStringLiteral("Edit.Flag"))->GetContent(), QVariant(false));
    EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("False"));

    // A collection refuses text; its box stays empty.
    select(QStringLiteral("Edit"));
    typeContent(QStringLiteral("text"));
    leaveContent();
    EXPECT_EQ(entry(QStringLiteral("Edit"))->ContentType(), QStringLiteral("Collection"));
    EXPECT_EQ(contentBox()->toPlainText(), QString());
}

// A text no configuration file can hold (pasted: it cannot be typed) is refused by the store, as
// content or as a name, and the person is told why; the entry keeps what it held.
TEST_F(ConfigViewerFormTest, ATextNoFileCanHoldIsRefusedAndThePersonIsToldWhy)
{
    make(QStringLiteral("Edit.Text"), QStringLiteral("String"), QStringLiteral("kept"));
    start();
    select(QStringLiteral("Edit\\Text"));
    // The answer has to be queued first, because the message appears while leaveContent() is still
    // running.
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    // The escape ends before "v", which is no hexadecimal digit; a letter from a to f in its place
    // would be read as part of the character. The letters t, a and b take positions 1 to 3, so the
    // message names position 4, counting from 1.
    typeContent(QStringLiteral("tab\x0bvt"));
    leaveContent();
    QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.first().text.contains(QStringLiteral("U+000B at position 4"))) << prompts.first().text.toStdString();
    EXPECT_EQ(entry(QStringLiteral("Edit.Text"))->GetContent(), QVariant(QStringLiteral("kept")));
    EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("kept"));

    MessageBox::queueAnswer(MessageBox::Button::Ok);
    // The same refusal through a rename. The character follows "a" and is reported at position 2,
    // while node and entry keep the name "Text".
    editLabel(QStringLiteral("Edit\\Text"), QStringLiteral("a\x01z"));
    prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.first().text.contains(QStringLiteral("U+0001 at position 2"))) << prompts.first().text.toStdString();
    EXPECT_TRUE(node(QStringLiteral("Edit\\Text")));
    EXPECT_TRUE(entry(QStringLiteral("Edit.Text")));
}

// The shown text used to be written into whichever entry had become current meanwhile.
TEST_F(ConfigViewerFormTest, AnEditReachesTheShownEntryEvenWhenAnotherBecameCurrent)
{
    make(QStringLiteral("Edit.A"), QStringLiteral("String"), QStringLiteral("a"));
    make(QStringLiteral("Edit.B"), QStringLiteral("String"), QStringLiteral("b"));
    start();
    select(QStringLiteral("Edit\\A"));
    typeContent(QStringLiteral("for A"));
    // Another node becomes current before the box loses the focus (a right-button press, an
    // event from another program).
    select(QStringLiteral("Edit\\B"));
    leaveContent();
    // Both entries are checked, since a text written to the wrong one would show in B as well as
    // being absent from A.
    EXPECT_EQ(entry(QStringLiteral("Edit.A"))->GetContent(), QVariant(QStringLiteral("for A")));
    EXPECT_EQ(entry(QStringLiteral("Edit.B"))->GetContent(), QVariant(QStringLiteral("b")));
    EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("b"));
    EXPECT_TRUE(form->shownEntry().isSameEntry(ConfigEntryRef(entry(QStringLiteral("Edit.B"))->handle())));
}

TEST_F(ConfigViewerFormTest, PickingATypeConvertsTheShownEntry)
{
    // The picked type also serves as the entry's name, so each conversion starts from an Integer
    // entry of its own holding 5 and not from the result of the case before. Picking Boolean gives
    // false although 5 is not zero.
    struct Case
    {
        const char* type;
        const char* storedType;
        QVariant stored;
    };
    const Case cases[] = {
        { "String", "String", QStringLiteral("5") },
        { "Boolean", "Boolean", false },
        { "Empty", "Empty", QVariant() },
        { "Double", "Double", 5.0 },
    };
    for (const Case& c : cases)
        make(QStringLiteral("Types.") + QString::fromLatin1(c.type), QStringLiteral("Integer"), int16(5));
    start();
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.type);
        select(QStringLiteral("Types\\") + name);
        pickType(name);
        const auto changed = entry(QStringLiteral("Types.") + name);
        EXPECT_EQ(changed->ContentType(), QString::fromLatin1(c.storedType)) << c.type;
        EXPECT_EQ(changed->GetContent(), c.stored) << c.type;
        EXPECT_EQ(typeBox()->currentText(), QString::fromLatin1(c.storedType)) << c.type;
    }
    // Typing a name in the box's text part changes nothing by itself.
    select(QStringLiteral("Types\\String"));
    // setEditText() changes the visible text without emitting activated(), the signal that
    // pickType() has to send itself.
    typeBox()->setEditText(QStringLiteral("Long"));
    EXPECT_EQ(entry(QStringLiteral("Types.String"))->ContentType(), QStringLiteral("String"));
}

TEST_F(ConfigViewerFormTest, AddEntryNumbersNewNamesAndAddsBesideAValue)
{
    make(QStringLiteral("Add.Text"), QStringLiteral("String"), QStringLiteral("t"));
    start();
    select(QStringLiteral("Add"));
    QTreeWidgetItem* current = tree()->currentItem();
    // With a collection current, new entries go to its end. The second trigger adds beside the
    // first new entry because adding does not move the current node, as the check after it
    // confirms.
    trigger("mnuAddEntry");
    trigger("mnuAddEntry");
    EXPECT_EQ(childTexts(QStringLiteral("Add")), QStringList({ "Text", "New Entry", "New Entry(2)" }));
    EXPECT_EQ(tree()->currentItem(), current);
    select(QStringLiteral("Add\\Text"));
    // With a value current, the new entry goes right behind it in the same collection. "New Entry"
    // and "New Entry(2)" are taken there, so the number becomes 3.
    trigger("mnuAddEntry");
    EXPECT_EQ(childTexts(QStringLiteral("Add")), QStringList({ "Text", "New Entry(3)", "New Entry", "New Entry(2)" }));
    // Index counts from 1: Text has 1 and the entry placed after it has 2.
    EXPECT_EQ(entry(QStringLiteral("Add.New Entry(3)"))->Index(), 2);
}

TEST_F(ConfigViewerFormTest, DeleteEntryRemovesTheSubtreeWithoutAskingAndShowsTheNextCurrent)
{
    // The two levels below Sub show that a deletion takes the whole branch and not just the
    // current entry.
    make(QStringLiteral("Del.Sub.Deep.Value"), QStringLiteral("String"), QStringLiteral("v"));
    make(QStringLiteral("Del.Keep"), QStringLiteral("String"), QStringLiteral("k"));
    start();
    select(QStringLiteral("Del\\Sub"));
    trigger("mnuDeleteEntry");
    EXPECT_FALSE(entry(QStringLiteral("Del.Sub")));
    EXPECT_EQ(childTexts(QStringLiteral("Del")), QStringList({ "Keep" }));
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
    ASSERT_TRUE(tree()->currentItem());
    // Qt picks the next current node when an item goes, and both the sibling and the parent are
    // accepted. What counts is that the panel follows to a living entry and no longer shows the
    // deleted one.
    EXPECT_TRUE(form->shownEntry().isSameEntry(ConfigEntryRef(entry(QStringLiteral("Del.Keep"))->handle()))
        || form->shownEntry().isSameEntry(ConfigEntryRef(entry(QStringLiteral("Del"))->handle())));
    EXPECT_TRUE(errorLog->lines().isEmpty()) << errorLog->lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ConfigViewerFormTest, RenameInPlaceTakesTheStoredNameAndRefusesNamesNoReferenceCouldReach)
{
    make(QStringLiteral("Ren.Alpha"), QStringLiteral("String"), QStringLiteral("a"));
    make(QStringLiteral("Ren.Beta.Child"), QStringLiteral("String"), QStringLiteral("c"));
    make(QStringLiteral("Ren.Delta"), QStringLiteral("String"), QStringLiteral("d"));
    start();
    struct Case
    {
        const char* from;
        const char* typed;
        const char* label;
    };
    // A clash is numbered; other letter case is a clash, since names are compared without case.
    const Case cases[]
        = { { "Alpha", "Gamma", "Gamma" }, { "Beta", "beta", "beta(2)" }, { "Gamma", "Delta", "Delta(2)" } };
    // The cases build on each other: the third renames Gamma, which exists only after the first.
    // Typing "beta" for Beta clashes with the entry's own present name and gives "beta(2)"; typing
    // "Delta" clashes with the sibling and gives "Delta(2)".
    for (const Case& c : cases) {
        editLabel(QStringLiteral("Ren\\") + QString::fromLatin1(c.from), QString::fromLatin1(c.typed));
        // Window and store are both checked, because the store may change the typed name and the
        // node has to show what was stored.
        EXPECT_TRUE(node(QStringLiteral("Ren\\") + QString::fromLatin1(c.label))) << c.typed;
        EXPECT_TRUE(entry(QStringLiteral("Ren.") + QString::fromLatin1(c.label))) << c.typed;
    }
    // A rename leaves the order alone: the former Alpha and Beta still stand first and second,
    // before Delta.
    EXPECT_EQ(childTexts(QStringLiteral("Ren")), QStringList({ "Delta(2)", "beta(2)", "Delta" }));
    // Nodes below a renamed one still lead to their entries.
    select(QStringLiteral("Ren\\beta(2)\\Child"));
    EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("c"));

    // None of these names could be followed from node to entry: a "." would split the reference, a
    // "\" is read as ".", and an empty name leaves nothing to look up. Each refusal keeps the
    // label, so the next round can start from Delta(2) again.
    for (const char* refused : { "", "a.b", "a\\b" }) {
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        editLabel(QStringLiteral("Ren\\Delta(2)"), QString::fromLatin1(refused));
        const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
        ASSERT_EQ(prompts.size(), 1) << refused;
        EXPECT_TRUE(prompts.first().text.contains(QStringLiteral("must not be empty"))) << refused;
        EXPECT_TRUE(node(QStringLiteral("Ren\\Delta(2)"))) << refused;
        EXPECT_TRUE(entry(QStringLiteral("Ren.Delta(2)"))) << refused;
    }
}

// Siblings keep their old Index after a removal: a renamed node is found by its entry.
TEST_F(ConfigViewerFormTest, ARenameAfterARemovalRelabelsTheRenamedEntrysNode)
{
    // Covers the four combinations of who removes and who renames, because changes made in the
    // window and changes made by another client reach the nodes by different routes.
    const struct
    {
        const char* parent;
        bool removeInViewer;
        bool renameInViewer;
    } cases[] = { { "Row1", true, true }, { "Row2", true, false }, { "Row3", false, true }, { "Row4", false, false } };
    for (const auto& c : cases) {
        // Each entry's content is its first name, so the content box still tells which entry a
        // node leads to after a rename.
        for (const char* name : { "A", "B", "C" })
            make(QLatin1String(c.parent) + QLatin1Char('.') + QLatin1String(name), QStringLiteral("String"),
                QLatin1String(name));
    }
    start();
    for (const auto& c : cases) {
        const QString parent = QLatin1String(c.parent);
        const std::string what = std::string(c.removeInViewer ? "viewer" : "other") + " removes, "
            + (c.renameInViewer ? "viewer" : "other") + " renames";
        if (c.removeInViewer) {
            select(parent + QStringLiteral("\\A"));
            trigger("mnuDeleteEntry");
        } else {
            // Removing through root stands for another client: the window learns of it from the
            // event alone.
            root->Remove(parent + QStringLiteral(".A"));
        }
        ASSERT_EQ(childTexts(parent), QStringList({ "B", "C" })) << what;
        if (c.renameInViewer)
            editLabel(parent + QStringLiteral("\\B"), QStringLiteral("X"));
        else
            entry(parent + QStringLiteral(".B"))->SetName(QStringLiteral("X"), false);
        // After A is gone, B stands first but keeps Index 2. A relabelling that went by this
        // number would hit the second row and give B, X instead of X, C.
        EXPECT_EQ(childTexts(parent), QStringList({ "X", "C" })) << what;

        // Each node opens its own entry, and a Delete on the renamed one deletes only it.
        select(parent + QStringLiteral("\\C"));
        EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("C")) << what;
        select(parent + QStringLiteral("\\X"));
        EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("B")) << what;
        // Deleting the renamed node checks the link once more from the other side: a node tied to
        // the wrong entry would take C away.
        trigger("mnuDeleteEntry");
        EXPECT_EQ(childTexts(parent), QStringList({ "C" })) << what;
        EXPECT_TRUE(entry(parent + QStringLiteral(".C"))) << what;
    }
    EXPECT_TRUE(errorLog->lines().isEmpty()) << errorLog->lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ConfigViewerFormTest, CopyCodeInsertPutsTheReferenceBetweenPrefixAndSuffix)
{
    start();
    select(QStringLiteral("Componants\\ConfigViewer\\Strings"));
    trigger("mnuCopyCodeInsert");
    // The copied reference leaves out the root's own name, which suits the inserted code, since
    // that already starts from the root.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        QStringLiteral("ConfigClient::root().GetContent(QStringLiteral(\"Componants.ConfigViewer.Strings\"))"));
    // The window stays open while both settings disappear, so the next copy shows that they are
    // read when the command runs and that a missing one counts as empty.
    root->Remove(QStringLiteral("Componants.ConfigViewer.Strings.CodeInsertPrefix"));
    root->Remove(QStringLiteral("Componants.ConfigViewer.Strings.CodeInsertSuffix"));
    select(QStringLiteral("Version"));
    trigger("mnuCopyCodeInsert");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Version"));
}

TEST_F(ConfigViewerFormTest, SaveWritesTheWholeConfiguration)
{
    start();
    // The first start has already saved the configuration, so the file is deleted to make sure
    // that the click is what writes it.
    QFile::remove(configFile);
    child<QPushButton>("cmdSave")->click();
    EXPECT_TRUE(QFile::exists(configFile));
}

// ---- subtree files

TEST_F(ConfigViewerFormTest, SubtreeSavedFromOneEntryOpensBelowAnother)
{
    // Target becomes a collection because it gets a child, and Plain stays a value. The test needs
    // one entry that accepts a subtree and one that refuses it.
    make(QStringLiteral("Target.Keep"), QStringLiteral("String"), QStringLiteral("k"));
    make(QStringLiteral("Plain"), QStringLiteral("String"), QStringLiteral("p"));
    start();
    const QString file = QDir(test::testHome()).filePath(QStringLiteral("subtree.xml"));

    select(QStringLiteral("Componants\\ConfigViewer"));
    FileDialogs::queueAnswer(file);
    trigger("mnuSaveSubtree");
    ASSERT_TRUE(QFile::exists(file));
    // Taking the list also empties it, so the count of one further down refers to the open dialog
    // alone.
    QList<FileDialogs::Shown> shown = FileDialogs::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().kind, FileDialogs::Kind::Save);
    EXPECT_EQ(shown.first().options.title, QStringLiteral("Save Subtree To File"));
    EXPECT_EQ(shown.first().options.filter, QStringLiteral("*.xml"));
    EXPECT_TRUE(shown.first().options.confirmOverwrite);

    select(QStringLiteral("Target"));
    FileDialogs::queueAnswer(file);
    trigger("mnuOpenSubtree");
    shown = FileDialogs::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().options.title, QStringLiteral("Open Subtree From File"));
    // The file's top entry itself becomes the new child, behind the entries already there, and
    // brings its subtree along.
    EXPECT_EQ(childTexts(QStringLiteral("Target")), QStringList({ "Keep", "ConfigViewer" }));
    EXPECT_EQ(childTexts(QStringLiteral("Target\\ConfigViewer")), QStringList({ "Strings" }));
    EXPECT_TRUE(entry(QStringLiteral("Target.ConfigViewer.Strings.MainFormTitle")));

    // The same file again is refused silently (the name is taken); so is a value entry.
    FileDialogs::queueAnswer(file);
    trigger("mnuOpenSubtree");
    select(QStringLiteral("Plain"));
    FileDialogs::queueAnswer(file);
    trigger("mnuOpenSubtree");
    EXPECT_EQ(childTexts(QStringLiteral("Target")), QStringList({ "Keep", "ConfigViewer" }));
    EXPECT_EQ(entry(QStringLiteral("Plain"))->ContentType(), QStringLiteral("String"));
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());

    // A cancelled dialog does nothing.
    FileDialogs::queueAnswer(QString());
    trigger("mnuOpenSubtree");
    FileDialogs::queueAnswer(QString());
    trigger("mnuSaveSubtree");
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
}

// A subtree file in UTF-16 may hold what its reader decodes to a lone surrogate, which no file can
// hold when written again: the subtree opens without the element that holds it, and the whole tree
// is still saved; a file whose top entry's name holds it does not open.
TEST_F(ConfigViewerFormTest, ASubtreeFileOpensWithoutATextNoFileCanHold)
{
    start();
    // U+DC00 is the second half of a surrogate pair and is no character without a first half
    // before it.
    const QChar lone(0xDC00);
    // Writes UTF-16 in the machine's own byte order; the U+FEFF in front tells a reader which
    // order that is. The size counts 16-bit units, so the number of bytes is twice that.
    const auto writeUtf16 = [](const QString& path, const QString& text) {
        const QString withMark = QChar(0xFEFF) + text;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(withMark.utf16()), withMark.size() * 2);
    };
    const QString file = QDir(test::testHome()).filePath(QStringLiteral("utf16-subtree.xml"));
    writeUtf16(file,
        QStringLiteral("<ConfigEntry Name=\"Opened\" ContentType=\"Collection\">"
                       "<ConfigEntry Name=\"Good\" ContentType=\"String\">fine</ConfigEntry>"
                       "<ConfigEntry Name=\"Bad\" ContentType=\"String\">a%1</ConfigEntry></ConfigEntry>")
            .arg(lone));
    select(QStringLiteral("Componants"));
    FileDialogs::queueAnswer(file);
    trigger("mnuOpenSubtree");
    // Bad is dropped and its sibling Good survives. In Bad's text the surrogate follows "a", hence
    // position 2 in the log line, and no message box appears.
    EXPECT_EQ(childTexts(QStringLiteral("Componants\\Opened")), QStringList({ "Good" }));
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
    EXPECT_TRUE(errorLog->hasLineContaining(QStringLiteral("U+DC00 at position 2")));
    // Saving the whole tree succeeds only if the unwritable text did not get into it.
    EXPECT_TRUE(root->SaveToFile(configFile));

    // Here the surrogate is in the name of the top entry. Leaving that element out would leave
    // nothing to attach, so the whole file is refused and Componants keeps the two children it
    // had.
    writeUtf16(file, QStringLiteral("<ConfigEntry Name=\"Top%1\" ContentType=\"Collection\"/>").arg(lone));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    FileDialogs::queueAnswer(file);
    trigger("mnuOpenSubtree");
    EXPECT_EQ(MessageBox::takePrompts().value(0).text, QStringLiteral("Unable to load file"));
    EXPECT_EQ(childTexts(QStringLiteral("Componants")), QStringList({ "ConfigViewer", "Opened" }));
}

TEST_F(ConfigViewerFormTest, SubtreeFileFailuresAreShown)
{
    start();
    const QString notConfig = QDir(test::testHome()).filePath(QStringLiteral("not-config.xml"));
    {
        // The inner block ends the file object's life, which flushes and closes the file before
        // the window tries to read it.
        QFile file(notConfig);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is no configuration");
    }
    select(QStringLiteral("Componants"));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    FileDialogs::queueAnswer(notConfig);
    trigger("mnuOpenSubtree");
    QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.first().text, QStringLiteral("Unable to load file"));
    EXPECT_EQ(childTexts(QStringLiteral("Componants")), QStringList({ "ConfigViewer" }));

    MessageBox::queueAnswer(MessageBox::Button::Ok);
    // The folder in this path does not exist, so the file cannot be created and the save fails.
    FileDialogs::queueAnswer(QDir(test::testHome()).filePath(QStringLiteral("missing-folder/sub.xml")));
    trigger("mnuSaveSubtree");
    prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.first().text, QStringLiteral("Failed to save file"));

    // Without the extension setting the filter is "*." alone.
    root->Remove(QStringLiteral("CommonFormat.StringConstants.ConfigFileExtension"));
    // Discards the records of the two dialogs above, so that the first record read below belongs
    // to the dialog opened now.
    FileDialogs::takeShown();
    FileDialogs::queueAnswer(QString());
    trigger("mnuOpenSubtree");
    EXPECT_EQ(FileDialogs::takeShown().value(0).options.filter, QStringLiteral("*."));
}

// ---- layout

TEST_F(ConfigViewerFormTest, WideningTheWindowWidensTheTreeAndMovesThePanel)
{
    start();
    QWidget* panelBox = contentBox();
    const QRect tree0 = tree()->geometry();
    const QRect panel0 = panelBox->geometry();
    // The tree takes up all of the 150 extra pixels. The panel keeps its width and moves right by
    // the same amount.
    form->resize(form->width() + 150, form->height());
    EXPECT_EQ(tree()->width(), tree0.width() + 150);
    EXPECT_EQ(panelBox->x(), panel0.x() + 150);
    EXPECT_EQ(panelBox->width(), panel0.width());
    // The Save button's right edge is the content box's.
    const QRect save = child<QPushButton>("cmdSave")->geometry();
    // One pixel of tolerance leaves room for rounding when twips become whole pixels.
    EXPECT_NEAR(save.right(), panelBox->geometry().right(), 1);
    EXPECT_GT(save.top(), panelBox->geometry().bottom());
}

TEST_F(ConfigViewerFormTest, ALayoutThatCannotBeMadeIsLoggedAndLeavesTheLaterControls)
{
    start();
    const QRect save = child<QPushButton>("cmdSave")->geometry();
    // At 96 dots per inch the panel's 4455 twips are 297 pixels, so a window 40 pixels wide leaves
    // a negative width for the tree.
    form->resize(40, 40);
    EXPECT_TRUE(
        errorLog->hasLineContaining(QStringLiteral("frmConfigViewer.LayoutForm: Invalid property value (380)")));
    // Placing stops at the first control that cannot be placed, so the button, which comes later,
    // keeps its former place.
    EXPECT_EQ(child<QPushButton>("cmdSave")->geometry(), save);
}

TEST_F(ConfigViewerFormTest, ScreenshotOfAPopulatedTree)
{
    make(QStringLiteral("Componants.Stowlet.History.Agents.1.Name"), QStringLiteral("String"), QStringLiteral("Mail"));
    make(QStringLiteral("Componants.Stowlet.Logging"), QStringLiteral("String"), QStringLiteral("Verbose"));
    start();
    tree()->expandAll();
    select(QStringLiteral("Componants\\ConfigViewer\\Strings\\MainFormTitle"));
    // This check runs whether or not a picture is asked for, so the test also has a result in an
    // ordinary run.
    EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("Config Viewer"));
    screenshot(QStringLiteral("config-viewer.png"));
}

// ---- servers out of reach

// This binary's bus address leads nowhere, so neither server can be reached; with the error log
// in this process, the configuration is what is missing.
TEST(ConfigViewerStartUpTest, AnUnreachableServerIsShownAndEndsTheStartUp)
{
    // An attachment left by an earlier test in this process would let load() succeed without
    // trying to reach a server.
    ConfigClient::detach();
    ErrorLogClient::detach();
    MessageBox::takePrompts();
    // The first round has neither server and stops at the error log. The second provides a log in
    // this process and so gets as far as the configuration.
    for (bool errorLogHere : { false, true }) {
        std::optional<test::ScopedErrorLog> errorLog;
        // The log is declared before the form and therefore outlives it in each round; it is gone
        // again before the next round begins.
        if (errorLogHere)
            errorLog.emplace();
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        ConfigViewerForm form;
        EXPECT_FALSE(form.load());
    }
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    // Two prompts for two rounds: each start-up ends at the first server it cannot reach and does
    // not go on to report a second one.
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts.at(0).text, QStringLiteral("Unrecoverable Error - Unable to attach to Error Log"));
    EXPECT_EQ(prompts.at(0).buttons, MessageBox::Buttons::Ok);
    EXPECT_EQ(prompts.at(1).text, QStringLiteral("Unrecoverable Error - Unable to attach to Config"));
}

} // namespace
