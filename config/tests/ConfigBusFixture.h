#pragma once

#include "interfaces/ConfigClient.h"
#include "tests/support/RecordingErrorLog.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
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

} // namespace qv::test
