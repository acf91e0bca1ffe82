// The configuration viewer against the real servers on the private bus: its start activates
// QVConfig and QVErrorLog, a change made by another client process appears in its tree, and its
// edits, renames, deletions and subtree files reach the shared tree, which the other client reads.
#include "configviewer/ConfigViewerForm.h"

#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/BusServices.h"
#include "tests/support/TestHome.h"
#include "tests/support/ReadyToType.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::busServiceRunning;
using qv::test::expectServicesEnd;
using qv::test::setServerEnvironment;

namespace {

// Runs the other client to its end while this process keeps serving the events it causes.
QString runClient(const QStringList& arguments)
{
    QProcess client;
    client.start(QStringLiteral(QV_CONFIG_TEST_CLIENT), arguments);
    EXPECT_TRUE(client.waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

// Runs the other client to its end while this process serves nothing: the viewer falls behind.
QString runClientWhileStalled(const QStringList& arguments)
{
    QProcess client;
    client.start(QStringLiteral(QV_CONFIG_TEST_CLIENT), arguments);
    EXPECT_TRUE(client.waitForStarted());
    EXPECT_TRUE(client.waitForFinished(120000));
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

class ConfigViewerBusTest : public ::testing::Test
{
protected:
    QTreeWidget* tree() const { return form->findChild<QTreeWidget*>(QStringLiteral("tvwConfig")); }
    QPlainTextEdit* contentBox() const { return form->findChild<QPlainTextEdit*>(QStringLiteral("txtContent")); }
    QTreeWidgetItem* node(const QString& path) const
    {
        const QList<QTreeWidgetItem*> found = tree()->findItems(
            path.section(QLatin1Char('\\'), -1), Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchCaseSensitive);
        for (QTreeWidgetItem* item : found) {
            QStringList texts;
            for (QTreeWidgetItem* at = item; at; at = at->parent())
                texts.prepend(at->text(0));
            if (texts.join(QLatin1Char('\\')) == path)
                return item;
        }
        return nullptr;
    }
    void select(const QString& path)
    {
        QTreeWidgetItem* item = node(path);
        ASSERT_NE(item, nullptr) << path.toStdString();
        tree()->setCurrentItem(item);
    }
    void trigger(const char* name) { form->findChild<QAction*>(QString::fromLatin1(name))->trigger(); }

    std::unique_ptr<ConfigViewerForm> form = std::make_unique<ConfigViewerForm>();
};

TEST_F(ConfigViewerBusTest, TheViewerWorksOnTheSharedTreeBesideAnotherClient)
{
    form->setBootFolder(QStringLiteral(QV_CONFIGVIEWER_PROGRAM_DIR));
    ASSERT_TRUE(form->load());
    form->show();
    EXPECT_TRUE(busServiceRunning(QStringLiteral("org.qv.QVConfig")));
    EXPECT_TRUE(busServiceRunning(QStringLiteral("org.qv.QVErrorLog")));
    // Seeded from the boot file beside the program, which the other client now reads.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Config Viewer"));
    EXPECT_TRUE(node(QStringLiteral("Componants\\ConfigViewer\\Strings\\MainFormTitle")));
    EXPECT_EQ(runClient({ QStringLiteral("get"), QStringLiteral("Componants.ConfigViewer.Strings.MainFormTitle") }),
        QStringLiteral("Config Viewer"));

    // A change made by another client appears at once.
    EXPECT_EQ(runClient({ QStringLiteral("set"), QStringLiteral("Componants.BusTest.Value"), QStringLiteral("hello") }),
        QStringLiteral("set"));
    ASSERT_TRUE(node(QStringLiteral("Componants\\BusTest\\Value")));

    // An edit reaches the shared tree.
    select(QStringLiteral("Componants\\BusTest\\Value"));
    EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("hello"));
    contentBox()->selectAll();
    contentBox()->insertPlainText(QStringLiteral("changed"));
    QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(contentBox(), &focusOut);
    EXPECT_EQ(
        runClient({ QStringLiteral("get"), QStringLiteral("Componants.BusTest.Value") }), QStringLiteral("changed"));

    // Add, rename in place, delete.
    select(QStringLiteral("Componants\\BusTest"));
    trigger("mnuAddEntry");
    QTreeWidgetItem* added = node(QStringLiteral("Componants\\BusTest\\New Entry"));
    ASSERT_TRUE(added);
    tree()->scrollToItem(added);
    tree()->editItem(added);
    auto* editor = tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Renamed"));
    const QPointer<QLineEdit> open(editor);
    ASSERT_TRUE(qv::test::readyToType(*editor));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }));
    ASSERT_TRUE(node(QStringLiteral("Componants\\BusTest\\Renamed")));
    EXPECT_EQ(runClient({ QStringLiteral("set"), QStringLiteral("Componants.BusTest.Renamed"), QStringLiteral("r") }),
        QStringLiteral("set"));
    select(QStringLiteral("Componants\\BusTest\\Renamed"));
    trigger("mnuDeleteEntry");
    EXPECT_FALSE(node(QStringLiteral("Componants\\BusTest\\Renamed")));
    EXPECT_EQ(runClient({ QStringLiteral("get"), QStringLiteral("Componants.BusTest.Renamed") }), QString());

    // Another client removes the first of three siblings and renames the second: the renamed
    // entry's node follows, though the siblings keep their old Index after the removal.
    EXPECT_EQ(runClient({ QStringLiteral("set"), QStringLiteral("Componants.BusTest.Row.A"), QStringLiteral("a"),
                  QStringLiteral("set"), QStringLiteral("Componants.BusTest.Row.B"), QStringLiteral("b"),
                  QStringLiteral("set"), QStringLiteral("Componants.BusTest.Row.C"), QStringLiteral("c"),
                  QStringLiteral("remove"), QStringLiteral("Componants.BusTest.Row.A"), QStringLiteral("rename"),
                  QStringLiteral("Componants.BusTest.Row.B"), QStringLiteral("X") }),
        QStringLiteral("set\nset\nset\nremoved\nrenamed"));
    QTreeWidgetItem* row = node(QStringLiteral("Componants\\BusTest\\Row"));
    ASSERT_TRUE(row);
    ASSERT_EQ(row->childCount(), 2);
    EXPECT_EQ(row->child(0)->text(0), QStringLiteral("X"));
    EXPECT_EQ(row->child(1)->text(0), QStringLiteral("C"));
    select(QStringLiteral("Componants\\BusTest\\Row\\X"));
    EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("b"));
    select(QStringLiteral("Componants\\BusTest\\Row\\C"));
    EXPECT_EQ(contentBox()->toPlainText(), QStringLiteral("c"));

    // A subtree saved to a file opens below another entry; a file that is no configuration fails.
    const QString file = QDir(test::testHome()).filePath(QStringLiteral("viewer-subtree.xml"));
    select(QStringLiteral("Componants\\ConfigViewer"));
    FileDialogs::queueAnswer(file);
    trigger("mnuSaveSubtree");
    ASSERT_TRUE(QFile::exists(file));
    select(QStringLiteral("Componants\\BusTest"));
    FileDialogs::queueAnswer(file);
    trigger("mnuOpenSubtree");
    EXPECT_TRUE(node(QStringLiteral("Componants\\BusTest\\ConfigViewer\\Strings\\MainFormTitle")));
    EXPECT_EQ(
        runClient({ QStringLiteral("get"), QStringLiteral("Componants.BusTest.ConfigViewer.Strings.MainFormTitle") }),
        QStringLiteral("Config Viewer"));
    MessageBox::takePrompts();
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    FileDialogs::queueAnswer(QStringLiteral(QV_CONFIGVIEWER_PROGRAM_DIR "/QVConfigViewer"));
    trigger("mnuOpenSubtree");
    EXPECT_EQ(MessageBox::takePrompts().value(0).text, QStringLiteral("Unable to load file"));

    if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        tree()->expandAll();
        form->grab().save(QDir(dir).filePath(QStringLiteral("config-viewer-live.png")));
    }

    // Closing lets both servers go; they end when nothing holds their objects.
    form->close();
    form.reset();
    expectServicesEnd({ "org.qv.QVConfig", "org.qv.QVErrorLog" }, 30000);
}

// The store keeps at most 10 unanswered events for the viewer, and the viewer's process serves
// nothing while another client changes the tree, so the store drops the viewer. Once it runs
// again, it shows the tree as it now is: a removed entry gone, the new ones there, the current
// entry still current with its new content, the person's open branch still open; what the
// person was typing for the current entry stays, and goes to the entry when the box is left.
TEST_F(ConfigViewerBusTest, AViewerDroppedForFallingBehindShowsTheTreeAsItNowIs)
{
    setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QStringLiteral("10") } });
    const auto resetEnvironment = qScopeGuard([] {
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QString() } });
    });
    ASSERT_FALSE(busServiceRunning(QStringLiteral("org.qv.QVConfig")));
    form->setBootFolder(QStringLiteral(QV_CONFIGVIEWER_PROGRAM_DIR));
    ASSERT_TRUE(form->load());
    form->show();

    for (const bool editing : { false, true }) {
        SCOPED_TRACE(editing ? "editing" : "looking");
        const QString branch = editing ? QStringLiteral("Edited") : QStringLiteral("Looked");
        const QString reference = QStringLiteral("Componants.Dropped.") + branch + QLatin1Char('.');
        const QString path = QStringLiteral("Componants\\Dropped\\") + branch + QLatin1Char('\\');
        EXPECT_EQ(runClient({ QStringLiteral("set"), reference + QStringLiteral("Kept"), QStringLiteral("before"),
                      QStringLiteral("set"), reference + QStringLiteral("Gone"), QStringLiteral("g") }),
            QStringLiteral("set\nset"));
        ASSERT_TRUE(node(path + QStringLiteral("Gone")));
        tree()->expandItem(node(path + QStringLiteral("Kept"))->parent());
        select(path + QStringLiteral("Kept"));
        ASSERT_EQ(contentBox()->toPlainText(), QStringLiteral("before"));
        if (editing) {
            contentBox()->setFocus();
            contentBox()->selectAll();
            contentBox()->insertPlainText(QStringLiteral("typed"));
        }

        QStringList changes { QStringLiteral("set"), reference + QStringLiteral("Kept"), QStringLiteral("after"),
            QStringLiteral("remove"), reference + QStringLiteral("Gone") };
        constexpr int added = 15;
        for (int i = 1; i <= added; ++i)
            changes << QStringLiteral("set") << reference + QStringLiteral("Added.E") + QString::number(i)
                    << QStringLiteral("x");
        ASSERT_TRUE(runClientWhileStalled(changes).endsWith(QStringLiteral("set")));

        const QString shown = editing ? QStringLiteral("typed") : QStringLiteral("after");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return node(path + QStringLiteral("Added\\E") + QString::number(added))
                    && !node(path + QStringLiteral("Gone")) && contentBox()->toPlainText() == shown;
            },
            60000))
            << "the viewer did not read the tree again";
        EXPECT_TRUE(node(path + QStringLiteral("Added\\E1")));
        EXPECT_FALSE(node(path + QStringLiteral("Gone")));
        EXPECT_EQ(tree()->currentItem(), node(path + QStringLiteral("Kept")));
        EXPECT_EQ(form->shownEntry().Reference(), QStringLiteral("Root.") + reference + QStringLiteral("Kept"));
        EXPECT_TRUE(node(path + QStringLiteral("Kept"))->parent()->isExpanded());
        EXPECT_EQ(contentBox()->toPlainText(), shown);
        if (editing) {
            QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(contentBox(), &focusOut);
            EXPECT_EQ(
                runClient({ QStringLiteral("get"), reference + QStringLiteral("Kept") }), QStringLiteral("typed"));
        }
    }

    form->close();
    form.reset();
    expectServicesEnd({ "org.qv.QVConfig", "org.qv.QVErrorLog" }, 30000);
}

} // namespace
