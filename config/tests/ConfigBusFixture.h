#pragma once

#include "interfaces/ConfigClient.h"
#include "tests/support/RecordingErrorLog.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <list>
#include <memory>

namespace qv::test {

// The configuration store on the private bus, as its tests meet it: QVConfig activated from the
// build tree, this test process standing in for the error log (so that it sees what the server
// logs), and the server's data folder under the test's home.
class ConfigBusFixture : public ::testing::Test
{
public:
    static QString dataFolder();
    static QString configPath();
    static void writeConfig(const QByteArray& bytes);
    static QString readConfig();
    static bool serverRunning();
    // The server's process, 0 when none is on the bus.
    static uint serverPid();
    // Runs ConfigTestClient with the arguments and waits for it while this process serves the bus:
    // what it printed, trimmed.
    static QString runClient(const QStringList& arguments, int* exitCode = nullptr);

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    // Lets go of the tree and waits until the server has saved it and ended.
    void TearDown() override;

    void attach();
    // Lets go of the tree, waits for the server's end, and attaches to a new server, which reads
    // what the last one saved.
    void restart();

    static inline std::shared_ptr<RecordingErrorLog> s_log;
};

// A session bus of the test's own beside the test's bus, with the same home: a second session of
// the same person, whose configuration server is a second server of the same file.
class OtherSession
{
public:
    OtherSession();
    ~OtherSession();
    OtherSession(const OtherSession&) = delete;
    OtherSession& operator=(const OtherSession&) = delete;

    bool isUp() const { return !m_address.isEmpty(); }
    // Starts ConfigTestClient on this bus with the commands.
    QProcess& startClient(const QStringList& arguments);
    // The process of a server program on this bus ("QVConfig"), 0 when none.
    uint serverPid(const QString& program = QStringLiteral("QVConfig")) const;
    // The bus goes away (SIGTERM to its daemon), and with it the session.
    void end();
    // The configuration server, the clients and the bus get SIGTERM at once, as at a log-out.
    void logOut();

private:
    QProcess m_bus;
    QString m_address;
    std::list<QProcess> m_clients;
};

} // namespace qv::test
