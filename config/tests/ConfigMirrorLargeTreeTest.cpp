// A large configuration read at once, across processes on the private bus with a short call bound
// (QV_CALL_BOUND_MS, set for every process of the bus): QVConfig loads a Config.xml of 40,000
// entries and this process, which stands in for the error log, reads the whole tree through its
// mirror, no call of it running out the bound.
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigMirror.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/CallBound.h"

#include "tests/support/LargeConfigXml.h"
#include "tests/support/RecordingErrorLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QSaveFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

constexpr int s_groups = 40;
constexpr int s_leavesPerGroup = 1000;

QByteArray largeConfig()
{
    return test::largeConfigXml(s_groups, s_leavesPerGroup);
}

bool serverRunning()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.qv.QVConfig"));
}

TEST(ConfigMirrorLargeTree, AClientReadsTheWholeTreeWithinAShortBound)
{
    ASSERT_LE(CallBound::callMs(), 1500) << "the test runs with a short call bound";
    const QDir data(qEnvironmentVariable("XDG_DATA_HOME"));
    ASSERT_TRUE(data.mkpath(QStringLiteral("Orvane")));
    {
        QSaveFile file(data.filePath(QStringLiteral("Orvane/Config.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(largeConfig());
        ASSERT_TRUE(file.commit());
    }
    const auto log = test::serveErrorLogOnBus();
    ErrorLogClient::attachTo(log->handle());
    ASSERT_TRUE(ErrorLogClient::ensureAttached());
    const AttachResult attached = ConfigClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    {
        const ConfigEntryRef root = ConfigClient::root();
        const auto mirror = ConfigMirror::current();
        ASSERT_NE(mirror, nullptr);
        EXPECT_TRUE(mirror->refresh()) << "the mirror could not read the tree";
        EXPECT_GE(mirror->size(), s_groups * (s_leavesPerGroup + 1));
        // Served by the mirror: the last leaf and a whole group's values.
        EXPECT_EQ(root.GetContent(QStringLiteral("Large.G39.E999")).toInt(), 999);
        EXPECT_EQ(root.Entry(QStringLiteral("Large.G7")).ConfigEntries().size(), s_leavesPerGroup);
    }
    ConfigClient::detach();
    EXPECT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, 60000));
    ErrorLogClient::detach();
}

} // namespace
