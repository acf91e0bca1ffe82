// The error log viewer against the real servers on the private bus: its start activates
// QVErrorLog and QVConfig, an entry logged by another client process appears on top of its view
// before that client's call returns, and a confirmed path reaches the shared error log.
#include "errorviewer/ErrorViewerForm.h"

#include "interfaces/ErrorLogClient.h"
#include "tests/support/BusServices.h"
#include "tests/support/ReadyToType.h"

#include <QComboBox>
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
        60000);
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

class ErrorViewerDroppedTest : public testing::TestWithParam<BeforeTheStall>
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
    ASSERT_FALSE(busServiceRunning(QStringLiteral("org.qv.QVErrorLog")));
    auto form = std::make_unique<ErrorViewerForm>();
    ASSERT_TRUE(form->load());
    form->show();
    auto* entries = form->findChild<QPlainTextEdit*>(QStringLiteral("txtEntries"));
    auto* pathBox = form->findChild<QLineEdit*>(QStringLiteral("txtLogFilePath"));
    ASSERT_TRUE(entries && pathBox);
    QProcess client;
    client.start(QStringLiteral(QV_ERRORLOG_TEST_CLIENT));
    ASSERT_TRUE(client.waitForStarted());
    ASSERT_TRUE(waitForLine(client, "ready"));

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

} // namespace
