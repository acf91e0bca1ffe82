// The viewer against the real servers while what the log's path leads to changes under it: the
// file put aside for another of the same size or a larger one, the linked log folder switched to
// an empty folder and back, the log made a link to another file and put back; the viewer following
// or stopped past its drop. It reads missed lines only from the file they were written to, and says
// where that file is out of its reach. Then what the view holds: exactly the newest 2,000 lines,
// one note for thousands of stretches lost alike, lines ended by a CR alone.
#include "errorviewer/tests/ViewerBusFixture.h"

#include "tests/support/PrintQString.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <functional>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QString homePath(const QString& name)
{
    return QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(name);
}

// A change of what the log's path leads to, made by another program while the error log runs.
struct FileChange
{
    const char* name;
    // Made before the viewer starts, and undone after the case.
    std::function<void()> prepare;
    std::function<void()> undo;
    // The client's commands that change it, and those that put it back (none: nothing is).
    std::function<QStringList()> change;
    std::function<QStringList()> back;
    // The lines logged between the change and the change back went to a file that the path no
    // longer leads to once a stopped viewer runs again: it cannot read them.
    bool awayOutOfReach = false;
};

enum class Viewer { Following, Stopped };

struct FileChangeCase
{
    FileChange change;
    Viewer viewer;
};

// The log folder a link to Orvane-1, with an empty Orvane-2 beside it.
void linkLogFolder()
{
    QDir home(homePath(QString()));
    QDir(homePath(QStringLiteral("Orvane-2"))).removeRecursively();
    QDir(homePath(QStringLiteral("Orvane-1"))).removeRecursively();
    if (QFileInfo::exists(logFolder()))
        ASSERT_TRUE(home.rename(QStringLiteral("Orvane"), QStringLiteral("Orvane-1")));
    else
        ASSERT_TRUE(home.mkdir(QStringLiteral("Orvane-1")));
    ASSERT_TRUE(home.mkdir(QStringLiteral("Orvane-2")));
    ASSERT_TRUE(QFile::link(homePath(QStringLiteral("Orvane-1")), logFolder()));
}

void unlinkLogFolder()
{
    QFile::remove(logFolder());
    QDir(homePath(QString())).rename(QStringLiteral("Orvane-1"), QStringLiteral("Orvane"));
    QDir(homePath(QStringLiteral("Orvane-2"))).removeRecursively();
}

QString inLogFolder(const char* name)
{
    return QDir(logFolder()).filePath(QString::fromLatin1(name));
}

const FileChange s_changes[] = {
    { "ReplacedBySameSize", [] {}, [] {}, [] { return QStringList { "fill " + logFile() + " +0" }; },
        [] { return QStringList(); } },
    { "ReplacedByLarger", [] {}, [] {}, [] { return QStringList { "fill " + logFile() + " +3000" }; },
        [] { return QStringList(); } },
    { "LinkedFolderSwitchedAndBack", linkLogFolder, unlinkLogFolder,
        [] { return QStringList { "link " + homePath(QStringLiteral("Orvane-2")) + ' ' + logFolder() }; },
        [] { return QStringList { "link " + homePath(QStringLiteral("Orvane-1")) + ' ' + logFolder() }; }, true },
    { "LogMadeALinkAndPutBack",
        [] {
            QFile other(inLogFolder("Other.txt"));
            ASSERT_TRUE(QDir().mkpath(logFolder()));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            for (int i = 1; i <= 40; ++i)
                other.write("not an entry " + QByteArray::number(i) + " of another file\r\n");
        },
        [] { QFile::remove(inLogFolder("Other.txt")); },
        [] {
            return QStringList { "rename " + logFile() + ' ' + inLogFolder("Log.orig"),
                "link " + inLogFolder("Other.txt") + ' ' + logFile() };
        },
        [] { return QStringList { "rename " + inLogFolder("Log.orig") + ' ' + logFile() }; }, true },
};

class ErrorViewerFileChangeTest : public testing::TestWithParam<FileChangeCase>, protected ViewerAndClient
{
};

// Every line of the view is an entry of the log (or a note of the viewer's): none is a line of
// another file, or a piece of a line.
QStringList linesThatAreNoEntries(const QPlainTextEdit& view)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d : "));
    QStringList strays;
    for (const QString& line : view.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!stamp.match(line).hasMatch())
            strays.append(line);
    }
    return strays;
}

TEST_P(ErrorViewerFileChangeTest, TheViewShowsEachEntryOnceInOrderAndNothingOfAnotherFile)
{
    const FileChange& change = GetParam().change;
    const bool stopped = GetParam().viewer == Viewer::Stopped;
    // A stopped viewer is dropped after three events.
    const ShortBounds bounds(QStringLiteral("3"));
    ASSERT_NO_FATAL_FAILURE(change.prepare());
    const auto undo = qScopeGuard([&] { change.undo(); });
    ASSERT_NO_FATAL_FAILURE(openViewer());
    ASSERT_NO_FATAL_FAILURE(startClient());
    client.write("log a1\nlog a2\n");
    ASSERT_TRUE(waitForLine(client, "done") && waitForLine(client, "done"));
    ASSERT_TRUE(waitUntilOnTop(QStringLiteral("a2")));

    const QString pid = QString::number(QCoreApplication::applicationPid());
    QStringList commands;
    if (stopped)
        commands << "stop " + pid;
    commands << "log b1" << "log b2" << "log b3" << change.change() << "log c1" << "log c2" << "log c3"
             << change.back() << "log d1" << "log d2";
    if (stopped)
        commands << "cont " + pid;
    ASSERT_NO_FATAL_FAILURE(sendAll(commands));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(waitForLine(client, "done"));
    client.write("log end\n");
    ASSERT_TRUE(waitForLine(client, "done"));
    EXPECT_TRUE(waitUntilOnTop(QStringLiteral("end")))
        << entries->toPlainText().toStdString();

    QStringList expected { "end", "d2", "d1", "c3", "c2", "c1", "b3", "b2", "b1", "a2", "a1" };
    const bool outOfReach = stopped && change.awayOutOfReach;
    if (outOfReach)
        expected.removeIf([](const QString& text) { return text.startsWith(u'c'); });
    EXPECT_EQ(shownCommands(*entries), expected);
    EXPECT_EQ(linesThatAreNoEntries(*entries), QStringList());
    // A note only where lines are out of reach, and there in their place.
    const QStringList notes = shownNotes(*entries);
    if (outOfReach) {
        ASSERT_EQ(notes.size(), 1) << notes.join(u'\n').toStdString();
        EXPECT_TRUE(notes.first().endsWith(QStringLiteral(": the file they were written to is no longer at that path")))
            << notes.first().toStdString();
        const QStringList lines = entries->toPlainText().split(QLatin1Char('\n'));
        const qsizetype note = lines.indexOf(notes.first());
        EXPECT_TRUE(lines.value(note - 1).endsWith(QStringLiteral(" : d1")) && lines.value(note + 1).endsWith(" : b3"))
            << entries->toPlainText().toStdString();
    } else {
        EXPECT_EQ(notes, QStringList());
    }
    ASSERT_NO_FATAL_FAILURE(closeAll());
}

INSTANTIATE_TEST_SUITE_P(ErrorViewerFileChangeBusTest, ErrorViewerFileChangeTest,
    testing::ValuesIn([] {
        std::vector<FileChangeCase> cases;
        for (const FileChange& change : s_changes) {
            for (const Viewer viewer : { Viewer::Following, Viewer::Stopped })
                cases.push_back({ change, viewer });
        }
        return cases;
    }()),
    [](const testing::TestParamInfo<FileChangeCase>& info) {
        return std::string(info.param.change.name)
            + (info.param.viewer == Viewer::Following ? "_Following" : "_Stopped");
    });

class ErrorViewerViewTest : public testing::Test, protected ViewerAndClient
{
};

// 2,100 entries heard: the view holds the newest 2,000 lines and its empty last line.
TEST_F(ErrorViewerViewTest, TheViewKeepsTheNewestTwoThousandLines)
{
    ASSERT_NO_FATAL_FAILURE(openViewer());
    ASSERT_NO_FATAL_FAILURE(startClient());
    client.write("flood 2100\n");
    ASSERT_TRUE(waitForLine(client, "flooded"));
    client.write("log end\n");
    ASSERT_TRUE(waitForLine(client, "done"));
    ASSERT_TRUE(waitUntilOnTop(QStringLiteral("end")));

    constexpr qsizetype kept = ErrorViewerForm::maxKeptEntries;
    const QStringList logged = unstampedLines(logFile(), 0);
    EXPECT_EQ(unstampedView(*entries), logged.mid(logged.size() - kept))
        << firstDifference(unstampedView(*entries), logged.mid(logged.size() - kept));
    EXPECT_EQ(entries->document()->blockCount(), kept + 1);
    EXPECT_EQ(entries->document()->lastBlock().text(), QString());
    ASSERT_NO_FATAL_FAILURE(closeAll());
}

// The log cut to nothing 10,001 times while the viewer is stopped, a line logged after each cut:
// what the cuts took is said once, not once for each.
TEST_F(ErrorViewerViewTest, StretchesLostAlikeMakeOneNote)
{
    const ShortBounds bounds;
    ASSERT_NO_FATAL_FAILURE(openViewer());
    ASSERT_NO_FATAL_FAILURE(startClient());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    ASSERT_NO_FATAL_FAILURE(sendAll({ "stop " + pid, "cuts 10001 " + logFile(), "cont " + pid }));
    waitForWord("continued");
    client.write("log end\n");
    ASSERT_TRUE(waitForLine(client, "done"));
    EXPECT_TRUE(waitUntilOnTop(QStringLiteral("end")));

    EXPECT_EQ(shownCommands(*entries).mid(0, 2), QStringList({ "end", "cut 10001" }));
    const QStringList notes = shownNotes(*entries);
    const QStringList cutNotes = notes.filter(QStringLiteral(": the file was cut or made anew since"));
    ASSERT_EQ(cutNotes.size(), 1) << notes.size() << " notes; the first: " << notes.value(0).toStdString();
    EXPECT_TRUE(cutNotes.first().contains(QStringLiteral(" stretches before them)"))) << cutNotes.first().toStdString();
    // Those the error log no longer tells of, the oldest, make a note of their own at most.
    EXPECT_LE(notes.size(), 2) << notes.join(u'\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(closeAll());
}

// Lines that another program ended with a CR alone are lines of the view, the newest on top as
// every other.
TEST_F(ErrorViewerViewTest, LinesEndedByACrAloneShowNewestOnTop)
{
    ASSERT_NO_FATAL_FAILURE(openViewer());
    ASSERT_NO_FATAL_FAILURE(startClient());
    client.write("append " + logFile().toUtf8() + " one\\rtwo\\rthree\\r\nlog after\n");
    ASSERT_TRUE(waitForLine(client, "done"));
    ASSERT_TRUE(waitUntilOnTop(QStringLiteral("after")));
    const QStringList lines = entries->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.mid(1, 3), QStringList({ "three", "two", "one" })) << entries->toPlainText().toStdString();
    ASSERT_NO_FATAL_FAILURE(closeAll());
}

} // namespace
