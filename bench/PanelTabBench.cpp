/*
 * Sets up and tears down what a tab benchmark runs against, and gives such benchmarks a common
 * main. The calls build on each other: attachServers() makes the engine that bindContext() and
 * fileProfile() dereference, and bindContext() makes the window that showTab() lays out.
 * runPanelTabBench() leaves these steps to its prepare and release callbacks.
 */
#include "bench/PanelTabBench.h"

#include "bench/PairedTiming.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelTab.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/MonitorRef.h"
#include "platform/desktop/TwipsLayout.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdio>

namespace qv::bench {

using test::ScenarioEngine;

bool PanelTabBench::attachServers(const std::function<void(const ConfigEntryRef& root)>& historySettings)
{
    if (!ConfigClient::attach())
        return false;
    const QDir home(test::testHome());
    ScenarioEngine::configure(home.filePath(QStringLiteral("stores")), home.filePath(QStringLiteral("backup")));
    if (historySettings)
        historySettings(ConfigClient::root());
    ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
        QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));
    engine = std::make_unique<ScenarioEngine>();
    return engine->attach();
}

void PanelTabBench::bindContext(const QString& currentTab)
{
    context.setConfig(ConfigClient::root());
    context.setEngine(engine->root());
    context.setMetrics(DialogSection::readMetrics(ErrorTrap(QStringLiteral("Bench"), QStringLiteral("Bench"))));
    context.setCurrentTab(currentTab);
    window = std::make_unique<QWidget>();
}

bool PanelTabBench::fileProfile(int waitMsecs)
{
    QList<int> folders;
    for (const ScenarioEngine::AgentPlan& plan : ScenarioEngine::agentPlans())
        folders << plan.folderType;
    // The agents are made before the start, so that the first run, waited for below, finds them.
    engine->createAgents(test::ScenarioProfile::defaultFolderPaths(folders));
    engine->start();
    // Each wait is given the whole of waitMsecs, so 5000 allows about 10 s in all; the second is
    // skipped when the first fails.
    return engine->waitForRun(waitMsecs)
        && QTest::qWaitFor([&] { return !engine->root().Monitor().Processing(); }, waitMsecs);
}

void PanelTabBench::showTab(PanelTab& tab)
{
    const TwipsLayout twips(window.get());
    // Leaves the page a margin of 120 twips on each side: 8640 - 2 * 120 = 8400 wide, 5640 - 2 *
    // 120 = 5400 high.
    twips.resizeClient(window.get(), 8640, 5640);
    twips.place(tab.page(), 120, 120, 8400, 5400);
    tab.layout();
    tab.page()->show();
    window->show();
}

void PanelTabBench::release()
{
    window.reset();
    // Null when attachServers() was not called or stopped at the configuration store.
    if (engine)
        engine->release();
    ConfigClient::detach();
}

int runPanelTabBench(int argc, char** argv, const std::function<bool()>& prepare, const std::function<void()>& release)
{
    // Qt chooses its platform plugin while QApplication is constructed, so this has to come before
    // it; a value already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    test::prepareTestHome();
    QApplication app(argc, argv);
    const std::shared_ptr<test::RecordingErrorLog> log = test::serveErrorLogOnBus();
    ErrorLogClient::attachTo(log->handle());
    if (!prepare()) {
        std::printf("the engine or the configuration store could not be reached\n");
        return 1;
    }
    PairedTiming::runAll(argc, argv);
    release();
    return 0;
}

} // namespace qv::bench
