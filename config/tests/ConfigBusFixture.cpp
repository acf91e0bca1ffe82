#include "config/tests/ConfigBusFixture.h"

#include "interfaces/ErrorLogClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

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
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString ConfigBusFixture::readConfig()
{
    QFile file(configPath());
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

} // namespace qv::test
