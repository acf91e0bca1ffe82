#include "engine/core/Stowlet.h"

#include "archiveutils/FolderRefusal.h"
#include "engine/core/BackupTaskHost.h"
#include "engine/core/EngineAgent.h"
#include "engine/core/EngineBackupTasks.h"
#include "engine/core/EngineHistory.h"
#include "engine/core/EngineStateMachine.h"
#include "interfaces/SettingVariant.h"
#include "interfaces/StowletSettings.h"
#include "engine/core/FileTimer.h"
#include "engine/core/Monitor.h"
#include "engine/core/OutlookSession.h"
#include "engine/core/RunGuard.h"
#include "engine/core/StowletServer.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/KeptConfigChanges.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/CallDeferred.h"
#include "platform/runtime/KillPoint.h"
#include "platform/runtime/VariantConversion.h"

#include <QDir>
#include <QScopeGuard>
#include <limits>

namespace qv {

namespace {

    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Stowlet"));
    const ConfigSection s_settings(s_trap, Stowlet::configSection);

    const auto& s_logging = StowletSettings::logging;
    const auto& s_maxBackupConfigFiles = StowletSettings::maxBackupConfigFiles;
    const auto& s_fileDisabled = StowletSettings::fileDisabled;
    const auto& s_importDisabled = StowletSettings::importDisabled;
    const auto& s_purgeDisabled = StowletSettings::purgeDisabled;
    const auto& s_historyBackupPath = StowletSettings::historyBackupPath;
    const auto& s_historyStorePath = StowletSettings::historyStorePath;

    // What the backup tasks read of the root: its history's backup path, its backup count,
    // whether it is processing, and the process-wide monitor's counters.
    class RootBackupHost : public BackupTaskHost
    {
    public:
        explicit RootBackupHost(Stowlet& root)
            : m_root(root)
        {
        }

        std::optional<QString> heldBackupPath() override
        {
            const auto held = m_root.loadedHistory();
            return held ? std::optional<QString>(held->backupPath()) : std::nullopt;
        }

        QString backupPath() override
        {
            const auto history = m_root.history();
            if (!history)
                throw AutomationError::objectNotSet();
            return history->backupPath();
        }

        qint16 maxBackupConfigFiles() override { return m_root.maxBackupConfigFiles(); }
        bool isProcessing() override { return m_root.state() == osStates::osProcessing; }

        void progressCounterIncrement(const QString& counterName) override
        {
            const auto monitor = m_root.monitor();
            if (!monitor)
                throw AutomationError::objectNotSet();
            monitor->ProgressCounterIncrement(counterName);
        }

    private:
        Stowlet& m_root;
    };

} // namespace

Stowlet::Stowlet(EngineHistory::Maker makeHistory)
    : m_makeHistory(std::move(makeHistory))
    , m_session(std::make_unique<OutlookSession>())
    , m_fileTimer(std::make_unique<FileTimer>(*this))
    , m_stateMachine(std::make_unique<EngineStateMachine>(*this, *m_fileTimer))
{
    m_registration.emplace(QStringLiteral("Stowlet"), component);
    ErrorLogClient::noteStart(component);
    m_monitor = StowletServer::ensureMonitor();
    m_monitorConnection = EventConnection(m_monitor->handle(), [this](const QString& event, QVariantList& args) {
        if (event == QLatin1String("Status") && !args.isEmpty())
            onMonitorStatus(osStatusEvents(args.at(0).toInt()));
    });
}

Stowlet::~Stowlet()
{
    m_history.reset();
    m_monitorConnection.disconnect();
    m_monitor.reset();
    m_registration.reset();
    ErrorLogClient::noteStop(component);
    // The process's error log goes with the one root; later log calls are skipped.
    if (!StowletServer::root())
        ErrorLogClient::detach();
}

std::shared_ptr<Monitor> Stowlet::monitor() const
{
    if (auto current = StowletServer::monitor())
        return current;
    return m_monitor;
}

ObjectHandle Stowlet::monitorHandle() const
{
    const auto current = monitor();
    return current ? current->handle() : ObjectHandle();
}

// ---- Outlook session ----

std::shared_ptr<outlook::Application> Stowlet::outlook()
{
    return m_session->application();
}

std::shared_ptr<outlook::NameSpace> Stowlet::nameSpace()
{
    return m_session->nameSpace();
}

std::shared_ptr<outlook::NameSpace> Stowlet::requiredNameSpace()
{
    return m_session->requiredNameSpace();
}

bool Stowlet::ReleaseOutlook()
{
    m_session->release();
    return false;
}

// ---- Notify, counts, recovery, history ----

qint16 Stowlet::Notify(QVariant& penmNotifyType, QVariant& pvarDetails)
{
    // The answer starts Empty: a question that nobody answers is no consent.
    const auto noConsent = qint16(slPurgeNotifyResult::PRDontContinue);
    return s_trap.value("Notify", noConsent, [&] {
        QVariantList args { penmNotifyType, pvarDetails, QVariant() };
        raise(QStringLiteral("Notify"), args);
        const QVariant& given = args.at(2);
        const VariantKind kind = VariantConversion::kindOf(given);
        if (kind != VariantKind::Empty && kind != VariantKind::Null)
            return SettingVariant::toInteger(given);
        return noConsent;
    });
}

qint32 Stowlet::CountActiveManagedItems()
{
    return s_trap.value("CountActiveManagedItems", qint32(0), [&] {
        // With filing off engine-wide nothing is under management.
        if (s_settings.read(s_fileDisabled))
            return qint32(0);
        if (!m_history)
            throw AutomationError::objectNotSet();
        qint64 sum = 0;
        for (const auto& agent : m_history->agents()) {
            sum += agent->countActiveManagedItems();
            if (sum > std::numeric_limits<qint32>::max() || sum < std::numeric_limits<qint32>::min())
                throw AutomationError::overflow();
        }
        return qint32(sum);
    });
}

bool Stowlet::Recover(const QString& pstrSourcePath, const QString& pstrDestinationPath, const QString& pstrConfigFile)
{
    // The folders are judged as the history's lets judge them, before anything is loaded, and a
    // refusal reaches the asker: a recovery never makes the backup folder the store folder. The
    // store folder is the one the recovery chooses, so it is the one refused beside the backup
    // folder the recovery reads from.
    const QString& storeFolder = pstrDestinationPath;
    const QString& backupFolder = pstrSourcePath;
    for (const auto& [refusal, path] :
        { std::pair { FolderRefusal::of(FolderRefusal::Folder::Store, storeFolder, backupFolder), storeFolder },
            std::pair { FolderRefusal::of(FolderRefusal::Folder::Backup, backupFolder, QString()), backupFolder } }) {
        if (refusal) {
            s_trap.log("Recover", refusal.logText(path));
            throw refusal.error(component);
        }
    }
    return s_trap.value("Recover", false, [&] {
        // The load takes as long as the backup's size needs: it has no bound. It is all or
        // nothing: the paths are set in the loaded backup before it goes live, in one step, so a
        // backup that does not load whole, or whose paths it does not take, leaves the live
        // configuration (its entries, values and places), the paths and the history as they were,
        // and the history never follows a configuration it was not loaded from.
        const ConfigEntryRef root = ConfigClient::requiredRoot();
        KeptConfigChanges::sendFirst();
        const QStringList paths { s_settings.keyOf(s_historyBackupPath.name()),
            s_settings.keyOf(s_historyStorePath.name()) };
        if (!root.LoadWholeFromFileForWork(
                QDir(pstrSourcePath).filePath(pstrConfigFile), paths, { pstrSourcePath, pstrDestinationPath }))
            return false;
        freeHistory();
        return history() != nullptr;
    });
}

std::shared_ptr<EngineHistory> Stowlet::history()
{
    s_trap.run("History", [&] {
        if (!m_history) {
            if (!m_makeHistory)
                throw AutomationError::cannotCreate();
            auto loaded = m_makeHistory();
            loaded->setParent(std::static_pointer_cast<Stowlet>(shared_from_this()));
            // A history whose loading fails stays the loaded one.
            m_history = loaded;
            loaded->setMyRoot(s_settings.keyOf(u"History"));
        }
    });
    return m_history;
}

ObjectHandle Stowlet::historyHandle()
{
    const auto loaded = history();
    return loaded ? loaded->automationHandle() : ObjectHandle();
}

void Stowlet::FreeHistory()
{
    // A run under way works on the loaded history to its end: freed under it, each of its items
    // left would fail. The asker is told, and the history stays.
    if (runUnderWay())
        throw AutomationError(AutomationError::InvalidCall,
            QStringLiteral("The history is not freed while a run is under way"), component);
    freeHistory();
}

bool Stowlet::runUnderWay() const
{
    return RunGuard::inProgress() || tickUnderWay();
}

void Stowlet::freeHistory()
{
    s_trap.run("FreeHistory", [&] {
        if (auto loaded = std::exchange(m_history, nullptr))
            loaded->deleteHistory();
    });
}

void Stowlet::Delete()
{
    s_trap.run("Delete", [&] {
        m_fileTimer->shutOff();
        m_monitorConnection.disconnect();
        m_monitor.reset();
        if (m_history)
            m_history->deleteHistory();
    });
}

// ---- Settings ----

bool Stowlet::fileDisabled()
{
    return s_settings.get(s_fileDisabled);
}

bool Stowlet::importDisabled()
{
    return s_settings.get(s_importDisabled);
}

bool Stowlet::purgeDisabled()
{
    return s_settings.get(s_purgeDisabled);
}

QString Stowlet::logging()
{
    return s_settings.get(s_logging);
}

QString Stowlet::loggingForClient()
{
    if (m_loggingsUnderWay > 0 && servedToClient())
        throw CallDeferred(&m_loggingsUnderWay);
    return logging();
}

void Stowlet::setLogging(const QString& level)
{
    ++m_loggingsUnderWay;
    const auto done = qScopeGuard([this] {
        // The reads that came while the level was stored are answered now that it is.
        if (--m_loggingsUnderWay == 0)
            if (AutomationBus* bus = AutomationBus::existingInstance())
                bus->serveDeferred(&m_loggingsUnderWay);
    });
    // A level the configuration store did not take fails for the client that asked.
    const quint64 call = ++m_loggingCalls;
    m_loggingAsked = level;
    if (!s_settings.let(s_logging, level))
        return;
    // A newer level asked while this one was stored may have reached the store first: the last
    // level asked is stored again, until no call overtakes the write. The monitor gets that level.
    for (quint64 stored = call; stored != m_loggingCalls;) {
        stored = m_loggingCalls;
        if (!s_settings.set(s_logging, m_loggingAsked))
            return;
    }
    s_trap.run("Logging", [&] {
        if (const auto current = monitor())
            current->setLogging(m_loggingAsked);
    });
}

qint16 Stowlet::maxBackupConfigFiles()
{
    return s_settings.get(s_maxBackupConfigFiles);
}

void Stowlet::setMaxBackupConfigFiles(qint16 count)
{
    s_settings.let(s_maxBackupConfigFiles, count);
}

void Stowlet::setFreeze(bool value)
{
    m_freeze = value;
    m_freezeSetter.clear();
    AutomationBus* bus = AutomationBus::existingInstance();
    if (!value || !bus || bus->callerName().isEmpty())
        return;
    // A client that leaves the bus (or crashes) without clearing Freeze must not stop filing for good.
    m_freezeSetter = bus->callerName();
    QObject::connect(bus, &AutomationBus::clientGone, this, &Stowlet::onClientGone, Qt::UniqueConnection);
    bus->watchClient(m_freezeSetter);
}

void Stowlet::onClientGone(const QString& client)
{
    if (m_freeze && client == m_freezeSetter) {
        m_freeze = false;
        m_freezeSetter.clear();
    }
}

// ---- State machine ----

osStates Stowlet::state() const
{
    return m_stateMachine->state();
}

QVariant Stowlet::Begin()
{
    changeFromClient([&] { s_trap.run("Begin", [&] { changeState([&] { m_stateMachine->begin(); }); }); });
    return {};
}

void Stowlet::Shutdown()
{
    changeFromClient([&] {
        s_trap.run("Shutdown", [&] {
            // A question waiting for its answer is moot: the run it belongs to ends.
            withdrawPendingEvents();
            stopClientRun();
            stateTable(osEvents::osExternalShutdownRequested);
        });
    });
}

bool Stowlet::configured()
{
    return s_trap.value("Configured", false, [&] { return m_stateMachine->configuredFlag(); });
}

void Stowlet::setConfigured(bool value)
{
    s_trap.run("Configured", [&] {
        if (!value) {
            // The history goes: a question of a run on it is moot, and the run ends.
            withdrawPendingEvents();
            stopClientRun();
        }
        stateTable(value ? osEvents::osConfigSet : osEvents::osClearConfig);
    });
}

void Stowlet::letConfigured(bool value)
{
    changeFromClient([&] { setConfigured(value); });
}

bool Stowlet::run()
{
    return s_trap.value("Run", false, [&] { return m_stateMachine->runFlag(); });
}

void Stowlet::setRun(bool value)
{
    // A Run asked in this process while another change is carried out (a run stopping the engine
    // from inside an event) is carried out by the change under way after its own.
    m_runAsked = value;
    if (m_stateChanges == 0)
        changeState([] {});
}

void Stowlet::letRun(bool value)
{
    changeFromClient([&] { setRun(value); });
}

bool Stowlet::servedToClient()
{
    const AutomationBus* bus = AutomationBus::existingInstance();
    return bus && !bus->callerName().isEmpty();
}

void Stowlet::changeFromClient(const std::function<void()>& change)
{
    // Deferred behind the change under way, and behind those deferred before it: each is carried
    // out in the order the calls came, once the one before it is done.
    if (servedToClient()) {
        AutomationBus& bus = AutomationBus::instance();
        if (m_stateChanges > 0 || (!bus.isServedAgain() && bus.hasDeferred(this)))
            throw CallDeferred(this);
    }
    change();
}

void Stowlet::changeState(const std::function<void()>& change)
{
    // Events raised to clients may end their hold on the root: keep it until every change is done.
    const auto keepAlive = shared_from_this();
    ++m_stateChanges;
    const auto done = qScopeGuard([this] {
        if (--m_stateChanges > 0)
            return;
        // The clients' changes that came meanwhile follow, in the order they came, inside whatever
        // wait is open further out (a question put to a person does not hold them).
        if (AutomationBus* bus = AutomationBus::existingInstance())
            bus->serveDeferred(this);
    });
    change();
    if (m_stateChanges > 1)
        return;
    while (const std::optional<bool> next = std::exchange(m_runAsked, std::nullopt))
        applyRun(*next);
}

void Stowlet::applyRun(bool value)
{
    s_trap.run("Run", [&] {
        if (value) {
            stateTable(osEvents::osRun);
        } else {
            withdrawPendingEvents(); // a question waiting for its answer is moot
            stopClientRun();
            const auto current = monitor();
            stateTable(current && current->processing() ? osEvents::osCancelRequested : osEvents::osStop);
        }
    });
}

void Stowlet::stopClientRun()
{
    // A tick's run is stopped by the state machine (the monitor processes then). A run a client
    // asked for (File Now, Purge Now, an import) is no tick: the stop ends it too, at its next
    // step, so that it asks and deletes nothing more once the stop is told.
    const auto current = monitor();
    if (current && !current->processing() && RunGuard::inProgress())
        current->Abort();
}

void Stowlet::stateTable(osEvents event)
{
    changeState([&] { m_stateMachine->apply(event); });
}

void Stowlet::raiseRun(bool value)
{
    QVariantList args { value };
    raise(QStringLiteral("Run"), args);
}

void Stowlet::raiseConfigured(bool value)
{
    QVariantList args { value };
    raise(QStringLiteral("Configured"), args);
}

void Stowlet::raiseActivity(const QString& event)
{
    QVariantList args { event };
    raise(QStringLiteral("Activity"), args);
}

// ---- File timer ----

const QTimer& Stowlet::fileTimer() const
{
    return m_fileTimer->timer();
}

void Stowlet::tick()
{
    m_fileTimer->tick();
}

bool Stowlet::tickUnderWay() const
{
    return m_fileTimer->inTick();
}

void Stowlet::onMonitorStatus(osStatusEvents event)
{
    s_trap.run("mobjMonitor_Status", [&] {
        switch (event) {
        case osStatusEvents::osActivityStarted:
            stateTable(osEvents::osActivity);
            raiseActivity(QStringLiteral("Start"));
            break;
        case osStatusEvents::osActivityComplete:
            raiseActivity(QStringLiteral("Complete"));
            stateTable(osEvents::osComplete);
            break;
        case osStatusEvents::osAbortConfirmed:
            raiseActivity(QStringLiteral("Stop"));
            stateTable(osEvents::osCancelConfirmed);
            break;
        case osStatusEvents::osShutdownNow:
            stateTable(osEvents::osShutdownConfirmed);
            break;
        case osStatusEvents::osAbortRequested:
            // The tick ends at the next step once a cancel or shutdown was asked for; a question
            // still waiting for its answer is moot and counts as unanswered.
            m_fileTimer->abortRequested();
            withdrawPendingEvents();
            break;
        default:
            break;
        }
    });
}

osPollEvents Stowlet::determineTimerEvent() const
{
    osPollEvents event = osPollEvents::slTimerOutlookNotRunning;
    if (outlookRunning()) {
        event = osPollEvents::slTimerOutlookRunFocusLost;
        if (outlookFocus())
            event = osPollEvents::slTimerOutlookRunInFocus;
    }
    return event;
}

bool Stowlet::BackupTasks()
{
    KillPoint::reach("Stowlet.BackupTasks");
    RootBackupHost host(*this);
    return EngineBackupTasks(host).backupTasks();
}

qint32 Stowlet::QueryBackupPossible()
{
    RootBackupHost host(*this);
    return EngineBackupTasks(host).queryBackupPossible();
}

} // namespace qv
