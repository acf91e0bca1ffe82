/*
 * Lets tests drive the configuration server over D-Bus, on the test's own session bus or on a
 * second one with its own daemon and clients. The error log is put up once for the suite and
 * attached to before each test; afterwards the tree is let go and the server must leave the bus
 * before the next test. Waits for the server and for runClient's program go through qWaitFor,
 * which keeps this process handling events, so it can answer calls meanwhile.
 */
#include "config/tests/ConfigBusFixture.h"

#include "interfaces/ErrorLogClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace qv::test {

namespace {

    const QString s_service = QStringLiteral("org.qv.QVConfig");
    constexpr int s_serverEndMsecs = 30000;

} // namespace

QString ConfigBusFixture::dataFolder()
{
    return QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane"));
}

QString ConfigBusFixture::configPath()
{
    return QDir(dataFolder()).filePath(QStringLiteral("Config.xml"));
}

void ConfigBusFixture::writeConfig(const QByteArray& bytes)
{
    QDir().mkpath(dataFolder());
    QFile file(configPath());
    // A failed assertion returns from this helper only; the calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString ConfigBusFixture::readConfig()
{
    QFile file(configPath());
    // A file that cannot be opened reads as an empty string, just like an empty file.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ConfigBusFixture::serverRunning()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(s_service);
}

uint ConfigBusFixture::serverPid()
{
    return serverRunning() ? QDBusConnection::sessionBus().interface()->servicePid(s_service).value() : 0;
}

QString ConfigBusFixture::runClient(const QStringList& arguments, int* exitCode)
{
    QProcess client;
    client.start(QStringLiteral(QV_CONFIG_TEST_CLIENT), arguments);
    EXPECT_TRUE(client.waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    // -1 marks a client that crashed, which has no exit code of its own.
    if (exitCode)
        *exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

void ConfigBusFixture::SetUpTestSuite()
{
    s_log = serveErrorLogOnBus();
}

void ConfigBusFixture::SetUp()
{
    ErrorLogClient::attachTo(s_log->handle());
    s_log->takeLines();
}

void ConfigBusFixture::TearDown()
{
    // Has to come before the wait: the server stays up while a client holds one of its objects.
    ConfigClient::detach();
    EXPECT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, s_serverEndMsecs));
    ErrorLogClient::detach();
}

void ConfigBusFixture::attach()
{
    ASSERT_TRUE(ErrorLogClient::ensureAttached());
    const AttachResult result = ConfigClient::attach();
    ASSERT_TRUE(result) << result.reason().toStdString();
}

void ConfigBusFixture::restart()
{
    ConfigClient::detach();
    ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, s_serverEndMsecs)) << "the server did not end";
    attach();
}

OtherSession::OtherSession()
{
    // The daemon prints its address on standard output, where the constructor reads it. Without
    // forking it remains the process m_bus watches and can terminate.
    m_bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + QStringLiteral(QV_TEST_SESSION_CONF), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    // If the daemon fails to start or prints nothing in time, the address stays empty and isUp()
    // is false.
    if (m_bus.waitForStarted() && QTest::qWaitFor([&] { return m_bus.canReadLine(); }, s_serverEndMsecs))
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
}

OtherSession::~OtherSession()
{
    // Clients are stopped while their bus still runs, and each is waited for before its QProcess
    // is destroyed.
    for (QProcess& client : m_clients) {
        client.kill();
        client.waitForFinished();
    }
    end();
}

QProcess& OtherSession::startClient(const QStringList& arguments)
{
    // A list keeps its elements in place, so references handed out earlier stay valid as more
    // clients start.
    QProcess& client = m_clients.emplace_back();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral(QV_CONFIG_TEST_CLIENT), arguments);
    return client;
}

uint OtherSession::serverPid(const QString& program) const
{
    if (!isUp() || m_bus.state() == QProcess::NotRunning)
        return 0;
    // A named connection of its own, apart from the test's session bus. It is closed by that name
    // below, so the next call connects afresh.
    QDBusConnection other = QDBusConnection::connectToBus(m_address, QStringLiteral("other session"));
    const uint pid = other.interface()->servicePid(QStringLiteral("org.qv.") + program).value();
    QDBusConnection::disconnectFromBus(QStringLiteral("other session"));
    return pid;
}

void OtherSession::end()
{
    // Lets the destructor call this again after a test has already ended the bus.
    if (m_bus.state() == QProcess::NotRunning)
        return;
    m_bus.terminate();
    m_bus.waitForFinished();
}

void OtherSession::logOut()
{
    // The error log is left to end with its bus, as it does at a log-out that gives it no signal.
    if (const uint pid = serverPid())
        ::kill(pid_t(pid), SIGTERM);
    // terminate() only sends the signal, so the clients are not waited for here. The server's
    // process was looked up before this because that needs a running bus.
    for (QProcess& client : m_clients)
        client.terminate();
    end();
}

} // namespace qv::test
