// The control panel program facing an engine that does not answer: the engine is stopped (SIGSTOP)
// while the panel runs. The panel's calls to it end by the call bound (shortened for every process of
// the bus, see CMakeLists.txt), its tray menu still opens, and Exit ends it; the engine ends by
// itself once it runs again. The real panel runs as its own process against the real engine and
// configuration store on the private bus, under Xvfb with a notification-area host that reads its
// tray icon and clicks its menu.
#include "controlpanel/ControlStartup.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/CallBound.h"
#include "platform/automation/RemoteObject.h"
#include "platform/desktop/AppFolders.h"
#include "tests/support/EngineBusFixture.h"
#include "tests/support/NotificationAreaHost.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace qv;
using namespace qv::test;

namespace {

const QDir s_programDir(QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR));
constexpr int waitMsecs = 60000;
// How soon Exit ends the panel at most.
constexpr int exitMsecs = 60000;

QImage argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

class PanelSilentEngineBusTest : public EngineBusFixture
{
protected:
    static void SetUpTestSuite()
    {
        EngineBusFixture::SetUpTestSuite();
        // The notification area is there before the panel makes its icon.
        s_host = new NotificationAreaHost;
        ScenarioProfile::build(2);
    }
    static void TearDownTestSuite()
    {
        delete s_host;
        s_host = nullptr;
    }

    void SetUp() override
    {
        EngineBusFixture::SetUp();
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
        ASSERT_TRUE(ConfigClient::attach());
        ScenarioEngine::configure(
            QDir(testHome()).filePath(QStringLiteral("stores")), QDir(testHome()).filePath(QStringLiteral("backup")));
        const ConfigEntryRef root = ConfigClient::root();
        root.SetContent(true, QStringLiteral("Componants.Stowlet.Configured"));
        root.SetContent(true, QStringLiteral("Componants.Stowlet.Run"));
        ASSERT_EQ(ConfigClient::seedSection(
                      QStringLiteral("StowletControl"), ControlStartup::bootFileName, s_programDir.path()),
            ConfigClient::SeedResult::Seeded);
        root.SetContent(false, QStringLiteral("Componants.StowletControl.Hidden"));

        m_panel.start(s_programDir.filePath(QStringLiteral("QVStowletControl")), {});
        ASSERT_TRUE(m_panel.waitForStarted());
        ASSERT_TRUE(s_host->waitForItem(waitMsecs)) << "the panel's icon never came";
        // The panel has taken the engine's start (its Begin is through) and shows it.
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return s_log->lines().contains(QStringLiteral(
                    "StowletControl frmPopup.StateMonitor: Current State: ConfiguredVisible Event: Run (0)"));
            },
            waitMsecs));
        ASSERT_TRUE(trayShows(QStringLiteral("Running.ico"))) << "the panel never showed the engine running";
        ASSERT_TRUE(EngineClient::attach());
    }

    void TearDown() override
    {
        m_panel.kill();
        m_panel.waitForFinished();
        // What the panel printed and what the programs logged, to read a failure by.
        if (HasFailure()) {
            std::fprintf(stderr, "panel's output:\n%s\n", m_panel.readAllStandardError().constData());
            for (const QString& line : s_log->lines())
                std::fprintf(stderr, "logged: %s\n", qPrintable(line));
        }
        EngineClient::detach();
        ConfigClient::detach();
        EngineBusFixture::TearDown();
    }

    // The host shows the image file of the panel's program folder.
    static bool trayShows(const QString& file)
    {
        return QTest::qWaitFor(
            [&] {
                const QImage shown = s_host->image();
                return !shown.isNull()
                    && argb(shown) == argb(QIcon(s_programDir.filePath(file)).pixmap(shown.size()).toImage());
            },
            waitMsecs);
    }

    static inline NotificationAreaHost* s_host = nullptr;
    QProcess m_panel;
};

TEST_F(PanelSilentEngineBusTest, ExitEndsThePanelWhileItsEngineIsStopped)
{
    ASSERT_EQ(CallBound::callMs(), 4000) << "the test runs with its bound shortened";
    const uint engine = ScenarioEngine::pid();
    ASSERT_NE(engine, 0u);
    ::kill(pid_t(engine), SIGSTOP);
    const auto resume = qScopeGuard([engine] { ::kill(pid_t(engine), SIGCONT); });

    // The tray's Stop asks the stopped engine whether it runs; that call ends by its bound. Then the
    // tray menu opens again and its Exit ends the panel within a minute, its engine still stopped.
    QElapsedTimer exiting;
    exiting.start();
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Stop")));
    EXPECT_TRUE(QTest::qWaitFor([] { return s_host->clickMenuItem(QStringLiteral("Exit")); }, exitMsecs))
        << "the tray menu no longer opens";
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel.state() == QProcess::NotRunning; },
        int(std::max<qint64>(1, exitMsecs - exiting.elapsed()))))
        << "the panel did not end after Exit";
    EXPECT_EQ(m_panel.exitStatus(), QProcess::NormalExit);

    // The engine was left to end by itself: once it runs again it answers, and ends once its last
    // client (this one) lets go.
    ::kill(pid_t(engine), SIGCONT);
    StowletRef stowlet = EngineClient::stowlet();
    const QString owner = stowlet.handle().remote()->owner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AutomationBus::instance().isSilent(owner); }, waitMsecs));
    EXPECT_TRUE(stowlet.Run());
}

} // namespace
