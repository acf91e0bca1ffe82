// The error log viewer against the real servers on the private bus: its start activates
// QVErrorLog and QVConfig, an entry logged by another client process appears on top of its view
// before that client's call returns, and a confirmed path reaches the shared error log.
#include "errorviewer/ErrorViewerForm.h"

#include "interfaces/ErrorLogClient.h"
#include "tests/support/BusServices.h"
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
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::busServiceRunning;
using qv::test::expectServicesEnd;
using qv::test::setServerEnvironment;

namespace {

// Waits for a line of the other client's output while this process keeps serving its events.
bool waitForLine(QProcess& client, const QByteArray& line)
{
    return QTest::qWaitFor(
        [&] {
            while (client.canReadLine()) {
                if (client.readLine().trimmed() == line)
                    return true;
            }
            return client.state() == QProcess::NotRunning;
        },
        120000);
}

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

// A viewer started while no error log runs, and another client of the error log beside it.
template <typename Param> class ViewerBesideClient : public testing::TestWithParam<Param>
{
protected:
    void openViewer()
    {
        ASSERT_FALSE(busServiceRunning(QStringLiteral("org.qv.QVErrorLog")));
        form = std::make_unique<ErrorViewerForm>();
        ASSERT_TRUE(form->load());
        form->show();
        entries = form->findChild<QPlainTextEdit*>(QStringLiteral("txtEntries"));
        pathBox = form->findChild<QLineEdit*>(QStringLiteral("txtLogFilePath"));
        ASSERT_TRUE(entries && pathBox);
    }
    // Once it reports itself ready; its start is an entry of the log.
    void startClient()
    {
        client.start(QStringLiteral(QV_ERRORLOG_TEST_CLIENT));
        ASSERT_TRUE(client.waitForStarted());
        ASSERT_TRUE(waitForLine(client, "ready"));
    }

    std::unique_ptr<ErrorViewerForm> form;
    QPlainTextEdit* entries = nullptr;
    QLineEdit* pathBox = nullptr;
    QProcess client;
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

// The lines of a log file from a place on, each without its time stamp, oldest first.
QStringList unstampedLines(const QString& path, qint64 from)
{
    QFile file(path);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return lines;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (!line.isEmpty())
            lines.append(line.section(QStringLiteral(" : "), 1));
    }
    return lines;
}

// The view's lines, each without its time stamp, oldest first.
QStringList unstampedView(const QPlainTextEdit& view)
{
    QStringList lines;
    for (const QString& line : view.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines.prepend(line.section(QStringLiteral(" : "), 1));
    return lines;
}

// Where two lists of lines first differ, for a failure's message.
std::string firstDifference(const QStringList& shown, const QStringList& logged)
{
    qsizetype at = 0;
    while (at < shown.size() && at < logged.size() && shown.at(at) == logged.at(at))
        ++at;
    return QStringLiteral("%1 lines shown, %2 logged; from line %3: shown \"%4\", logged \"%5\"")
        .arg(shown.size())
        .arg(logged.size())
        .arg(at + 1)
        .arg(shown.value(at).left(60), logged.value(at).left(60))
        .toStdString();
}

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
    if (stall.fileSwitch != StallCase::Switch::Never)
        EXPECT_GE(unstampedLines(secondFile, 0).size(), 3);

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

} // namespace
