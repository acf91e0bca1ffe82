// The error log viewer against the real servers on the private bus: its start activates
// QVErrorLog and QVConfig, an entry logged by another client process appears on top of its view
// before that client's call returns, and a confirmed path reaches the shared error log.
#include "errorviewer/tests/ViewerBusFixture.h"

#include "interfaces/ErrorLogClient.h"
#include "tests/support/BusServices.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ReadyToType.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTimer>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

TEST(ErrorViewerBusTest, AnEntryLoggedByAnotherClientAppearsOnTop)
{
    auto form = std::make_unique<ErrorViewerForm>();
    ASSERT_TRUE(form->load());
    form->show();
    EXPECT_TRUE(busServiceRunning(QStringLiteral("org.qv.QVErrorLog")));
    EXPECT_TRUE(busServiceRunning(QStringLiteral("org.qv.QVConfig")));
    auto* entries = form->findChild<QPlainTextEdit*>(QStringLiteral("txtEntries"));
    auto* pathBox = form->findChild<QLineEdit*>(QStringLiteral("txtLogFilePath"));
    ASSERT_TRUE(entries && pathBox);
    EXPECT_EQ(entries->toPlainText(), QString());
    const QString logFolder = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane"));
    EXPECT_EQ(pathBox->text(), QDir(logFolder).filePath(QStringLiteral("Log.txt")));

    QProcess client;
    client.start(QStringLiteral(QV_ERRORLOG_TEST_CLIENT));
    ASSERT_TRUE(client.waitForStarted());
    ASSERT_TRUE(waitForLine(client, "ready"));
    client.write("log hello from another process\n");
    ASSERT_TRUE(waitForLine(client, "done"));
    const QStringList lines = entries->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).endsWith(
        QStringLiteral(" : Application : TestClient : Main : Command : - : hello from another process")))
        << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral(" : Start : TestClient"))) << lines.at(1).toStdString();

    if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        form->grab().save(QDir(dir).filePath(QStringLiteral("error-viewer-live.png")));
    }

    // Filtered to another component, the other client's next entry is kept but not shown.
    form->findChild<QComboBox*>(QStringLiteral("cboComponants"))->setEditText(QStringLiteral("Stowlet"));
    client.write("log unseen\n");
    ASSERT_TRUE(waitForLine(client, "done"));
    EXPECT_EQ(entries->toPlainText(), QString());
    EXPECT_EQ(form->keptEntryCount(), 3);
    client.write("quit\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));

    // A confirmed path is the shared error log's from then on.
    const QString path = QDir(logFolder).filePath(QStringLiteral("Viewer.txt"));
    pathBox->setText(path);
    pathBox->setModified(true);
    ASSERT_TRUE(qv::test::readyToType(*pathBox));
    QTest::keyClick(pathBox, Qt::Key_Return);
    EXPECT_EQ(ErrorLogClient::errorObject().get(QStringLiteral("LogFilePath")).toString(), path);

    form->close();
    form.reset();
    expectServicesEnd({ "org.qv.QVErrorLog", "org.qv.QVConfig" }, 30000);
    // The viewer's own stop note went to the path it set.
    EXPECT_TRUE(QFile::exists(path));
}

// What the viewer did before it stalled.
enum class BeforeTheStall {
    Nothing,
    // It heard entries the error log raises without writing them (its own failures).
    HeardUnwrittenEntries,
    // The person set another log file in its path box.
    SetAnotherLogFile,
};

template <typename Param> class ViewerBesideClient : public testing::TestWithParam<Param>, protected ViewerAndClient
{
};

class ErrorViewerDroppedTest : public ViewerBesideClient<BeforeTheStall>
{
};

// A viewer whose process stalls while more entries are logged than the error log holds for one
// listener: the error log drops it. Running again, the viewer advises again and shows the lines it
// missed, read from the file the error log writes to, each once, newest on top; the entries that
// ended before it could read them are no failure to log.
TEST_P(ErrorViewerDroppedTest, AViewerDroppedForFallingBehindShowsTheLinesItMissed)
{
    constexpr int missed = 40;
    setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QStringLiteral("10") } });
    const auto resetEnvironment = qScopeGuard([] {
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QString() } });
    });
    ASSERT_NO_FATAL_FAILURE(openViewer());
    ASSERT_NO_FATAL_FAILURE(startClient());

    if (GetParam() == BeforeTheStall::HeardUnwrittenEntries) {
        ObjectHandle error = ErrorLogClient::errorObject();
        for (int i = 1; i <= 2; ++i)
            error.call(QStringLiteral("Log"),
                { QStringLiteral("ErrorLog"), QStringLiteral("Error"), QStringLiteral("Test"),
                    QStringLiteral("unwritten %1").arg(i), 1, QString() });
        ASSERT_TRUE(QTest::qWaitFor([&] { return entries->toPlainText().contains(QStringLiteral("unwritten 2")); }));
    } else if (GetParam() == BeforeTheStall::SetAnotherLogFile) {
        const QString path = QFileInfo(pathBox->text()).dir().filePath(QStringLiteral("Other.txt"));
        pathBox->setText(path);
        pathBox->setModified(true);
        ASSERT_TRUE(qv::test::readyToType(*pathBox));
        QTest::keyClick(pathBox, Qt::Key_Return);
        ASSERT_EQ(ErrorLogClient::errorObject().get(QStringLiteral("LogFilePath")).toString(), path);
    }

    // This process serves nothing while the other client logs.
    for (int i = 1; i <= missed; ++i)
        client.write(QByteArray("log missed ") + QByteArray::number(i) + '\n');
    int done = 0;
    QElapsedTimer stalled;
    stalled.start();
    while (done < missed && stalled.elapsed() < 120000) {
        if (!client.waitForReadyRead(1000))
            continue;
        while (client.canReadLine()) {
            if (client.readLine().trimmed() == "done")
                ++done;
        }
    }
    ASSERT_EQ(done, missed);

    const auto shownMissed = [&] {
        QList<int> numbers;
        for (const QString& line : entries->toPlainText().split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(QStringLiteral(" : missed "));
            if (at >= 0)
                numbers.append(line.mid(at + 10).toInt());
        }
        return numbers;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownMissed().size() >= missed; }, 60000))
        << entries->toPlainText().toStdString();
    // The last lines are shown once, also when their entries arrive after the file was read.
    client.write("log after\n");
    ASSERT_TRUE(waitForLine(client, "done"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries->toPlainText().contains(QStringLiteral(" : after")); }));
    QList<int> newestFirst;
    for (int i = missed; i >= 1; --i)
        newestFirst.append(i);
    EXPECT_EQ(shownMissed(), newestFirst);

    client.write("quit\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    const QString logPath = pathBox->text();
    form->close();
    form.reset();
    expectServicesEnd({ "org.qv.QVErrorLog", "org.qv.QVConfig" }, 30000);
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("mobjError")) << "the drop was logged as a failure of the viewer";
}

INSTANTIATE_TEST_SUITE_P(ErrorViewerBusTest, ErrorViewerDroppedTest,
    testing::Values(BeforeTheStall::Nothing, BeforeTheStall::HeardUnwrittenEntries, BeforeTheStall::SetAnotherLogFile),
    [](const testing::TestParamInfo<BeforeTheStall>& info) {
        switch (info.param) {
        case BeforeTheStall::Nothing:
            return "Nothing";
        case BeforeTheStall::HeardUnwrittenEntries:
            return "HeardUnwrittenEntries";
        case BeforeTheStall::SetAnotherLogFile:
            return "SetAnotherLogFile";
        }
        return "";
    });

// A flood that another client logs while the viewer's process is stopped past the point where the
// error log drops it, and goes on while the viewer catches up.
struct StallCase
{
    const char* name;
    // The flood's text; "%1" becomes the line's number.
    QString text;
    // When another client sets another log file: before the stall, or during it.
    enum class Switch { Never, Before, During } fileSwitch = Switch::Never;
};

class ErrorViewerStallTest : public ViewerBesideClient<StallCase>
{
};

// Stopped for longer than the error log holds events for it while a flood goes on, the viewer ends
// showing every line of the log from its start exactly once and in the file's order: whatever the
// lines' texts (one that repeats a missed one included), however many bytes it missed, and with
// the error log's file switched by another client. The bounds are short, as for a longer stall.
TEST_P(ErrorViewerStallTest, AViewerStoppedPastItsDropShowsEveryLineOfTheLogOnceInOrder)
{
    const StallCase& stall = GetParam();
    setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QStringLiteral("3") },
        { QStringLiteral("QV_CALL_BOUND_MS"), QStringLiteral("2000") } });
    const auto resetEnvironment = qScopeGuard([] {
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QString() },
            { QStringLiteral("QV_CALL_BOUND_MS"), QString() } });
    });
    ASSERT_NO_FATAL_FAILURE(openViewer());
    const QString firstFile = pathBox->text();
    const qint64 shownFrom = QFileInfo(firstFile).size();
    const QString secondFile = QFileInfo(firstFile).dir().filePath(QStringLiteral("Switched.txt"));
    QFile::remove(secondFile);

    ASSERT_NO_FATAL_FAILURE(startClient());
    const auto send = [&](const QString& command) { client.write(command.toUtf8() + '\n'); };
    send(QStringLiteral("log dup"));
    ASSERT_TRUE(waitForLine(client, "done"));
    if (stall.fileSwitch == StallCase::Switch::Before) {
        send(QStringLiteral("path ") + secondFile);
        ASSERT_TRUE(waitForLine(client, "path set"));
        send(QStringLiteral("log in the new file"));
        ASSERT_TRUE(waitForLine(client, "done"));
    }
    const auto logged = [&] { return unstampedLines(firstFile, shownFrom) + unstampedLines(secondFile, 0); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return unstampedView(*entries) == logged(); }))
        << firstDifference(unstampedView(*entries), logged());

    if (stall.fileSwitch == StallCase::Switch::During)
        send(QStringLiteral("after 2500 path ") + secondFile);
    send(QStringLiteral("paced 800 10 ") + stall.text);
    send(QStringLiteral("stall %1 8000").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(waitForLine(client, "paced"));
    // The missed text again, twice, once all is caught up.
    for (int i = 0; i < 2; ++i) {
        send(QStringLiteral("log dup"));
        ASSERT_TRUE(waitForLine(client, "done"));
    }

    EXPECT_TRUE(QTest::qWaitFor([&] { return unstampedView(*entries) == logged(); }, 30000))
        << firstDifference(unstampedView(*entries), logged());
    EXPECT_GE(logged().size(), 800);
    if (stall.fileSwitch != StallCase::Switch::Never) {
        EXPECT_GE(unstampedLines(secondFile, 0).size(), 3);
    }

    client.write("quit\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    form->close();
    form.reset();
    expectServicesEnd({ "org.qv.QVErrorLog", "org.qv.QVConfig" }, 30000);
}

INSTANTIATE_TEST_SUITE_P(ErrorViewerBusTest, ErrorViewerStallTest,
    testing::Values(
        // A recurring error: every line of the flood repeats the text logged before the stall.
        StallCase { "ARepeatedText", QStringLiteral("dup") },
        // Lines of over a kilobyte: far more than 64 KB missed.
        StallCase { "LongLines", QStringLiteral("long %1 ") + QString(1024, u'x') },
        StallCase { "SwitchedBefore", QStringLiteral("line %1"), StallCase::Switch::Before },
        StallCase { "SwitchedDuring", QStringLiteral("line %1"), StallCase::Switch::During }),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

class ErrorViewerFileTest : public testing::Test, protected ViewerAndClient
{
};

// A person empties the log file to start afresh while the viewer is open, before it has heard any
// entry: every line logged after is shown, though the file stays smaller than it was.
TEST_F(ErrorViewerFileTest, AViewerOpenOnALogThatIsEmptiedShowsEveryLineLoggedAfter)
{
    ASSERT_TRUE(QDir().mkpath(logFolder()));
    {
        QFile log(logFile());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 1; i <= 120; ++i)
            log.write(QStringLiteral("01/01/26 00:00:00 : Application : Old : Main : Run : - : an old line %1 of a log "
                                     "that its owner empties\r\n")
                          .arg(i, 3, 10, QLatin1Char('0'))
                          .toUtf8());
    }
    ASSERT_GT(QFileInfo(logFile()).size(), 11000);
    ASSERT_NO_FATAL_FAILURE(openViewer());
    ASSERT_TRUE(QFile::resize(logFile(), 0));

    ASSERT_NO_FATAL_FAILURE(startClient());
    client.write("paced 115 1 afresh %1\n");
    ASSERT_TRUE(waitForLine(client, "paced"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return unstampedView(*entries) == unstampedLines(logFile(), 0); }, 10000))
        << firstDifference(unstampedView(*entries), unstampedLines(logFile(), 0));
    EXPECT_EQ(shownCommands(*entries).size(), 115);
    ASSERT_NO_FATAL_FAILURE(closeAll());
}

// The error log's file is switched to another and back while the viewer is stopped (behind, not
// dropped): once it runs again, each line shows once, in the order the lines were written.
TEST_F(ErrorViewerFileTest, AFileSwitchedAwayAndBackDuringAStallShowsEachLineOnceInOrder)
{
    const ShortBounds bounds;
    ASSERT_NO_FATAL_FAILURE(openViewer());
    const QString first = pathBox->text();
    const QString second = QDir(logFolder()).filePath(QStringLiteral("Other.txt"));
    ASSERT_NO_FATAL_FAILURE(startClient());
    client.write("log a1\n");
    ASSERT_TRUE(waitForLine(client, "done"));
    ASSERT_EQ(shownCommands(*entries), QStringList { QStringLiteral("a1") });

    ASSERT_NO_FATAL_FAILURE(sendAll({ QStringLiteral("stall %1 4000").arg(QCoreApplication::applicationPid()),
        QStringLiteral("path ") + second, QStringLiteral("log b1"), QStringLiteral("path ") + first,
        QStringLiteral("log a2"), QStringLiteral("log a3") }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(waitForLine(client, "done"));
    // One more line once all is caught up: nothing after it comes late.
    client.write("log end\n");
    ASSERT_TRUE(waitForLine(client, "done"));
    EXPECT_TRUE(waitUntilOnTop(QStringLiteral("end")));
    EXPECT_EQ(shownCommands(*entries), QStringList({ "end", "a3", "a2", "b1", "a1" }));
    ASSERT_NO_FATAL_FAILURE(closeAll());
}

// The same log file set under another name (a doubled slash, a linked folder) and back: the
// error log goes on with the same run of lines, and each line shows once.
TEST_F(ErrorViewerFileTest, TheSameFileNamedAnotherWayShowsEachLineOnce)
{
    const QString linked = QDir(qEnvironmentVariable("QV_TEST_HOME")).filePath(QStringLiteral("linked-log-folder"));
    QFile::remove(linked);
    ASSERT_TRUE(QDir().mkpath(logFolder()));
    ASSERT_TRUE(QFile::link(logFolder(), linked));
    const auto removeLink = qScopeGuard([&] { QFile::remove(linked); });
    ASSERT_NO_FATAL_FAILURE(openViewer());
    const QString first = pathBox->text();
    ASSERT_NO_FATAL_FAILURE(startClient());
    const QStringList otherNames { logFolder() + QStringLiteral("//Log.txt"), linked + QStringLiteral("/Log.txt"),
        logFolder() + QStringLiteral("/./Log.txt") };
    QStringList logged;
    for (const QString& other : otherNames) {
        for (const QString& path : { other, first }) {
            client.write("path " + path.toUtf8() + '\n');
            ASSERT_TRUE(waitForLine(client, "path set"));
            logged.prepend(QStringLiteral("after %1").arg(path));
            client.write("log " + logged.first().toUtf8() + '\n');
            ASSERT_TRUE(waitForLine(client, "done"));
        }
    }
    EXPECT_EQ(shownCommands(*entries), logged);
    ASSERT_NO_FATAL_FAILURE(closeAll());
}

// A hundred thousand lines missed while the viewer is stopped, far past the point where the error
// log drops it: once it runs again, its window answers all along (a timer of its process keeps
// ticking), and the view ends with the newest lines of the file, in order.
TEST_F(ErrorViewerFileTest, AHundredThousandMissedLinesAreCaughtUpWhileTheWindowAnswers)
{
    constexpr int missed = 100000;
    const ShortBounds bounds;
    ASSERT_NO_FATAL_FAILURE(openViewer());
    ASSERT_NO_FATAL_FAILURE(startClient());
    QList<qint64> ticks;
    QTimer ticker;
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.append(steadyNow()); });
    ticker.start();

    const qint64 pid = QCoreApplication::applicationPid();
    ASSERT_NO_FATAL_FAILURE(
        sendAll({ QStringLiteral("stop %1").arg(pid), QStringLiteral("flood %1 cont %2").arg(missed).arg(pid) }));
    bool ok = false;
    const qint64 resumed = waitForWord("continued").toLongLong(&ok);
    ASSERT_TRUE(ok);
    waitForWord("flooded");
    const QString lastLine = QStringLiteral("line %1 of %1").arg(missed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries->document()->firstBlock().text().endsWith(lastLine); }, 60000));
    const qint64 caughtUp = steadyNow();
    ticker.stop();

    // The longest the process went without a tick from its resume until the last line showed.
    qint64 previous = resumed;
    qint64 longest = 0;
    for (const qint64 tick : std::as_const(ticks)) {
        if (tick < resumed)
            continue;
        longest = std::max(longest, tick - previous);
        previous = tick;
    }
    longest = std::max(longest, caughtUp - previous);
    EXPECT_LT(longest, 1000) << "the window did not answer for " << longest << " ms";

    // The view holds the file's newest lines, as many as it keeps, each once and in order: none
    // heard before the stop stays under them.
    constexpr qsizetype kept = ErrorViewerForm::maxKeptEntries;
    const QStringList shown = unstampedView(*entries);
    const QStringList logged = unstampedLines(logFile(), 0);
    EXPECT_TRUE(shown == logged.mid(logged.size() - kept)) << firstDifference(shown, logged.mid(logged.size() - kept));
    ASSERT_NO_FATAL_FAILURE(closeAll());
}

// A log file missing when the viewer catches up after a drop: the box says that the lines missed
// there could not be read, and goes on with the lines it can read. The file it heard lines of last
// it still reads, removed or not.
struct MissingFileCase
{
    const char* name;
    // Whether the lines missed went to the file the viewer heard its last line from.
    bool heardFile;
    // Whether a line is logged once the file is gone, which makes it anew.
    bool loggedAfter;
};

class ErrorViewerMissingFileTest : public ViewerBesideClient<MissingFileCase>
{
};

TEST_P(ErrorViewerMissingFileTest, ALogFileMissingAtCatchUpIsSaidInTheBox)
{
    const MissingFileCase& missing = GetParam();
    const ShortBounds bounds(QStringLiteral("10"));
    ASSERT_NO_FATAL_FAILURE(openViewer());
    const QString log = pathBox->text();
    const QString path = missing.heardFile ? log : QFileInfo(log).dir().filePath(QStringLiteral("Other.txt"));
    ASSERT_NO_FATAL_FAILURE(startClient());
    const qint64 pid = QCoreApplication::applicationPid();
    QString then = QStringLiteral("remove ") + path;
    if (missing.loggedAfter)
        then += QStringLiteral(" ; log after removal");
    if (!missing.heardFile)
        then += QStringLiteral(" ; path ") + log;
    ASSERT_NO_FATAL_FAILURE(sendAll({ QStringLiteral("stop %1").arg(pid), QStringLiteral("path ") + path,
        QStringLiteral("flood 40 %1 ; cont %2").arg(then).arg(pid) }));
    ASSERT_TRUE(waitForLine(client, "flooded"));
    client.write("log end\n");
    ASSERT_TRUE(waitForLine(client, "done"));
    EXPECT_TRUE(waitUntilOnTop(QStringLiteral("end")));

    const QStringList lines = entries->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qsizetype note = lines.indexOf(QRegularExpression(
        QStringLiteral(".* : Missed lines of the log could not be read from \"%1\".*").arg(QRegularExpression::escape(path))));
    if (missing.heardFile) {
        EXPECT_EQ(note, -1) << lines.value(note).toStdString();
        EXPECT_EQ(lines.filter(QStringLiteral(" of 40")).size(), 40) << entries->toPlainText().toStdString();
    } else {
        ASSERT_GE(note, 1) << entries->toPlainText().toStdString();
        // The note stands where the lines it speaks for would, newest first: after those that could be read.
        const QString newer = missing.loggedAfter ? QStringLiteral(" : after removal") : QStringLiteral(" : end");
        EXPECT_TRUE(lines.value(note - 1).endsWith(newer)) << lines.value(note - 1).toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(closeAll());
}

INSTANTIATE_TEST_SUITE_P(ErrorViewerBusTest, ErrorViewerMissingFileTest,
    testing::Values(MissingFileCase { "Missing", false, false }, MissingFileCase { "MadeAnew", false, true },
        MissingFileCase { "HeardFileRemoved", true, false }),
    [](const testing::TestParamInfo<MissingFileCase>& info) { return std::string(info.param.name); });

} // namespace
