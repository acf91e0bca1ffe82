/*
 * Runs an error viewer in this process beside a test client in its own process, and turns the
 * view's text and the log file into lists that tests can compare. A case opens the viewer, starts
 * the client, sends commands, waits for their effect and closes everything. The waits on the
 * client's output keep this process's event loop running, and they drop the lines they pass, so
 * they must follow the order in which the client writes.
 */
#include "errorviewer/tests/ViewerBusFixture.h"

#include "tests/support/BusServices.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

namespace qv::test {

namespace {

    const QString s_separator = QStringLiteral(" : ");
    constexpr int s_clientWaitMs = 300000;

} // namespace

bool waitForLine(QProcess& client, const QByteArray& line)
{
    return QTest::qWaitFor(
        [&] {
            while (client.canReadLine()) {
                if (client.readLine().trimmed() == line)
                    return true;
            }
            // An ended client writes nothing more, so the wait stops early; true means that the
            // line came or that the client is gone.
            return client.state() == QProcess::NotRunning;
        },
        120000);
}

QStringList unstampedLines(const QString& path, qint64 from)
{
    QFile file(path);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return lines;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        // Taking field 1 onwards keeps later separators: "stamp : a : b" gives "a : b". A line
        // without a separator still counts, as an empty text.
        if (!line.isEmpty())
            lines.append(line.section(s_separator, 1));
    }
    return lines;
}

QStringList unstampedView(const QPlainTextEdit& view)
{
    QStringList lines;
    // The view holds its newest line first, so prepending turns the order round to match
    // unstampedLines.
    for (const QString& line : view.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines.prepend(line.section(s_separator, 1));
    return lines;
}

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

QStringList shownCommands(const QPlainTextEdit& view)
{
    static const QString marker = QStringLiteral(" : TestClient : Main : Command : - : ");
    QStringList texts;
    for (const QString& line : view.toPlainText().split(QLatin1Char('\n'))) {
        if (const qsizetype at = line.indexOf(marker); at >= 0)
            texts.append(line.mid(at + marker.size()));
    }
    return texts;
}

QStringList shownNotes(const QPlainTextEdit& view)
{
    QStringList notes;
    for (const QString& line : view.toPlainText().split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral(" : Missed lines of the log could not be read")))
            notes.append(line);
    }
    return notes;
}

qint64 steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString logFolder()
{
    return QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane"));
}

QString logFile()
{
    return QDir(logFolder()).filePath(QStringLiteral("Log.txt"));
}

ShortBounds::ShortBounds(const QString& backlogEvents)
{
    setServerEnvironment({ { QStringLiteral("QV_CALL_BOUND_MS"), QStringLiteral("2000") },
        { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), backlogEvents } });
}

ShortBounds::~ShortBounds()
{
    // Must name the same variables as the constructor, here with null values.
    setServerEnvironment(
        { { QStringLiteral("QV_CALL_BOUND_MS"), QString() }, { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QString() } });
}

ViewerAndClient::~ViewerAndClient()
{
    if (client.state() != QProcess::NotRunning) {
        client.write("quit\n");
        if (!client.waitForFinished(60000))
            client.kill();
    }
    if (form) {
        form->close();
        form.reset();
        expectServicesEnd({ "org.qv.QVErrorLog", "org.qv.QVConfig" }, 30000);
    }
}

void ViewerAndClient::openViewer()
{
    ASSERT_FALSE(busServiceRunning(QStringLiteral("org.qv.QVErrorLog")));
    form = std::make_unique<ErrorViewerForm>();
    ASSERT_TRUE(form->load());
    form->show();
    // Both widgets are found by object name and belong to the form, so the pointers hold only
    // until form is reset.
    entries = form->findChild<QPlainTextEdit*>(QStringLiteral("txtEntries"));
    pathBox = form->findChild<QLineEdit*>(QStringLiteral("txtLogFilePath"));
    ASSERT_TRUE(entries && pathBox);
}

void ViewerAndClient::startClient()
{
    client.start(QStringLiteral(QV_ERRORLOG_TEST_CLIENT));
    ASSERT_TRUE(client.waitForStarted());
    ASSERT_TRUE(waitForLine(client, "ready"));
}

void ViewerAndClient::sendAll(const QStringList& commands)
{
    client.write(commands.join(QLatin1Char('\n')).toUtf8() + '\n');
    // QProcess buffers what is written until the event loop runs or a wait like this pushes it
    // out, and a command may stop this process before that.
    ASSERT_TRUE(client.waitForBytesWritten(10000));
}

QString ViewerAndClient::waitForWord(const QByteArray& word)
{
    QString rest;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            while (client.canReadLine()) {
                const QByteArray line = client.readLine().trimmed();
                // For the word "done", the line "done 12" gives "12" and "done" alone gives an
                // empty rest, while "donework" is passed over.
                if (line == word || line.startsWith(QByteArray(word + ' '))) {
                    rest = QString::fromUtf8(line.mid(word.size())).trimmed();
                    return true;
                }
            }
            return client.state() == QProcess::NotRunning;
        },
        s_clientWaitMs))
        << word.constData();
    return rest;
}

bool ViewerAndClient::waitUntilOnTop(const QString& command)
{
    // value(0) is empty while no command is shown, so the wait simply goes on.
    return QTest::qWaitFor([&] { return shownCommands(*entries).value(0) == command; }, 60000);
}

void ViewerAndClient::closeAll()
{
    client.write("quit\n");
    // Serves events while the client ends, unlike the blocking waitForFinished in the destructor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    if (form)
        form->close();
    form.reset();
    expectServicesEnd({ "org.qv.QVErrorLog", "org.qv.QVConfig" }, 30000);
}

} // namespace qv::test
