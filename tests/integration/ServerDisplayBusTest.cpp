// The servers (error log, configuration store, engine) are given the session's display, as a
// desktop session gives the services its bus starts. When that display ends under them (the person
// logs out), each goes on serving until its clients or its bus go, and every setting the
// configuration store answered a moment before is in its file.
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ObjectHandle.h"
#include "tests/support/BusServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace qv;

namespace {

constexpr int s_waitMsecs = 60000;

// An X display of its own (Xvfb), which the test ends when it likes.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        // The server writes its display number to standard output once it takes connections.
        m_server.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        if (m_server.waitForStarted()
            && QTest::qWaitFor(
                [&] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }, s_waitMsecs))
            m_name = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
    }
    ~VirtualDisplay() { end(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":n", empty when the server did not start.
    QString name() const { return m_name.size() > 1 ? m_name : QString(); }
    void end()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

private:
    QProcess m_server;
    QString m_name;
};

uint pidOf(const char* program)
{
    return QDBusConnection::sessionBus()
        .interface()
        ->servicePid(AutomationBus::serviceName(QString::fromLatin1(program)))
        .value();
}

QString configText()
{
    QFile file(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane/Config.xml")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ServerDisplayBusTest, TheServersOutliveTheirDisplayAndKeepEverySettingAnswered)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    test::setServerEnvironment({ { QStringLiteral("DISPLAY"), display.name() },
        { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb") } });
    ASSERT_TRUE(ErrorLogClient::attach());
    ASSERT_TRUE(ConfigClient::attach());
    ASSERT_TRUE(EngineClient::attach());
    const char* const servers[] = { "QVErrorLog", "QVConfig", "QVStowlet" };
    QList<uint> pids;
    for (const char* server : servers)
        pids << pidOf(server);
    ASSERT_FALSE(pids.contains(0u));

    ConfigEntryRef root = ConfigClient::root();
    ASSERT_TRUE(root.SetContent(QStringLiteral("a moment before"), QStringLiteral("Display.Before")));
    display.end();

    // Long enough for a server that would end with its display to have ended.
    QTest::qWait(3000);
    for (int i = 0; i < pids.size(); ++i) {
        EXPECT_EQ(pidOf(servers[i]), pids[i]) << servers[i] << " did not outlive its display";
        EXPECT_EQ(::kill(pid_t(pids[i]), 0), 0) << servers[i];
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return configText().contains(QStringLiteral(">a moment before<")); }, s_waitMsecs))
        << "the setting answered before the display ended is not in the file";
    // Each still serves.
    EXPECT_TRUE(root.SetContent(QStringLiteral("after"), QStringLiteral("Display.After")));
    EXPECT_NO_THROW(EngineClient::stowlet().Logging());
    ErrorLogClient::log(QStringLiteral("Test"), QStringLiteral("ServerDisplayBusTest"), QStringLiteral("After"),
        QStringLiteral("the error log still writes"));

    root = ConfigEntryRef();
    EngineClient::detach();
    ConfigClient::detach();
    ErrorLogClient::detach();
    test::expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" }, s_waitMsecs);
    EXPECT_TRUE(configText().contains(QStringLiteral(">after<")));
}

// The processes on the test's bus (other tests' servers run beside them) whose command line (its
// arguments joined by NULs) passes the test.
QList<uint> processesWhose(const std::function<bool(const QByteArray& commandLine)>& test)
{
    const QByteArray thisBus = "DBUS_SESSION_BUS_ADDRESS=" + qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QList<uint> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const uint pid = entry.toUInt(&number);
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        QFile environment(QStringLiteral("/proc/%1/environ").arg(entry));
        if (number && command.open(QIODevice::ReadOnly) && test(command.readAll())
            && environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(thisBus))
            found << pid;
    }
    return found;
}

const QByteArray s_boxFlag = "--qv-server-message-box";

// The processes showing a server's message box (the server's program run again for it), those of
// one text when one is given.
QList<uint> boxProcesses(const QString& text = {})
{
    return processesWhose([&](const QByteArray& commandLine) {
        return commandLine.contains(s_boxFlag) && commandLine.contains(text.toUtf8());
    });
}

// The running processes of a server program, the boxes it shows aside.
QList<uint> serverProcesses(const char* program)
{
    return processesWhose([&](const QByteArray& commandLine) {
        const QByteArray first = commandLine.left(commandLine.indexOf('\0'));
        return first.endsWith(QByteArray("/").append(program)) && !commandLine.contains(s_boxFlag);
    });
}

bool allEnded(const QList<uint>& pids)
{
    return std::all_of(pids.begin(), pids.end(), &test::processEnded);
}

// What the error log server wrote to its standard error (serve-for-test keeps a copy for the run).
QString errorLogOutput()
{
    QString text;
    const QDir ends(qEnvironmentVariable("QV_SERVER_ENDS"));
    for (const QString& name : ends.entryList({ QStringLiteral("QVErrorLog.*.err") }, QDir::Files)) {
        QFile file(ends.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// A server's message box is up on the display, in a process of its own, while the server serves;
// the display ends under it: the box's process ends, the server goes on, and the message is in
// its log (here the error log's own, its standard error).
TEST(ServerDisplayBusTest, AMessageBoxOnAnEndingDisplayLeavesItsServerServing)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("QV_SERVER_ENDS")) << "the test runs under run-bus-test";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    test::setServerEnvironment({ { QStringLiteral("DISPLAY"), display.name() },
        { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb") } });
    ASSERT_TRUE(ErrorLogClient::attach());
    const uint server = pidOf("QVErrorLog");
    // A log file that cannot be written: the error log tells the person in a box.
    ErrorLogClient::errorObject().let(QStringLiteral("LogFilePath"), QStringLiteral("/proc/none/Log.txt"));
    ErrorLogClient::log(QStringLiteral("Test"), QStringLiteral("ServerDisplayBusTest"), QStringLiteral("Box"),
        QStringLiteral("a line the file cannot take"));
    ASSERT_TRUE(QTest::qWaitFor([] { return !boxProcesses().isEmpty(); }, s_waitMsecs)) << "no box was shown";
    const QList<uint> boxes = boxProcesses();
    EXPECT_NO_THROW(ErrorLogClient::errorObject().call(QStringLiteral("GetLogLocation"), { QStringLiteral("Log.txt") }))
        << "the server does not serve while its box is up";

    display.end();
    EXPECT_TRUE(QTest::qWaitFor([&] { return allEnded(boxes); }, s_waitMsecs)) << "the box's process outlived its display";
    QTest::qWait(1000);
    EXPECT_EQ(pidOf("QVErrorLog"), server) << "the error log did not outlive its display";
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            const QString output = errorLogOutput();
            return output.contains(QStringLiteral("A message box could not be shown"))
                && output.contains(QStringLiteral("Log Error - ErrorLog Error LogToFile"));
        },
        s_waitMsecs))
        << errorLogOutput().toStdString();

    ErrorLogClient::detach();
    test::expectServicesEnd({ "org.qv.QVErrorLog" }, s_waitMsecs);
}

// With its error log unable to start, a server still takes its name at once and answers each
// request, while the message its start routine and its first connection have for the person is up
// in a box: one process, one box per message however often it is asked, and nothing waits on a box.
// The server ends as its end asks (the configuration store at SIGTERM in order, the engine killed),
// and its boxes go with it.
TEST(ServerDisplayBusTest, AServerWhoseErrorLogCannotStartAnswersEveryRequestWithOneBoxPerMessage)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    test::setServerEnvironment({ { QStringLiteral("DISPLAY"), display.name() },
        { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb") },
        { QStringLiteral("QV_SERVE_REFUSE"), QStringLiteral("QVErrorLog") } });
    const auto errorLogBack
        = qScopeGuard([] { test::setServerEnvironment({ { QStringLiteral("QV_SERVE_REFUSE"), QString() } }); });
    const struct
    {
        const char* program;
        const char* connector;
        QStringList messages;
        int endSignal;
    } servers[] = {
        { "QVConfig", "ConfigConnector",
            { QStringLiteral("Config Unrecoverable Error - Unable to attach to Error Log"),
                QStringLiteral("Unable to obtain reference to Error Log") },
            SIGTERM },
        { "QVStowlet", "StowletConnector", { QStringLiteral("Unable to obtain reference to Error Log") }, SIGKILL },
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.program);
        QList<ObjectHandle> held;
        for (int request = 0; request < 3; ++request) {
            try {
                held << ObjectHandle::create(QString::fromLatin1(server.program), QString::fromLatin1(server.connector));
            } catch (const AutomationError& e) {
                ADD_FAILURE() << "request " << request << " failed: " << e.what();
            }
        }
        for (const QString& message : server.messages)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !boxProcesses(message).isEmpty(); }, s_waitMsecs))
                << "no box says " << message.toStdString();
        // Long enough for a box asked twice to be up twice.
        QTest::qWait(1000);
        for (const QString& message : server.messages)
            EXPECT_EQ(boxProcesses(message).size(), 1) << message.toStdString();
        const QList<uint> processes = serverProcesses(server.program);
        ASSERT_EQ(processes.size(), 1);
        EXPECT_EQ(processes.first(), pidOf(server.program));

        const QList<uint> boxes = boxProcesses();
        ASSERT_EQ(::kill(pid_t(processes.first()), server.endSignal), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return allEnded(processes); }, s_waitMsecs)) << "the server did not end";
        EXPECT_TRUE(QTest::qWaitFor([&] { return allEnded(boxes); }, s_waitMsecs)) << "its boxes outlived it";
    }
}

// A server's box ends with its server, also when the server is killed; the next server shows the
// box of the same cause once.
TEST(ServerDisplayBusTest, AServersBoxEndsWithItsServer)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    test::setServerEnvironment({ { QStringLiteral("DISPLAY"), display.name() },
        { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb") } });
    const QString message = QStringLiteral("Log Error - ErrorLog Error LogToFile");
    for (int server = 0; server < 2; ++server) {
        SCOPED_TRACE(server == 0 ? "the first server" : "the next server");
        ASSERT_TRUE(ErrorLogClient::attach());
        const uint pid = pidOf("QVErrorLog");
        ErrorLogClient::errorObject().let(QStringLiteral("LogFilePath"), QStringLiteral("/proc/none/Log.txt"));
        for (int line = 0; line < 2; ++line)
            ErrorLogClient::log(QStringLiteral("Test"), QStringLiteral("ServerDisplayBusTest"), QStringLiteral("Box"),
                QStringLiteral("a line the file cannot take"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxProcesses(message).isEmpty(); }, s_waitMsecs)) << "no box was shown";
        QTest::qWait(1000);
        const QList<uint> boxes = boxProcesses(message);
        EXPECT_EQ(boxes.size(), 1);

        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return test::processEnded(pid); }, s_waitMsecs)) << "the server did not end";
        EXPECT_TRUE(QTest::qWaitFor([&] { return allEnded(boxes); }, s_waitMsecs)) << "the box outlived its server";
        ErrorLogClient::detach();
    }
}

} // namespace
