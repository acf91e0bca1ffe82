// On a full disk the configuration file stays as it was: a save that cannot write every byte of the
// new file leaves the old one whole, says so in the error log, and is tried again until there is
// room, with no further change asked. So it goes for a prompt save, the save at a termination
// signal and the save at the last client's going; the next start then loads what was answered. A
// second signal ends a server whose save cannot land, saying so.
//
// The disk is a small tmpfs mounted on the server's data folder, which takes root: where it cannot
// be mounted the test is skipped.
#include "config/tests/ConfigBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "tests/support/BusServices.h"
#include "tests/support/PrintQString.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

using namespace qv;

namespace {

// Time for a loaded machine; a failed save is tried again within ten seconds.
constexpr int s_withinMsecs = 40000;

const QString s_noSpace = QStringLiteral("No space left on device");

// What ends the change's wait for its save.
enum class SaveMoment { Prompt, TerminationSignal, LastClientGone };

std::ostream& operator<<(std::ostream& out, SaveMoment moment)
{
    switch (moment) {
    case SaveMoment::Prompt:
        return out << "Prompt";
    case SaveMoment::TerminationSignal:
        return out << "TerminationSignal";
    case SaveMoment::LastClientGone:
        return out << "LastClientGone";
    }
    return out;
}

// Version 1 and one setting: a file far smaller than any write buffer.
const QByteArray s_smallConfig = "<ConfigEntry Name=\"Root\" ContentType=\"Collection\">"
                                 "<ConfigEntry Name=\"Version\" ContentType=\"Integer\">1</ConfigEntry>"
                                 "<ConfigEntry Name=\"Setting\" ContentType=\"Collection\">"
                                 "<ConfigEntry Name=\"Value\" ContentType=\"String\">at the start</ConfigEntry>"
                                 "</ConfigEntry></ConfigEntry>";

class ConfigFullDiskBusTest : public test::ConfigBusFixture, public ::testing::WithParamInterface<SaveMoment>
{
protected:
    void SetUp() override
    {
        ConfigBusFixture::SetUp();
        const QByteArray folder = QFile::encodeName(dataFolder());
        // A mount left by a run that did not end in order goes first.
        ::umount2(folder.constData(), MNT_DETACH);
        QDir(dataFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dataFolder()));
        if (::mount("tmpfs", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
            GTEST_SKIP() << "a small file system cannot be mounted here (" << std::strerror(errno)
                         << "); the test needs root";
        m_mounted = true;
    }

    void TearDown() override
    {
        freeRoom();
        ConfigBusFixture::TearDown();
        if (m_mounted)
            ::umount2(QFile::encodeName(dataFolder()).constData(), MNT_DETACH);
    }

    QString fillerPath() const { return QDir(dataFolder()).filePath(QStringLiteral("filler")); }

    // Takes every free block of the file system.
    void fill()
    {
        const int descriptor
            = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(descriptor, 0) << std::strerror(errno);
        const QByteArray block(4096, 'x');
        while (::write(descriptor, block.constData(), size_t(block.size())) > 0) { }
        const int why = errno;
        ::close(descriptor);
        ASSERT_EQ(why, ENOSPC) << std::strerror(why);
    }

    void freeRoom() { QFile::remove(fillerPath()); }

    int linesContaining(const QString& text) const
    {
        int count = 0;
        for (const QString& line : s_log->lines())
            count += line.contains(text) ? 1 : 0;
        return count;
    }

    // A setting saved with room, then changed once the disk is full: the tree held, the file as it
    // was saved, and the server's process.
    void changeOnAFullDisk(ConfigEntryRef& root, QString& whole, uint& pid)
    {
        writeConfig(s_smallConfig);
        attach();
        root = ConfigClient::root();
        ASSERT_TRUE(root.SetContent(QStringLiteral("saved with room"), QStringLiteral("Setting.Value")));
        ASSERT_TRUE(
            QTest::qWaitFor([] { return readConfig().contains(QStringLiteral(">saved with room<")); }, s_withinMsecs));
        whole = readConfig();
        pid = serverPid();
        ASSERT_NE(pid, 0u);

        fill();
        s_log->takeLines();
        ASSERT_TRUE(root.SetContent(QStringLiteral("answered on a full disk"), QStringLiteral("Setting.Value")));
    }

private:
    bool m_mounted = false;
};

TEST_P(ConfigFullDiskBusTest, ASaveOnAFullDiskLeavesTheFileWholeAndLandsOnceThereIsRoom)
{
    ConfigEntryRef root;
    QString whole;
    uint pid = 0;
    changeOnAFullDisk(root, whole, pid);
    if (HasFatalFailure())
        return;
    switch (GetParam()) {
    case SaveMoment::Prompt:
        break;
    case SaveMoment::TerminationSignal:
        ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
        break;
    case SaveMoment::LastClientGone:
        root = ConfigEntryRef();
        ConfigClient::detach();
        break;
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return s_log->hasLineContaining(s_noSpace); }, s_withinMsecs))
        << "the failed save was not logged: " << s_log->lines().join(u'\n').toStdString();
    EXPECT_EQ(readConfig(), whole) << "the file was not left as it was";
    // Still trying: a server that has been asked to end waits for its save.
    QTest::qWait(3000);
    EXPECT_FALSE(test::processEnded(pid));
    EXPECT_EQ(readConfig(), whole);

    freeRoom();
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return readConfig().contains(QStringLiteral(">answered on a full disk<")); }, s_withinMsecs))
        << "the save was not tried again once there was room";
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return s_log->hasLineContaining(QStringLiteral("The configuration is saved to")); }, s_withinMsecs));
    EXPECT_EQ(linesContaining(s_noSpace), 1) << s_log->lines().join(u'\n').toStdString();
    if (GetParam() != SaveMoment::Prompt) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return test::processEnded(pid); }, s_withinMsecs))
            << "the server did not end";
    }

    root = ConfigEntryRef();
    restart();
    EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Setting.Value")),
        QVariant(QStringLiteral("answered on a full disk")));
    EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("reverting to Boot Config")))
        << s_log->lines().join(u'\n').toStdString();
}

// A person who asks the server to end again while its end's save waits for room is not kept
// waiting: the server ends, the file stays whole, and the log says that the last changes are lost.
TEST_F(ConfigFullDiskBusTest, ASecondSignalEndsAServerWhoseLastSaveCannotLandAndSaysSo)
{
    ConfigEntryRef root;
    QString whole;
    uint pid = 0;
    changeOnAFullDisk(root, whole, pid);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return s_log->hasLineContaining(s_noSpace); }, s_withinMsecs))
        << "the failed save was not logged: " << s_log->lines().join(u'\n').toStdString();
    QTest::qWait(1000);
    ASSERT_FALSE(test::processEnded(pid)) << "the server ended without its save";

    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::processEnded(pid); }, s_withinMsecs))
        << "a second signal did not end the server";
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return s_log->hasLineContaining(QStringLiteral("the changes since its last save are lost")); },
        s_withinMsecs))
        << s_log->lines().join(u'\n').toStdString();
    EXPECT_EQ(readConfig(), whole) << "the file was not left as it was";

    root = ConfigEntryRef();
    freeRoom();
    restart();
    EXPECT_EQ(
        ConfigClient::root().GetContent(QStringLiteral("Setting.Value")), QVariant(QStringLiteral("saved with room")));
    EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("reverting to Boot Config")))
        << s_log->lines().join(u'\n').toStdString();
}

// A log-out on a full disk: a change answered, then every process of the session gets SIGTERM at
// once, its bus included, and a new session begins at once. The old server's last save waits for
// room; meanwhile the new session is told so, not that another server simply holds the file. Once
// there is room the change lands, the old server ends, and the new session is served what it saved.
TEST_F(ConfigFullDiskBusTest, ALogOutOnAFullDiskSavesOnceThereIsRoomAndTheNextSessionIsToldWhyItWaits)
{
    writeConfig(s_smallConfig);
    auto last = std::make_unique<test::OtherSession>();
    ASSERT_TRUE(last->isUp());
    QProcess& holder = last->startClient({ QStringLiteral("set"), QStringLiteral("Setting.Value"),
        QStringLiteral("saved with room"), QStringLiteral("pause"), QStringLiteral("set"),
        QStringLiteral("Setting.Value"), QStringLiteral("answered on a full disk"), QStringLiteral("pause") });
    QByteArray said;
    const auto holderSays = [&](const QByteArray& text) {
        return QTest::qWaitFor(
            [&] {
                said += holder.readAllStandardOutput();
                return said.contains(text);
            },
            s_withinMsecs);
    };
    ASSERT_TRUE(holderSays("set\npaused\n")) << said.toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([] { return readConfig().contains(QStringLiteral(">saved with room<")); }, s_withinMsecs));
    const QString whole = readConfig();
    const uint pid = last->serverPid();
    ASSERT_NE(pid, 0u);

    fill();
    holder.write("\n");
    ASSERT_TRUE(holderSays("set\npaused\nset\npaused\n")) << said.toStdString();
    last->logOut();

    test::OtherSession next;
    ASSERT_TRUE(next.isUp());
    QProcess& first = next.startClient({ QStringLiteral("get"), QStringLiteral("Setting.Value") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning; }, 60000));
    const QString told = QString::fromUtf8(first.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(told.startsWith(QStringLiteral("no config: ")) && told.contains(configPath())
        && told.contains(
            QStringLiteral("the last save of the configuration, by the configuration server of process %1, "
                           "waits for room on the disk")
                .arg(pid)))
        << told.toStdString();
    EXPECT_FALSE(test::processEnded(pid)) << "the old server ended without its last save";
    EXPECT_EQ(readConfig(), whole) << "the file was not left as it was";

    // Tried again every few seconds: the save lands within seconds of the room, with time to spare
    // for a loaded machine.
    freeRoom();
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::processEnded(pid); }, 15000))
        << "the old server did not end once there was room";
    EXPECT_TRUE(readConfig().contains(QStringLiteral(">answered on a full disk<"))) << readConfig().toStdString();
    QProcess& second = next.startClient({ QStringLiteral("get"), QStringLiteral("Setting.Value") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), QStringLiteral("answered on a full disk"));
}

INSTANTIATE_TEST_SUITE_P(EveryMomentOfASave, ConfigFullDiskBusTest,
    ::testing::Values(SaveMoment::Prompt, SaveMoment::TerminationSignal, SaveMoment::LastClientGone));

} // namespace
