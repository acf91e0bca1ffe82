#pragma once

#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "tests/support/BusServices.h"
#include "tests/support/RecordingErrorLog.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace qv::test {

// The engine across real processes on the private bus: this process serves the error log for the
// whole suite; a test attaches to the engine when it needs it (QVStowlet and QVConfig are activated
// on demand). After each test the engine is let go and both servers are waited out, so that the
// next test starts them afresh.
class EngineBusFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_log = serveErrorLogOnBus(); }
    void SetUp() override { ErrorLogClient::attachTo(s_log->handle()); }
    void TearDown() override
    {
        EngineClient::detach();
        expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig" }, 30000);
        ErrorLogClient::detach();
    }

    // Runs a client program to its end and returns its output, trimmed. This process keeps serving
    // the bus meanwhile: the engine logs here and raises its events here.
    static QString runClient(const QString& program, const QStringList& arguments)
    {
        QProcess client;
        client.start(program, arguments);
        EXPECT_TRUE(client.waitForStarted());
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
        return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    }

    static inline std::shared_ptr<RecordingErrorLog> s_log;
};

} // namespace qv::test
