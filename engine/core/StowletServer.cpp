#include "engine/core/StowletServer.h"

#include "platform/desktop/AppFolders.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/CallDeferred.h"
#include "interfaces/ConfigClient.h"
#include "engine/core/EngineCoreLog.h"
#include "engine/core/EngineProcessValues.h"
#include "interfaces/StowletSettings.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/desktop/MessageBox.h"
#include "engine/core/Monitor.h"
#include "engine/core/Stowlet.h"
#include "interfaces/ConfigSection.h"

#include <QScopeGuard>
#include <QTimer>

#include <limits>

namespace qv {

namespace {

    struct State
    {
        std::shared_ptr<Monitor> monitor;
        std::shared_ptr<Stowlet> root;
        int connectors = 0;
        QString bootFolder;
        bool windingDown = false;
        // A connector is making the root: attaching to the configuration, seeding, reading the
        // identity values and creating the root all wait in calls, during which others come in.
        bool rootUnderWay = false;
        std::function<void()> woundDown;
        EngineHistory::Maker makeHistory;
    };

    State& state()
    {
        static State s_state;
        return s_state;
    }

    const QString s_noErrorLog = QStringLiteral("Unable to obtain reference to Error Log");

    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("StowletConnector"));
    const ConfigSection s_settings(s_trap, Stowlet::configSection);
    const auto& s_identityName = StowletSettings::identityName;
    const auto& s_modStampName = StowletSettings::modStampName;
    const auto& s_modStampFormat = StowletSettings::modStampFormat;
    const auto& s_worldEnds = StowletSettings::worldEnds;

    // Reads the values the engine takes once per process.
    void readProcessValues()
    {
        EngineProcessValues::setIdentityPropertyName(s_settings.read(s_identityName));
        EngineProcessValues::setModStampPropertyName(s_settings.read(s_modStampName));
        EngineProcessValues::setModStampFormat(s_settings.read(s_modStampFormat));
        EngineProcessValues::setYearBound(s_settings.read(s_worldEnds));
    }

    // The last connector has gone: the root is taken apart and the shared objects go.
    void letGo()
    {
        State& s = state();
        std::shared_ptr<Stowlet> root = std::exchange(s.root, nullptr);
        // The process's monitor goes before the root ends: the root's "Stop" lists what is
        // still alive, and the monitor is no longer.
        s.monitor.reset();
        if (root)
            root->Delete();
        // The error log connector goes; the Error object stays with the root until its end.
        const ObjectHandle error = ErrorLogClient::errorObject();
        if (!error.isNull())
            ErrorLogClient::attachTo(error);
        // Ends the root unless a client still holds it; its end notes "Stop" and lets go of the
        // error log.
        const bool rootEnds = root.use_count() == 1;
        root.reset();
        // Objects a client still holds (an agent, a collection, the monitor) take their count back
        // from the log as they end: the log is kept until the last of them has.
        if (rootEnds && !error.isNull() && !ErrorLogClient::isAttached()) {
            ErrorLogClient::attachTo(error);
            ErrorLogClient::detachWhenUnused();
        }
        ConfigClient::detach();
    }

    void finishWindingDown();

    // The winding down ends from the event loop once no call of this process waits for its answer:
    // taking the root apart inside such a wait would end objects whose code is still on the stack
    // (a configuration read under way in the state table).
    void finishWindingDownLater()
    {
        if (AutomationBus* bus = AutomationBus::existingInstance())
            bus->afterCalls(bus, &finishWindingDown);
        else
            QTimer::singleShot(0, &finishWindingDown);
    }

    void finishWindingDown()
    {
        State& s = state();
        if (!s.windingDown)
            return;
        // A client that came meanwhile keeps the root.
        if (s.connectors == 0)
            letGo();
        s.windingDown = false;
        if (s.woundDown)
            s.woundDown();
    }

} // namespace

void StowletServer::start(EngineHistory::Maker makeHistory)
{
    state().makeHistory = std::move(makeHistory);
    // From the event loop, where the server serves while it waits for the error log.
    QTimer::singleShot(0, [] { ensureErrorLog(); });
}

bool StowletServer::ensureErrorLog()
{
    if (ErrorLogClient::ensureAttached())
        return true;
    MessageBox::show(s_noErrorLog, MessageBox::Buttons::Ok);
    return false;
}

void StowletServer::awaitRootUnderWay()
{
    if (state().rootUnderWay)
        throw CallDeferred();
}

std::shared_ptr<Stowlet> StowletServer::rootForClient()
{
    awaitRootUnderWay();
    if (!state().root)
        throw AutomationError(AutomationError::CannotCreate,
            QStringLiteral("The engine's root is reached through StowletConnector.Stowlet"));
    return state().root;
}

bool StowletServer::connect()
{
    awaitRootUnderWay();
    State& s = state();
    QString message;
    try {
        ensureMonitor();
        if (!s.root) {
            s.rootUnderWay = true;
            const auto madeOrFailed = qScopeGuard([&s] { s.rootUnderWay = false; });
            if (!ConfigClient::isAttached()) {
                if (const AttachResult config = ConfigClient::attach(); !config)
                    throw AutomationError(AutomationError::CannotCreate, config.reason());
            }
            switch (ConfigClient::seedSection(QStringLiteral("Stowlet"), bootFileName,
                s.bootFolder.isEmpty() ? AppFolders::programFolder() : s.bootFolder)) {
            case ConfigClient::SeedResult::NotOpened:
                message = QStringLiteral("Unable to Open Boot Config");
                break;
            case ConfigClient::SeedResult::NotAttached:
                message = QStringLiteral("Unable to attach Boot Config");
                break;
            case ConfigClient::SeedResult::Present:
            case ConfigClient::SeedResult::Seeded:
                break;
            }
            if (message.isEmpty()) {
                readProcessValues();
                s.root = std::make_shared<Stowlet>(s.makeHistory);
            }
        }
        if (message.isEmpty()) {
            if (s.connectors >= std::numeric_limits<qint16>::max())
                throw AutomationError::overflow();
            ++s.connectors;
            return true;
        }
    } catch (const std::exception& failure) {
        s_trap.logFailure("Class_Initialize", failure);
        return false;
    }
    s_trap.log("Class_Initialize", message);
    return false;
}

void StowletServer::disconnect()
{
    State& s = state();
    if (s.connectors <= 0)
        return;
    if (--s.connectors > 0)
        return;
    if (s.root && s.root->tickUnderWay()) {
        // Taking the root apart now would cut the tick short: its run is asked to end within one
        // item, and the tick ends as it would on a shutdown.
        s.windingDown = true;
        if (const auto current = s.root->monitor())
            current->Shutdown();
        return;
    }
    if (AutomationBus::waitingOnCall()) {
        // The last client left while this process waits in a call: the root goes after it.
        s.windingDown = true;
        finishWindingDownLater();
        return;
    }
    letGo();
}

void StowletServer::end()
{
    State& s = state();
    s.connectors = 0;
    s.windingDown = false;
    letGo();
}

void StowletServer::tickEnded()
{
    // From the event loop, once the tick has let go of the root: the root then ends here.
    if (state().windingDown)
        finishWindingDownLater();
}

bool StowletServer::windingDown()
{
    return state().windingDown;
}

void StowletServer::setWoundDownHandler(std::function<void()> handler)
{
    state().woundDown = std::move(handler);
}

std::shared_ptr<Monitor> StowletServer::monitor()
{
    return state().monitor;
}

std::shared_ptr<Monitor> StowletServer::ensureMonitor()
{
    if (!state().monitor)
        state().monitor = std::make_shared<Monitor>();
    return state().monitor;
}

std::shared_ptr<Stowlet> StowletServer::root()
{
    return state().root;
}

int StowletServer::connectorCount()
{
    return state().connectors;
}

void StowletServer::setBootFolder(const QString& folder)
{
    state().bootFolder = folder;
}

void StowletServer::reset()
{
    State& s = state();
    s.root.reset();
    s.monitor.reset();
    s.connectors = 0;
    s.bootFolder.clear();
    s.windingDown = false;
    s.rootUnderWay = false;
    s.woundDown = nullptr;
    ErrorLogClient::setAttacher(nullptr);
    EngineProcessValues::reset();
}

} // namespace qv
