// The servers (error log, configuration store, engine) are given the session's display, as a
// desktop session gives the services its bus starts. When that display ends under them (the person
// logs out), each goes on serving until its clients or its bus go, and every setting the
// configuration store answered a moment before is in its file.
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationBus.h"
#include "tests/support/BusServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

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

// The processes showing a server's message box (the server's program run again for it).
QList<uint> boxProcesses()
{
    QList<uint> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const uint pid = entry.toUInt(&number);
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (number && command.open(QIODevice::ReadOnly) && command.readAll().contains("--qv-server-message-box"))
            found << pid;
    }
    return found;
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
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::none_of(boxes.begin(), boxes.end(), [](uint pid) { return ::kill(pid_t(pid), 0) == 0; }); },
        s_waitMsecs))
        << "the box's process outlived its display";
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

} // namespace
