#pragma once

#include "controlpanel/shell/PanelContext.h"
#include "tests/support/ScenarioEngine.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace qv {
class PanelTab;
}

namespace qv::bench {

// What a benchmark of one control-panel tab holds: the panel's context, a window of the dialog's
// size and the scenario engine on the private bus.
struct PanelTabBench
{
    PanelContext context;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<test::ScenarioEngine> engine;

    // Attaches the configuration store (the engine's section seeded with a yearly history over the
    // test home's stores, the panel's from its boot file) and the engine; history settings of the
    // benchmark's own, when given, are written before the engine attaches and reads them.
    bool attachServers(const std::function<void(const ConfigEntryRef& root)>& historySettings = {});
    // Points the context at the servers, with the panel's metrics and the named tab current, and
    // makes the window the tab goes in.
    void bindContext(const QString& currentTab);
    // Gives the engine an agent for each planned folder and starts it; true once its first run has
    // filed the profile and its monitor rests, within that many milliseconds.
    bool fileProfile(int waitMsecs);
    // Shows the tab's page in the window, placed and laid out as the panel does.
    void showTab(PanelTab& tab);
    // Lets go of the window, the engine and the configuration store.
    void release();
};

// A tab benchmark's main: the test home, a headless application, this process serving the error
// log; prepare() readies the benchmark, then every registered benchmark runs and release() follows.
int runPanelTabBench(int argc, char** argv, const std::function<bool()>& prepare, const std::function<void()>& release);

} // namespace qv::bench
