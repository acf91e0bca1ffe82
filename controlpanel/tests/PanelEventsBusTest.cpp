// A control panel that stops answering while the engine files: the panel's events (the root's and
// the monitor's) only inform, so the engine waits for a stopped panel no longer than the bounded
// wait per object and files on. The panel program does not advise the engine's events yet; a
// stand-in client (PanelEventsClient) advises them as the panel will, in its own process.
#include "interfaces/ConfigClient.h"
#include "interfaces/MonitorEvents.h"
#include "platform/automation/AutomationObject.h"
#include "tests/support/ClientProcess.h"
#include "tests/support/EngineBusFixture.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QTimer>

#include <csignal>

using namespace qv;
using namespace qv::test;

namespace {

class PanelEventsBusTest : public EngineBusFixture
{
protected:
    void TearDown() override
    {
        engine.release();
        ConfigClient::detach();
        EngineBusFixture::TearDown();
    }

    ScenarioEngine engine;
};

TEST_F(PanelEventsBusTest, APanelStoppedDuringAFilingAtOnHoldsTheRunNoLongerThanTheBoundedWait)
{
    ScenarioProfile::build(4);
    ASSERT_TRUE(ConfigClient::attach());
    ScenarioEngine::configure(
        QDir(testHome()).filePath(QStringLiteral("stores")), QDir(testHome()).filePath(QStringLiteral("backup")));
    ASSERT_TRUE(engine.attach());
    // At "On" the monitor reports the passes, agents and folders of a run, not its items.
    engine.root().SetLogging(QStringLiteral("On"));
    QList<int> folders;
    for (const ScenarioEngine::AgentPlan& plan : ScenarioEngine::agentPlans())
        folders << plan.folderType;
    engine.createAgents(ScenarioProfile::defaultFolderPaths(folders));

    ClientProcess panel(QStringLiteral(QV_PANEL_EVENTS_CLIENT), {}, 30000);
    ASSERT_TRUE(panel.isReady());

    // The panel is stopped as the filing starts. Should the engine wait for it without bound, the
    // run ends only once the panel is woken, much later, which the flag shows.
    QObject timers;
    bool stopped = false;
    bool woken = false;
    int reportsAfterStop = 0;
    MonitorEvents progress;
    progress.onProcessingStatus = [&](osProcessingEvents event) {
        if (stopped) {
            ++reportsAfterStop;
            return;
        }
        if (event != osProcessingEvents::osFilingStarted)
            return;
        stopped = true;
        panel.signal(SIGSTOP);
        QTimer::singleShot(AutomationObject::informationalEventWait * 2 + 40000, &timers, [&] {
            woken = true;
            panel.signal(SIGCONT);
        });
    };
    progress.connect(engine.root().Monitor());

    engine.start();
    ASSERT_TRUE(engine.waitForRun(180000));
    EXPECT_TRUE(stopped) << "no filing started";
    EXPECT_FALSE(woken) << "the filing waited for the stopped panel";
    // The run went on reporting after the stop: the filing was under way, not over.
    EXPECT_GT(reportsAfterStop, 0);
    progress.disconnect();
}

} // namespace
