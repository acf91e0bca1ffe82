// The program skeleton against an in-process configuration tree and a recording error log:
// attach failures, the seeded section, the load run once, the unload's order and its wait for
// an event, and the nine layout metrics.
#include "interfaces/ProgramSkeleton.h"

#include "config/ConfigEntry.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/LocalConfigTree.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The component's name comes back in three places the tests spell out: the section's key
// (Componants.Skeleton), the start and stop notes, and the head of each logged line. The root
// entry of the boot file carries it too.
const QString s_component = QStringLiteral("Skeleton");
const QString s_bootFile = QStringLiteral("SkeletonBootConfig.xml");

// Gives each test a recording error log, a configuration tree and a freshly written boot file.
// Members are made in the order they are declared, before the constructor's body runs, so
// bootFolder has to stay above tree, whose path is built from it.
class ProgramSkeletonTest : public ::testing::Test
{
protected:
    ProgramSkeletonTest()
    {
        QDir().mkpath(bootFolder);
        // Opening with WriteOnly empties an existing file, so a boot file that another test
        // rewrote does not carry over. The file is closed, and so written out, when the
        // constructor ends, before a program can read it.
        QFile boot(QDir(bootFolder).filePath(s_bootFile));
        EXPECT_TRUE(boot.open(QIODevice::WriteOnly));
        boot.write("<?xml version=\"1.0\"?>\n<ConfigEntry Name=\"Skeleton\" ContentType=\"Collection\">"
                   "<ConfigEntry Name=\"Title\" ContentType=\"String\">Seeded</ConfigEntry></ConfigEntry>\n");
    }
    // Makes a program that is set up but not loaded, so that a test can still set its routines.
    // The folder is a parameter because some tests point it at a place without a boot file.
    std::unique_ptr<ProgramSkeleton> skeleton(const QString& folder)
    {
        auto made = std::make_unique<ProgramSkeleton>(s_component, QStringLiteral("frmSkeleton"));
        made->setBootFile(s_bootFile);
        made->setBootFolder(folder);
        return made;
    }

    test::ScopedErrorLog errorLog;
    const QString bootFolder = QDir(test::testHome()).filePath(QStringLiteral("program"));
    test::LocalConfigTree tree { QDir(bootFolder).filePath(QStringLiteral("Config.xml")) };
};

TEST_F(ProgramSkeletonTest, AMissingSectionIsSeededFromTheBootFileBeforeTheLoadRuns)
{
    int loads = 0;
    auto program = skeleton(bootFolder);
    QString title;
    // The title is read inside the load routine: finding "Seeded" there proves that the section
    // was in the tree before the routine ran, which a read after load() would not.
    EXPECT_EQ(program->load([&] {
        ++loads;
        title = tree->GetContent(QStringLiteral("Componants.Skeleton.Title")).toString();
    }),
        ProgramSkeleton::LoadResult::Loaded);
    EXPECT_EQ(title, QStringLiteral("Seeded"));
    // Once only.
    EXPECT_EQ(program->load([&] { ++loads; }), ProgramSkeleton::LoadResult::Loaded);
    EXPECT_EQ(loads, 1);
    // A single start note after two calls of load() shows that the second call did not start the
    // program again.
    EXPECT_EQ(errorLog->notes(), QStringList({ "Start Skeleton" }));
    EXPECT_EQ(errorLog->lines(), QStringList());
}

TEST_F(ProgramSkeletonTest, ABootFileThatCannotBeUsedIsLoggedAndTheLoadDoesNotRun)
{
    struct Case
    {
        const char* what;
        // Changes the tree before the program loads. The folder below is relative to bootFolder,
        // and an empty one stands for bootFolder itself, where the boot file can be found.
        std::function<void(ConfigEntry&)> arrange;
        QString folder;
        QString line;
    };
    const Case cases[] = {
        { "no boot file", [](ConfigEntry&) {}, QStringLiteral("nowhere"),
            QStringLiteral("Skeleton frmSkeleton.Form_Load: Unable to Open Boot Config (0)") },
        { "no place to attach it",
            [](ConfigEntry& tree) {
                // A text entry takes the place of the collection that the section belongs under.
                // The boot file can still be opened, so the failure is that of attaching it, with
                // a text of its own.
                tree.Remove(QStringLiteral("Componants"));
                tree.Entry(QStringLiteral("Componants"), true, QStringLiteral("String"), QStringLiteral("a value"));
            },
            QString(), QStringLiteral("Skeleton frmSkeleton.Form_Load: Unable to attach Boot Config (0)") },
    };
    for (const Case& c : cases) {
        c.arrange(*tree.root());
        bool loaded = false;
        auto program = skeleton(c.folder.isEmpty() ? bootFolder : QDir(bootFolder).filePath(c.folder));
        EXPECT_EQ(program->load([&] { loaded = true; }), ProgramSkeleton::LoadResult::Failed) << c.what;
        EXPECT_FALSE(loaded) << c.what;
        // The store logs its own failure first.
        EXPECT_EQ(errorLog->takeLines().last(), c.line) << c.what;
        // An unload can let both servers go, so the tree and the log are attached again for the
        // next case. The cases share one tree, and each starts from what the one before left in
        // it.
        program->unload();
        tree.attach();
        ErrorLogClient::attachTo(errorLog->handle());
    }
}

TEST_F(ProgramSkeletonTest, APresentSectionIsUsedWithoutTheBootFile)
{
    // Making this one entry also makes the section above it, which the tree did not have yet. With
    // the section there, a folder without a boot file is no failure and nothing is logged.
    tree->Entry(QStringLiteral("Componants.Skeleton.Title"), true, QStringLiteral("String"), QStringLiteral("Mine"));
    auto program = skeleton(QDir(bootFolder).filePath(QStringLiteral("nowhere")));
    // An empty routine is allowed: the load does its own work and still reports Loaded.
    EXPECT_EQ(program->load({}), ProgramSkeleton::LoadResult::Loaded);
    EXPECT_EQ(tree->GetContent(QStringLiteral("Componants.Skeleton.Title")).toString(), QStringLiteral("Mine"));
    EXPECT_TRUE(errorLog->lines().isEmpty());
}

// A section seeded by an earlier boot file: the entries shipped since are added at every depth,
// with their types and what they hold; what the section holds stays, also where the file differs,
// and entries of the section that the file lacks stay.
TEST_F(ProgramSkeletonTest, APresentSectionGetsTheBootFilesNewEntriesAndKeepsItsOwn)
{
    {
        // Replaces the boot file the fixture wrote. The enclosing block closes the file, so its
        // text is on disk before the load reads it.
        QFile boot(QDir(bootFolder).filePath(s_bootFile));
        ASSERT_TRUE(boot.open(QIODevice::WriteOnly));
        boot.write("<?xml version=\"1.0\"?>\n<ConfigEntry Name=\"Skeleton\" ContentType=\"Collection\">"
                   "<ConfigEntry Name=\"Title\" ContentType=\"String\">Seeded</ConfigEntry>"
                   "<ConfigEntry Name=\"Width\" ContentType=\"Integer\">6000</ConfigEntry>"
                   "<ConfigEntry Name=\"Strings\" ContentType=\"Collection\">"
                   "<ConfigEntry Name=\"Old\" ContentType=\"String\">Shipped</ConfigEntry>"
                   "<ConfigEntry Name=\"New\" ContentType=\"String\">Shipped since</ConfigEntry>"
                   "<ConfigEntry Name=\"Units\" ContentType=\"Collection\">"
                   "<ConfigEntry Name=\"1\" ContentType=\"String\">Month</ConfigEntry>"
                   "<ConfigEntry Name=\"2\" ContentType=\"String\">Year</ConfigEntry>"
                   "</ConfigEntry></ConfigEntry></ConfigEntry>\n");
    }
    // One entry for each rule: Title is in the file with other content, Hidden is not in the file,
    // and Strings.Old differs from the file one level further down.
    tree->Entry(QStringLiteral("Componants.Skeleton.Title"), true, QStringLiteral("String"), QStringLiteral("Mine"));
    tree->Entry(QStringLiteral("Componants.Skeleton.Hidden"), true, QStringLiteral("Boolean"), true);
    tree->Entry(
        QStringLiteral("Componants.Skeleton.Strings.Old"), true, QStringLiteral("String"), QStringLiteral("Changed"));
    auto program = skeleton(bootFolder);
    EXPECT_EQ(program->load({}), ProgramSkeleton::LoadResult::Loaded);
    // Gives type and content as one text, such as "Integer 6000", so that one comparison checks
    // both. A missing entry gives an empty text, which matches none of the expected ones.
    const auto content = [&](const char* key) {
        const auto entry = tree->findEntry(QStringLiteral("Componants.Skeleton.") + QString::fromLatin1(key));
        return entry ? entry->ContentType() + QLatin1Char(' ') + entry->GetContent().toString() : QString();
    };
    EXPECT_EQ(content("Title"), QStringLiteral("String Mine"));
    EXPECT_EQ(content("Hidden"), QStringLiteral("Boolean true"));
    EXPECT_EQ(content("Strings.Old"), QStringLiteral("String Changed"));
    EXPECT_EQ(content("Strings.New"), QStringLiteral("String Shipped since"));
    EXPECT_EQ(content("Width"), QStringLiteral("Integer 6000"));
    // The section has no Units at all, so the whole collection has to be added with both its
    // children, while its neighbour Strings.Old keeps its content.
    EXPECT_EQ(content("Strings.Units.1"), QStringLiteral("String Month"));
    EXPECT_EQ(content("Strings.Units.2"), QStringLiteral("String Year"));
    EXPECT_TRUE(errorLog->lines().isEmpty()) << errorLog->lines().join(u'\n').toStdString();
}

TEST_F(ProgramSkeletonTest, AFailingLoadIsLoggedUnderItsRoutine)
{
    auto program = skeleton(bootFolder);
    // The name set here takes the place of Form_Load in the logged line. The exception does not
    // leave load(): it becomes the Failed result and one line with its number, 91.
    program->setLoadRoutineName(QStringLiteral("Main"));
    EXPECT_EQ(program->load([] { throw AutomationError::objectNotSet(); }), ProgramSkeleton::LoadResult::Failed);
    EXPECT_EQ(errorLog->lines(), QStringList({ "Skeleton frmSkeleton.Main: Object variable or With block variable not set (91)" }));
}

TEST_F(ProgramSkeletonTest, UnloadRunsOnceTheProgramsRoutineThenTheStopNoteThenLetsTheServersGo)
{
    auto program = skeleton(bootFolder);
    int unloads = 0;
    // These checks run in the middle of the unload. Seeing only the start note here, and both
    // notes at the end, places the stop note after the program's routine.
    program->setUnloadRoutine([&] {
        ++unloads;
        // The program lets go of its own objects while both servers are still held.
        EXPECT_EQ(errorLog->notes(), QStringList({ "Start Skeleton" }));
        EXPECT_TRUE(ConfigClient::isAttached());
        EXPECT_TRUE(ErrorLogClient::isAttached());
    });
    // An unload before the load has no effect, and it does not use up the real one either: the
    // load below still succeeds and its unload still runs the routine.
    program->unload();
    EXPECT_EQ(unloads, 0) << "nothing to unload before the load";
    ASSERT_EQ(program->load({}), ProgramSkeleton::LoadResult::Loaded);
    program->unload();
    program->unload();
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(errorLog->notes(), QStringList({ "Start Skeleton", "Stop Skeleton" }));
    // Only the clients have let go. The fixture keeps hold of its log, which is why the notes can
    // still be read.
    EXPECT_FALSE(ConfigClient::isAttached());
    EXPECT_FALSE(ErrorLogClient::isAttached());
}

TEST_F(ProgramSkeletonTest, AnUnloadAskedInsideAnEventRunsAfterTheEventHasReturned)
{
    auto program = skeleton(bootFolder);
    int unloads = 0;
    program->setUnloadRoutine([&] { ++unloads; });
    ASSERT_EQ(program->load({}), ProgramSkeleton::LoadResult::Loaded);
    {
        // Two scopes stand for an event raised while another is being handled. The unload asked
        // for in the inner one is only marked as pending, and leaving that scope is not enough
        // while the outer one is open.
        const auto outer = program->eventScope();
        {
            const auto inner = program->eventScope();
            program->unload();
            EXPECT_TRUE(program->isUnloadPending());
        }
        EXPECT_EQ(unloads, 0);
    }
    // The handler has returned; the raiser gets its answer before the unload runs.
    EXPECT_EQ(unloads, 0);
    EXPECT_TRUE(ConfigClient::isAttached());
    // Leaving the outer scope only queues the unload, so it takes a turn of the event loop to run
    // it. Without this line the count would stay at 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(unloads, 1);
    EXPECT_TRUE(program->isUnloaded());
    EXPECT_EQ(errorLog->notes(), QStringList({ "Start Skeleton", "Stop Skeleton" }));
}

TEST_F(ProgramSkeletonTest, TheNineLayoutMetricsAreRead)
{
    auto program = skeleton(bootFolder);
    ASSERT_EQ(program->load({}), ProgramSkeleton::LoadResult::Loaded);
    const FormLayoutMetrics metrics = program->readLayoutMetrics();
    // The values and the names below are matched by position, so a change to the order of one list
    // needs the same change in the other. The expected numbers come from the tree itself and are
    // not fixed here.
    const QList<int> read { metrics.textOffset, metrics.border, metrics.rowHeight, metrics.buttonWidth,
        metrics.formBLRBorder, metrics.formTopBorder, metrics.labelColumnWidth, metrics.dataColumnWidth,
        metrics.charWidth };
    const QStringList names { "TextOffset", "Border", "RowHeight", "ButtonWidth", "FormBLRBorder", "FormTopBorder",
        "LabelColumnWidth", "DataColumnWidth", "CharWidth" };
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(read.at(i), tree->GetContent(QStringLiteral("CommonFormat.FormLayout.") + names.at(i)).toInt())
            << names.at(i).toStdString();
}

TEST_F(ProgramSkeletonTest, AMissingOrOversizedMetricFailsAndCreatesNothing)
{
    auto program = skeleton(bootFolder);
    ASSERT_EQ(program->load({}), ProgramSkeleton::LoadResult::Loaded);
    // Turns the outcome into a number: that of the automation error, or 0 when all the metrics
    // could be read. An exception of another kind is not caught and fails the test.
    const auto failureOf = [&] {
        try {
            program->readLayoutMetrics();
        } catch (const AutomationError& failure) {
            return failure.number();
        }
        return 0;
    };
    const QString rowHeight = QStringLiteral("CommonFormat.FormLayout.RowHeight");
    // The entry is made anew as a Long so that it can hold 40000. The metric is read as a 16-bit
    // integer, whose largest value is 32767, so the read overflows.
    tree->Remove(rowHeight);
    tree->Entry(rowHeight, true, QStringLiteral("Long"), qint32(40000));
    EXPECT_EQ(failureOf(), AutomationError::Overflow);
    // With 315 in the same Long entry the read succeeds: the size was at fault, not the type. It
    // also shows that the other metrics are in order before the next one is removed.
    tree->findEntry(rowHeight)->SetContent(qint32(315));
    EXPECT_EQ(failureOf(), 0);
    tree->Remove(QStringLiteral("CommonFormat.FormLayout.CharWidth"));
    EXPECT_EQ(failureOf(), AutomationError::ObjectNotSet);
    // The failed read must not have put the key back with a default.
    EXPECT_FALSE(tree->findEntry(QStringLiteral("CommonFormat.FormLayout.CharWidth")));
}

// This binary's bus address leads nowhere: neither server can be reached unless it is in process.
TEST(ProgramSkeletonStartUpTest, AServerOutOfReachShowsTheFixedTextAndNothingRuns)
{
    // This test has no fixture, so it clears what earlier tests may have left: the attached
    // clients, and the recorded prompts that would upset the count of two below.
    ConfigClient::detach();
    ErrorLogClient::detach();
    MessageBox::takePrompts();
    // Declared outside the loop so that the log made in the second pass is still there for its
    // notes to be read at the end.
    std::optional<test::ScopedErrorLog> errorLog;
    // The first pass has neither server and stops at the error log. The second has the log in
    // process, gets past that step and stops at the configuration.
    for (bool errorLogHere : { false, true }) {
        if (errorLogHere)
            errorLog.emplace();
        // The answer is queued before the load, since the failure is shown in a message box while
        // load() is still running.
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        ProgramSkeleton program(s_component, QStringLiteral("Startup"));
        program.setFailurePrefix(QStringLiteral("Stowlet Control "));
        int unloads = 0;
        program.setUnloadRoutine([&] { ++unloads; });
        bool loaded = false;
        EXPECT_EQ(program.load([&] { loaded = true; }), ProgramSkeleton::LoadResult::NotAttached);
        program.unload();
        EXPECT_FALSE(loaded);
        EXPECT_EQ(unloads, 0);
        // This holds in the second pass too, where the log had been attached: a program that could
        // not start does not keep it.
        EXPECT_FALSE(ErrorLogClient::isAttached());
    }
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 2);
    // The prefix is put directly before the fixed text, so the space at its end is what separates
    // the two.
    EXPECT_EQ(prompts.at(0).text, QStringLiteral("Stowlet Control Unrecoverable Error - Unable to attach to Error Log"));
    EXPECT_EQ(prompts.at(0).buttons, MessageBox::Buttons::Ok);
    EXPECT_EQ(prompts.at(1).text, QStringLiteral("Stowlet Control Unrecoverable Error - Unable to attach to Config"));
    // The start note, but no stop note: the program never started.
    EXPECT_EQ((*errorLog)->notes(), QStringList({ "Start Skeleton" }));
}

} // namespace
