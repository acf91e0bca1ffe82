// The QVErrorLog server across processes on a private bus: started by the first connector, one
// Error for all connectors, live entries before Log returns, and its end after the last release.
#include "platform/automation/AutomationBus.h"
#include "errorlog/Error.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/EventSink.h"
#include "errorlog/tests/LogFileReader.h"
#include "platform/desktop/ProgramSettings.h"
#include "tests/support/BusServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <signal.h>

using namespace qv;
using test::linesWithoutStamps;

namespace {

const QString program = QStringLiteral("QVErrorLog");

bool isRunning()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(AutomationBus::serviceName(program)).value();
}

// What the listener read of each entry while the event was being delivered.
struct Seen
{
    QString componant;
    QString errorType;
    QByteArray line;
};

// The other client process; killed at the end if it is still running.
class OtherClient
{
public:
    OtherClient() { m_process.start(QStringLiteral(QV_ERRORLOG_TEST_CLIENT), {}); }
    ~OtherClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Waits for a line of its output, serving this process's bus meanwhile.
    bool waitFor(const QByteArray& answer, int timeoutMs = 20000)
    {
        return QTest::qWaitFor(
                   [&] {
                       m_output += m_process.readAllStandardOutput();
                       return m_output.contains(QByteArray(answer + '\n')) || m_process.state() == QProcess::NotRunning;
                   },
                   timeoutMs)
            && m_output.contains(QByteArray(answer + '\n'));
    }
    void send(const QByteArray& command) { m_process.write(command + '\n'); }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    bool waitForEnd()
    {
        return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 20000);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

TEST(ErrorLogBusTest, TwoClientsShareOneErrorThatEndsAfterTheLastRelease)
{
    ASSERT_FALSE(isRunning());
    const AttachResult attached = ErrorLogClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    EXPECT_TRUE(isRunning());
    ObjectHandle connector = ObjectHandle::create(program, QStringLiteral("ErrorConnector"));
    ObjectHandle error = toHandle(connector.get(QStringLiteral("Error")));
    EXPECT_FALSE(error.isLocal());
    EXPECT_EQ(error.typeName(), QStringLiteral("Error"));
    EXPECT_TRUE(error.isSameObject(ErrorLogClient::errorObject()));
    EXPECT_EQ(connector.get(QStringLiteral("LogPath")).toString(), test::logFilePath());
    EXPECT_EQ(connector.get(QStringLiteral("Componant")).toString(), QStringLiteral("ErrorLog"));

    // The Error holds this listener, so it still hears the Error's own end.
    QList<Seen> seen;
    const auto listener = EventSink::make([&](const QString&, QVariantList& args) {
        const ObjectHandle entry = toHandle(args.value(0)); // calls back into the raising server
        seen.append(
            { entry.get(QStringLiteral("Componant")).toString(), entry.get(QStringLiteral("ErrorType")).toString(),
                test::withoutStamp(entry.get(QStringLiteral("Text")).toString().toUtf8()) });
    });
    error.advise(listener->handle());

    // Another process attaches to the same Error: its entries reach this listener before its
    // Log call returns to it.
    OtherClient other;
    ASSERT_TRUE(other.waitFor("ready"));
    other.send("log from another process");
    ASSERT_TRUE(other.waitFor("done"));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.at(0).line, "<stamp> : Start : TestClient :  :  : - : ");
    EXPECT_EQ(seen.at(1).line, "<stamp> : Application : TestClient : Main : Command : - : from another process");
    other.send("quit");
    ASSERT_TRUE(other.waitForEnd());
    seen.clear();

    ErrorLogClient::noteStart(QStringLiteral("BusTest"));
    ErrorLogClient::log(QStringLiteral("BusTest"), QStringLiteral("Module"), QStringLiteral("Routine"),
        QStringLiteral("Across processes"), 9);
    ErrorLogClient::log(
        QStringLiteral("ErrorLog"), QStringLiteral("Error"), QStringLiteral("Routine"), QStringLiteral("Viewers only"));
    // Delivered before the calls returned.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.at(1).line, "<stamp> : System : BusTest : Module : Routine : 9 : Across processes");
    EXPECT_EQ(seen.at(2).componant, QStringLiteral("ErrorLog"));

    ErrorLogClient::initialize(QStringLiteral("Store"), QStringLiteral("BusTest"));
    ErrorLogClient::noteStop(QStringLiteral("BusTest"));

    // One client lets go: the other still holds the Error, nothing ends.
    ErrorLogClient::detach();
    EXPECT_EQ(error.call(QStringLiteral("Log"),
                  { QStringLiteral("BusTest"), QString(), QString(), QStringLiteral("still here") }),
        QVariant());
    EXPECT_EQ(linesWithoutStamps().count("<stamp> : Stop : ErrorLog :  :  : - : "), 0);

    seen.clear();
    connector = {};
    error = {};
    // The last release ends the Error in the server: its leak report reaches the listener only,
    // its "Stop" line the file; then the server ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }, 10000));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(
        seen.at(0).line, "<stamp> : Remaining Objects : ErrorLog :  :  : - : 1 Store  BusTest:1  still in existance");
    EXPECT_EQ(seen.at(1).line, "<stamp> : Stop : ErrorLog :  :  : - : ");
    EXPECT_TRUE(QTest::qWaitFor([] { return !isRunning(); }, 10000)) << "the server did not end";

    EXPECT_EQ(linesWithoutStamps(),
        (QList<QByteArray> { "<stamp> : Start : ErrorLog :  :  : - : ", "<stamp> : Start : TestClient :  :  : - : ",
            "<stamp> : Application : TestClient : Main : Command : - : from another process",
            "<stamp> : Stop : TestClient :  :  : - : ", "<stamp> : Start : BusTest :  :  : - : ",
            "<stamp> : System : BusTest : Module : Routine : 9 : Across processes",
            "<stamp> : Remaining Objects : BusTest :  :  : - : 1 Store  BusTest:1  still in existance",
            "<stamp> : Stop : BusTest :  :  : - : ", "<stamp> : Application : BusTest :  :  : - : still here",
            "<stamp> : Stop : ErrorLog :  :  : - : " }));
    EXPECT_EQ(ProgramSettings::value(Error::appTitle, Error::settingsSection, Error::maxFileSizeKey),
        QStringLiteral("50000"));
}

TEST(ErrorLogBusTest, AStoppedViewerHoldsUpLoggingOnlyForOneBoundedWait)
{
    const AttachResult attached = ErrorLogClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    OtherClient viewer;
    ASSERT_TRUE(viewer.waitFor("ready"));
    viewer.send("listen");
    ASSERT_TRUE(viewer.waitFor("listening"));

    viewer.signal(SIGSTOP);
    // Should the error log wait on the viewer without limit, the viewer is woken after a while,
    // which the flag shows.
    QObject timers;
    bool woken = false;
    QTimer::singleShot(AutomationObject::informationalEventWait + 15000, &timers, [&] {
        woken = true;
        viewer.signal(SIGCONT);
    });
    ErrorLogClient::log(QStringLiteral("BusTest"), QStringLiteral("Module"), QStringLiteral("Routine"),
        QStringLiteral("while the viewer is stopped"));
    ErrorLogClient::log(QStringLiteral("BusTest"), QStringLiteral("Module"), QStringLiteral("Routine"),
        QStringLiteral("after it was passed over"));
    EXPECT_FALSE(woken) << "logging waited for the stopped viewer";
    // Woken, the viewer hears both entries: being passed over did not disconnect it.
    viewer.signal(SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            viewer.send("heard");
            return viewer.waitFor("heard 2", 500);
        },
        20000));

    viewer.send("quit");
    ASSERT_TRUE(viewer.waitForEnd());
    ErrorLogClient::detach();
    EXPECT_TRUE(QTest::qWaitFor([] { return !isRunning(); }, 10000)) << "the server did not end";
    const QList<QByteArray> lines = linesWithoutStamps();
    EXPECT_TRUE(lines.contains("<stamp> : Application : BusTest : Module : Routine : - : after it was passed over"));
}

// The error log's resident memory, in bytes.
qint64 residentBytes(uint pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Whether this build runs under AddressSanitizer, as scripts/sanitize builds it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

// A listener stopped while a quarter of a million entries are logged, on a bus with the daemon's
// default limits: the error log lets go of it past its backlog's bound, so that its memory stays
// bounded and it answers everyone meanwhile; resumed, the listener advises again, and no call waits
// for it.
TEST(ErrorLogBusTest, AListenerStoppedWhileAQuarterMillionEntriesAreLoggedCostsBoundedMemoryAndNoWait)
{
    constexpr int floods = 2;
    constexpr int linesEach = 125000;
    // AddressSanitizer holds every freed block back in its quarantine (a quarter of a gigabyte) to
    // catch a use after free: memory the error log has let go of, which the bound is not about. The
    // error log started for this test holds none back; the servers started after it do again.
    const QString sanitizerOptions = qEnvironmentVariable("ASAN_OPTIONS");
    const auto usualOptions = qScopeGuard([&] {
        if (underAddressSanitizer)
            test::setServerEnvironment({ { QStringLiteral("ASAN_OPTIONS"), sanitizerOptions } });
    });
    if (underAddressSanitizer) {
        ASSERT_TRUE(QTest::qWaitFor([] { return !isRunning(); }, 30000))
            << "the error log of the last test did not end";
        test::setServerEnvironment({ { QStringLiteral("ASAN_OPTIONS"),
            sanitizerOptions + QStringLiteral(":quarantine_size_mb=0:thread_local_quarantine_size_kb=0") } });
    }
    const AttachResult attached = ErrorLogClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    ObjectHandle error = ErrorLogClient::errorObject();
    const uint serverPid
        = QDBusConnection::sessionBus().interface()->servicePid(AutomationBus::serviceName(program)).value();
    ASSERT_GT(serverPid, 0u);
    OtherClient listener;
    ASSERT_TRUE(listener.waitFor("ready"));
    listener.send("listen");
    ASSERT_TRUE(listener.waitFor("listening"));
    std::vector<std::unique_ptr<OtherClient>> flooders;
    for (int i = 0; i < floods; ++i) {
        flooders.push_back(std::make_unique<OtherClient>());
        ASSERT_TRUE(flooders.back()->waitFor("ready"));
    }
    const qint64 memoryBefore = residentBytes(serverPid);

    listener.signal(SIGSTOP);
    for (const auto& flooder : flooders)
        flooder->send("flood " + QByteArray::number(linesEach));
    // Meanwhile this process reads from the error log now and then, as an unrelated client.
    qint64 longestRead = 0;
    qint64 mostMemory = memoryBefore;
    const auto flooded = [&] {
        return std::all_of(flooders.begin(), flooders.end(), [](const auto& f) { return f->waitFor("flooded", 1); });
    };
    QElapsedTimer sinceStart;
    sinceStart.start();
    while (!flooded() && sinceStart.elapsed() < 600000) {
        QElapsedTimer read;
        read.start();
        error.get(QStringLiteral("LogFilePath"));
        longestRead = std::max(longestRead, read.elapsed());
        mostMemory = std::max(mostMemory, residentBytes(serverPid));
        QTest::qWait(200);
    }
    ASSERT_TRUE(flooded()) << "the floods did not end";
    std::printf("%d entries logged in %lld ms with a listener stopped; the error log grew by %lld KiB at most\n",
        floods * linesEach, sinceStart.elapsed(), (mostMemory - memoryBefore) / 1024);
    EXPECT_LT(longestRead, 4000) << "the error log kept an unrelated client waiting";
    EXPECT_LT(mostMemory - memoryBefore, 64 * 1024 * 1024) << "the stopped listener cost the error log its memory";

    // Resumed, the listener learns it was dropped and advises again; no call waits for it.
    listener.signal(SIGCONT);
    EXPECT_TRUE(listener.waitFor("readvised", 60000)) << "the dropped listener did not advise again";
    qint64 longestLog = 0;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer log;
        log.start();
        ErrorLogClient::log(QStringLiteral("BusTest"), QStringLiteral("Module"), QStringLiteral("Routine"),
            QStringLiteral("after the resume %1").arg(i));
        longestLog = std::max(longestLog, log.elapsed());
    }
    EXPECT_LT(longestLog, 1000) << "a call waited for the resumed listener";

    for (const auto& flooder : flooders)
        flooder->send("quit");
    listener.send("quit");
    for (const auto& flooder : flooders)
        EXPECT_TRUE(flooder->waitForEnd());
    EXPECT_TRUE(listener.waitForEnd());
    error = {};
    ErrorLogClient::detach();
    EXPECT_TRUE(QTest::qWaitFor([] { return !isRunning(); }, 30000)) << "the server did not end";
}

} // namespace
