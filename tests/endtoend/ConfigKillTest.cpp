// The configuration server killed (SIGKILL) while it saves Config.xml, many times at moments spread
// over the save: afterwards the file is always the old one or the new one, never a broken one, and
// the next server loads it whole. This test process serves the error log, so that it sees what the
// servers log.
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationError.h"

#include "tests/support/RecordingErrorLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace qv;

namespace {

const QString s_service = QStringLiteral("org.qv.QVConfig");
// Enough entries that a save takes a measurable while, few enough that thirty server starts stay short.
constexpr int s_entryCount = 4000;
constexpr int s_killCount = 30;

QString dataFolder()
{
    return QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane"));
}

QString configPath()
{
    return QDir(dataFolder()).filePath(QStringLiteral("Config.xml"));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool serverRunning()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(s_service);
}

// A current-version tree with a large section, so that writing it takes a while.
QByteArray largeConfig()
{
    QByteArray xml = "<ConfigEntry xmlns=\"urn:qv:config\" Name=\"Root\" ContentType=\"Collection\">\n"
                     " <ConfigEntry Name=\"Version\" ContentType=\"Integer\">1</ConfigEntry>\n"
                     " <ConfigEntry Name=\"Componants\" ContentType=\"Collection\">\n"
                     "  <ConfigEntry Name=\"Bulk\" ContentType=\"Collection\">\n"
                     "   <ConfigEntry Name=\"Marker\" ContentType=\"String\">start</ConfigEntry>\n";
    for (int i = 0; i < s_entryCount; ++i)
        xml += "   <ConfigEntry Name=\"Entry" + QByteArray::number(i) + "\" ContentType=\"String\">value "
            + QByteArray::number(i) + " of the bulk section, long enough to weigh</ConfigEntry>\n";
    xml += "  </ConfigEntry>\n </ConfigEntry>\n</ConfigEntry>\n";
    return xml;
}

// The marker a Config.xml holds, read as text: "" when the file is not one of those written here.
QString markerIn(const QByteArray& bytes)
{
    const QByteArray open = "<ConfigEntry Name=\"Marker\" ContentType=\"String\">";
    const qsizetype at = bytes.indexOf(open);
    if (at < 0)
        return {};
    const qsizetype end = bytes.indexOf('<', at + open.size());
    return QString::fromUtf8(bytes.mid(at + open.size(), end - at - open.size()));
}

// Kills the process at the given moment unless told the moment is past.
class TimedKill
{
public:
    TimedKill(pid_t pid, std::chrono::microseconds after)
        : m_thread([pid, after] {
            // Not a wait for a condition: the moment itself is what the test varies.
            std::this_thread::sleep_for(after);
            ::kill(pid, SIGKILL);
        })
    {
    }
    ~TimedKill() { m_thread.join(); }

private:
    std::thread m_thread;
};

class ConfigKillTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_log = test::serveErrorLogOnBus(); }

    void SetUp() override { ErrorLogClient::attachTo(s_log->handle()); }

    void TearDown() override
    {
        ConfigClient::detach();
        EXPECT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, 30000));
        ErrorLogClient::detach();
    }

    static inline std::shared_ptr<test::RecordingErrorLog> s_log;
};

TEST_F(ConfigKillTest, AKillDuringASaveLeavesTheOldOrTheNewFileWhole)
{
    QDir().mkpath(dataFolder());
    writeFile(configPath(), largeConfig());
    const QString newPath = QDir(dataFolder()).filePath(QStringLiteral("Expected.xml"));
    int keptOld = 0;
    int tookNew = 0;

    for (int kill = 0; kill < s_killCount; ++kill) {
        SCOPED_TRACE(kill);
        const QByteArray before = readFile(configPath());
        const QString beforeMarker = markerIn(before);
        ASSERT_FALSE(beforeMarker.isEmpty());

        // The server loads what the last kill left: every entry, with the marker it held.
        const AttachResult attached = ConfigClient::attach();
        ASSERT_TRUE(attached) << attached.reason().toStdString();
        const ConfigEntryRef root = ConfigClient::root();
        ASSERT_EQ(root.GetContent(QStringLiteral("Componants.Bulk.Marker")), QVariant(beforeMarker));
        ASSERT_EQ(root.GetContent(QStringLiteral("Componants.Bulk.Entry%1").arg(s_entryCount - 1)),
            QVariant(QStringLiteral("value %1 of the bulk section, long enough to weigh").arg(s_entryCount - 1)));

        // The new tree, saved whole elsewhere first: what Config.xml holds should the save get through.
        const QString marker = QStringLiteral("save %1").arg(kill);
        ASSERT_TRUE(root.SetContent(marker, QStringLiteral("Componants.Bulk.Marker")));
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(root.SaveToFile(newPath));
        const qint64 saveTime = timer.nsecsElapsed() / 1000;
        const QByteArray after = readFile(newPath);
        ASSERT_EQ(markerIn(after), marker);

        // Moments from before the call reaches the server to after it has answered.
        const uint pid = QDBusConnection::sessionBus().interface()->servicePid(s_service).value();
        ASSERT_NE(pid, 0u);
        {
            const TimedKill killer(pid_t(pid), std::chrono::microseconds(saveTime * kill / (s_killCount - 6)));
            try {
                root.SaveToFile();
            } catch (const AutomationError&) {
                // The server died under the call.
            }
        }
        ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, 30000));
        ConfigClient::detach();

        const QByteArray left = readFile(configPath());
        if (left == before)
            ++keptOld;
        else if (left == after)
            ++tookNew;
        else
            FAIL() << "Config.xml is neither the old nor the new file (" << left.size() << " bytes, old "
                   << before.size() << ", new " << after.size() << ")";
    }
    // The moments reached both sides of the save.
    EXPECT_GT(keptOld, 0);
    EXPECT_GT(tookNew, 0);
    // No load dropped elements: the server keeps no dated copy of a file it could not read whole.
    EXPECT_EQ(QDir(dataFolder()).entryList({ QStringLiteral("Config-*.xml") }, QDir::Files), QStringList());
    std::cout << "kills: " << s_killCount << ", old file kept: " << keptOld << ", new file taken: " << tookNew
              << std::endl;
}

} // namespace
