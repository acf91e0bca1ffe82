#pragma once

#include "interfaces/AgentRef.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/StowletRef.h"
#include "platform/automation/EventSink.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <random>

namespace qv::test {

// The control panel's part in the scenarios: it seeds the engine's configuration section with a
// yearly history, holds the engine's root, makes the agents from the shipped templates, starts the
// engine (Begin, Configured, Run) and answers the purge warning with "continue". Runs are waited on
// through the root's Activity events.
class ScenarioEngine
{
public:
    struct AgentPlan
    {
        QString templateName; // a template of ".Defaults.Agents"
        QString name;
        int folderType; // the watched default folder
    };

    // The agents of the scenarios: one per default folder with items, mail with its sub-folders.
    static QList<AgentPlan> agentPlans();

    // Seeds "Componants.Stowlet" from the engine's boot file and writes the history's settings:
    // yearly periods from 2000 with their stores in storePath, and a short file timer.
    static void configure(const QString& storePath, const QString& backupPath, qint16 timerIntervalMs = 200);
    // Makes an agent from a template of ".Defaults.Agents" as the control panel does, with purging
    // off, watching the folder when one is given; null when the engine made none.
    static AgentRef createAgent(const HistoryRef& history, const QString& templateName, const QString& folderPath = {});

    ~ScenarioEngine();

    // Attaches to the engine (QVStowlet is activated) and listens to its root.
    bool attach();
    // Begin, then Configured and Run, the only order the state machine takes.
    void start();
    // Makes the agents of agentPlans() as the control panel does, each watching its folder, with
    // purging off until enablePurge(). Made before start(), so that the first tick files them all.
    void createAgents(const QMap<int, QString>& folderPaths);
    // Lets go of the engine's objects (the engine ends when nothing else holds it).
    void release();
    // Lets go of the engine (when there is one), the configuration store and the error log, and
    // expects the three servers to end.
    static void releaseServers(std::unique_ptr<ScenarioEngine>& engine);

    StowletRef root() const { return m_root; }
    AgentRef agent(const QString& name) const;
    QStringList agentNames() const;
    // The engine's process on the bus; 0 when it is not running.
    static uint pid();
    static bool running();
    // Whether any of the three servers is still on the bus.
    static bool anyServerRunning();

    // Every agent's filing (when asked) and, once enabled, purging due at the next tick: the engine
    // is stopped, the agents' last runs cleared, and the engine run again.
    void dueAgain(bool file);
    // Stops the engine and waits until no tick is under way; run() starts it again, counting runs
    // from there. What is changed in between is met by the next tick as a whole.
    bool stopAndSettle(int timeoutMs);
    void run();
    void enablePurge();
    // Waits for the end of a tick that ran tasks, since start(), dueAgain() or the last wait; false
    // when none ended in time.
    bool waitForRun(int timeoutMs);
    bool runEnded() const { return m_completed > m_awaitFrom; }
    // How many ticks that run tasks have started since this engine was attached.
    int runsStarted() const { return m_started; }
    // What a kill ends: the engine alone, or the whole session (the engine, the configuration
    // store and the error log at once, as a logout or a power cut does).
    enum class KillScope { Engine, Session };
    // Kills the engine (SIGKILL), or the whole session, when the monitor has reported that many
    // more items in hand; 0 disarms. The monitor reports items at the "Verbose" logging level only.
    void killAfterItems(int count, KillScope scope = KillScope::Engine);
    bool killed() const { return m_killed; }
    // Lets the run in hand go on until the monitor has reported a random number of items (up to
    // `span`), kills there and has `restart` start again, `kills` times at most; then lets the run
    // finish. `engine` answers the engine in hand (a restart may make a new one). Answers the kills
    // survived.
    static int runWithKills(const std::function<ScenarioEngine&()>& engine, KillScope scope, int kills, int span,
        std::mt19937& random, int timeoutMs, const std::function<void()>& restart);
    int purgeQuestions() const { return m_questions; }

private:
    void connectEvents();

    StowletRef m_root;
    EventConnection m_events;
    EventConnection m_monitorEvents;
    int m_killAfter = 0;
    KillScope m_killScope = KillScope::Engine;
    bool m_killed = false;
    int m_started = 0;
    int m_completed = 0;
    int m_awaitFrom = 0;
    int m_questions = 0;
};

} // namespace qv::test
