/*
 * Drives a separate engine process over the session bus and follows it through its events.
 * Attaching fetches the root and connects two listeners: one counts started and completed runs and
 * answers purge questions, the other counts items down to a planned kill. Calls that set off new
 * work remember the completed count, and waiting means running the event loop until that count is
 * passed. Releasing undoes the attachment, and the destructor does it too.
 */
#include "tests/support/ScenarioEngine.h"

#include "tests/support/BusServices.h"
#include "tests/support/YearlyArchiveSettings.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/EngineTypes.h"
#include "platform/outlook/NameSpace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace qv::test {

namespace {
    const QString s_engineService = QStringLiteral("org.qv.QVStowlet");
    const QString s_section = QStringLiteral("Componants.Stowlet");
    const QStringList s_sessionServices = { s_engineService, QStringLiteral("org.qv.QVConfig"),
        QStringLiteral("org.qv.QVErrorLog") };

    // The owner is asked for only when the service is registered; 0 stands for no process, which
    // callers must check before they send a signal.
    uint servicePid(const QString& service)
    {
        const auto bus = QDBusConnection::sessionBus().interface();
        return bus->isServiceRegistered(service) ? bus->servicePid(service).value() : 0;
    }
} // namespace

QList<ScenarioEngine::AgentPlan> ScenarioEngine::agentPlans()
{
    using outlook::NameSpace;
    return {
        { QStringLiteral("Received Emails"), QStringLiteral("Received Emails"), NameSpace::FolderInbox },
        { QStringLiteral("Sent Emails"), QStringLiteral("Sent Emails"), NameSpace::FolderSentMail },
        { QStringLiteral("Calendar"), QStringLiteral("Calendar"), NameSpace::FolderCalendar },
        { QStringLiteral("Tasks"), QStringLiteral("Tasks"), NameSpace::FolderTasks },
        { QStringLiteral("Contacts"), QStringLiteral("Contacts"), NameSpace::FolderContacts },
        { QStringLiteral("Notes"), QStringLiteral("Notes"), NameSpace::FolderNotes },
    };
}

void ScenarioEngine::configure(const QString& storePath, const QString& backupPath, qint16 timerIntervalMs)
{
    ConfigClient::seedSection(QStringLiteral("Stowlet"), QStringLiteral("StowletBootConfig.xml"),
        QStringLiteral(QV_ENGINE_PROGRAM_DIR));
    const ConfigEntryRef root = ConfigClient::root();
    root.SetContent(QVariant::fromValue(timerIntervalMs), s_section + QStringLiteral(".TimerInterval"));
    writeYearlyArchiveSettings(root, s_section + QStringLiteral(".History"), storePath, backupPath);
}

ScenarioEngine::~ScenarioEngine()
{
    release();
}

bool ScenarioEngine::attach()
{
    if (!EngineClient::attach())
        return false;
    m_root = EngineClient::stowlet();
    connectEvents();
    return true;
}

// Both handlers hold this object's address, so it must stay in place while they are connected;
// release() disconnects them.
void ScenarioEngine::connectEvents()
{
    m_events = EventConnection(m_root.handle(), [this](const QString& event, QVariantList& args) {
        if (event == QLatin1String("Activity") && args.value(0).toString() == QLatin1String("Start"))
            ++m_started;
        if (event == QLatin1String("Activity") && args.value(0).toString() == QLatin1String("Complete"))
            ++m_completed;
        if (event == QLatin1String("Notify")) {
            ++m_questions;
            // The arguments arrive by reference, and the answer to the question is written into
            // the third one.
            args[2] = QVariant::fromValue(qint16(slPurgeNotifyResult::PRContinue));
        }
    });
    m_monitorEvents = EventConnection(m_root.Monitor().handle(), [this](const QString& event, QVariantList& args) {
        if (m_killAfter <= 0 || event != QLatin1String("ProcessingStatus")
            || args.value(0).toInt() != qint32(osProcessingEvents::osItemStarted))
            return;
        // With killAfterItems(3) the first two started items bring the count to 2 and 1, and the
        // third brings it to 0 and kills. At 0 the check above ignores further reports, so one
        // arming kills once at most.
        if (--m_killAfter > 0)
            return;
        const uint engine = pid();
        // Without an engine process there is nothing to kill, and m_killed stays false.
        if (!engine)
            return;
        // The processes are looked up first and then killed together, as a power cut ends them.
        QList<uint> victims { engine };
        if (m_killScope == KillScope::Session) {
            // The engine, first in the list, is already among the victims. A service may be owned
            // by the test process itself, as when it serves the recording error log, and that
            // process must not be killed.
            for (const QString& service : s_sessionServices.mid(1)) {
                if (const uint server = servicePid(service); server && server != uint(::getpid()))
                    victims << server;
            }
        }
        for (const uint victim : std::as_const(victims))
            ::kill(pid_t(victim), SIGKILL);
        m_killed = true;
    });
}

void ScenarioEngine::killAfterItems(int count, KillScope scope)
{
    m_killAfter = count;
    m_killScope = scope;
    m_killed = false;
}

// Each round arms one kill and waits for it or for the end of the run. If a run is killed twice
// and then finishes, the answer is 2, even with 5 kills allowed. The restart must leave an
// attached engine with a run under way, because the next round arms it at once.
int ScenarioEngine::runWithKills(const std::function<ScenarioEngine&()>& engine, KillScope scope, int kills, int span,
    std::mt19937& random, int timeoutMs, const std::function<void()>& restart)
{
    int survived = 0;
    for (int i = 0; i < kills; ++i) {
        // The distribution needs an upper bound no lower than 1, so a span of 0 or less gives a
        // moment of 1.
        const int moment = std::uniform_int_distribution<int>(1, std::max(1, span))(random);
        engine().killAfterItems(moment, scope);
        if (!QTest::qWaitFor([&] { return engine().killed() || engine().runEnded(); }, timeoutMs)) {
            ADD_FAILURE() << "neither killed nor finished";
            return survived;
        }
        if (!engine().killed())
            break;
        restart();
        ++survived;
    }
    // A run that ended before its kill leaves the countdown armed, so it is disarmed here. The
    // wait then returns at once for a run that has already ended.
    engine().killAfterItems(0);
    EXPECT_TRUE(engine().waitForRun(timeoutMs));
    return survived;
}

void ScenarioEngine::start()
{
    // The mark is taken before the engine is told anything, so a run that completes during the
    // calls below still counts.
    m_awaitFrom = m_completed;
    m_root.Begin();
    if (!m_root.Configured())
        m_root.SetConfigured(true);
    // An engine that resumes a run ticks first after its initial 5 s; stopped and run again it
    // takes the configured interval at once.
    if (m_root.Run())
        m_root.SetRun(false);
    m_root.SetRun(true);
}

AgentRef ScenarioEngine::createAgent(const HistoryRef& history, const QString& templateName, const QString& folderPath)
{
    const AgentRef made = history.CreateAgent(templateName);
    if (made.isNull())
        return made;
    // Purging goes off before the folder is added, so the agent does not watch that folder with
    // purging on.
    made.SetPurgeDisabled(true);
    if (!folderPath.isEmpty())
        made.AddFolder(folderPath);
    return made;
}

void ScenarioEngine::createAgents(const QMap<int, QString>& folderPaths)
{
    const HistoryRef history = m_root.History();
    // A folder type missing from the map gives an empty path, and the agent is then made without a
    // folder being added.
    for (const AgentPlan& plan : agentPlans())
        createAgent(history, plan.templateName, folderPaths.value(plan.folderType));
}

// The kill is disarmed and the events are cut before the root is dropped. This must bear being
// called twice, as releaseServers() calls it and the destructor then calls it again.
void ScenarioEngine::release()
{
    m_killAfter = 0;
    m_monitorEvents.disconnect();
    m_events.disconnect();
    m_root = StowletRef();
    EngineClient::detach();
}

void ScenarioEngine::releaseServers(std::unique_ptr<ScenarioEngine>& engine)
{
    if (engine) {
        engine->release();
        engine.reset();
    }
    ConfigClient::detach();
    ErrorLogClient::detach();
    // The servers can be expected to end only after every reference held here is gone, so this
    // comes last.
    expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" });
}

AgentRef ScenarioEngine::agent(const QString& name) const
{
    // Fetched afresh, as the control panel does: a client may have freed the history meanwhile.
    return m_root.History().Agent(name);
}

QStringList ScenarioEngine::agentNames() const
{
    QStringList names;
    for (const AgentPlan& plan : agentPlans())
        names << plan.name;
    return names;
}

uint ScenarioEngine::pid()
{
    return servicePid(s_engineService);
}

bool ScenarioEngine::running()
{
    return busServiceRunning(s_engineService);
}

bool ScenarioEngine::anyServerRunning()
{
    for (const QString& service : s_sessionServices) {
        if (busServiceRunning(service))
            return true;
    }
    return false;
}

void ScenarioEngine::dueAgain(bool file)
{
    m_awaitFrom = m_completed;
    // Stopping first keeps a new tick from starting while only some of the agents have been
    // cleared.
    m_root.SetRun(false);
    for (const QString& name : agentNames()) {
        const AgentRef held = agent(name);
        if (file)
            held.SetLastFile(AutomationDate {});
        // An agent with purging off keeps its last purge date.
        if (!held.PurgeDisabled())
            held.SetLastPurge(AutomationDate {});
    }
    m_root.SetRun(true);
}

bool ScenarioEngine::stopAndSettle(int timeoutMs)
{
    m_root.SetRun(false);
    // Clearing Run does not wait for a tick in hand, so the monitor is polled until it reports
    // none; false means one was still under way at the timeout.
    return QTest::qWaitFor([&] { return !m_root.Monitor().Processing(); }, timeoutMs);
}

void ScenarioEngine::run()
{
    m_awaitFrom = m_completed;
    m_root.SetRun(true);
}

void ScenarioEngine::enablePurge()
{
    for (const QString& name : agentNames()) {
        const AgentRef held = agent(name);
        held.SetPurgeDisabled(false);
        held.SetPurgeNotify(slPurgeNotify::PNAsk);
    }
}

// Runs completed since the mark count as one: with the mark at 2 and 4 completed this returns true
// and moves the mark to 4, so the next wait needs a fifth. The mark also moves after a timeout.
bool ScenarioEngine::waitForRun(int timeoutMs)
{
    const bool ended = QTest::qWaitFor([&] { return m_completed > m_awaitFrom; }, timeoutMs);
    m_awaitFrom = m_completed;
    return ended;
}

} // namespace qv::test
