#include "engine/core/Stowlet.h"

#include "platform/outlook/Application.h"
#include "platform/automation/AutomationError.h"
#include "interfaces/ConfigClient.h"
#include "engine/core/BackupTaskHost.h"
#include "engine/core/EngineAgent.h"
#include "engine/core/EngineBackupTasks.h"
#include "engine/core/EngineCoreLog.h"
#include "engine/core/EngineHistory.h"
#include "engine/core/EngineTrap.h"
#include "engine/core/EngineVariant.h"
#include "engine/core/Monitor.h"
#include "platform/outlook/NameSpace.h"
#include "engine/core/StowletServer.h"
#include "platform/runtime/VariantConversion.h"

#include <QDir>
#include <limits>

namespace qv {

namespace {

// What the backup tasks read of the root: its history's backup path, its backup count, whether
// it is processing, and the process-wide monitor's counters.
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
            throw AutomationError(AutomationError::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        return history->backupPath();
    }

    qint16 maxBackupConfigFiles() override { return m_root.maxBackupConfigFiles(); }
    bool isProcessing() override { return m_root.state() == osStates::osProcessing; }

    void progressCounterIncrement(const QString& counterName) override
    {
        const auto monitor = m_root.monitor();
        if (!monitor)
            throw AutomationError(AutomationError::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        monitor->ProgressCounterIncrement(counterName);
    }

private:
    Stowlet& m_root;
};

} // namespace

namespace {

    const QString s_module = QStringLiteral("Stowlet");

    void logMessage(const QString& routine, const QString& message)
    {
        ErrorLogClient::log(Stowlet::component, s_module, routine, message);
    }

    void logFailure(const QString& routine, const std::exception& failure)
    {
        ErrorLogClient::logFailure(Stowlet::component, s_module, routine, failure);
    }

    AutomationError objectNotSet()
    {
        return AutomationError(
            AutomationError::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    }

    QString stateName(osStates state)
    {
        switch (state) {
        case osStates::osUnInitialized:
            return QStringLiteral("Uninitialized");
        case osStates::osUnloaded:
            return QStringLiteral("Unloaded");
        case osStates::osWasRunning:
            return QStringLiteral("WasRunning");
        case osStates::osUnConfigured:
            return QStringLiteral("UnConfigured");
        case osStates::osStopped:
            return QStringLiteral("Stopped");
        case osStates::osRunning:
            return QStringLiteral("Running");
        case osStates::osProcessing:
            return QStringLiteral("Processing");
        }
        return {};
    }

    // The trace names only events 0 to 8.
    QString eventName(osEvents event)
    {
        switch (event) {
        case osEvents::osRun:
            return QStringLiteral("Run");
        case osEvents::osStop:
            return QStringLiteral("Stop");
        case osEvents::osExternalShutdownRequested:
            return QStringLiteral("ExternalShutdownRequested");
        case osEvents::osShutdownConfirmed:
            return QStringLiteral("ShutdownConfirmed");
        case osEvents::osClearConfig:
            return QStringLiteral("ClearConfig");
        case osEvents::osConfigSet:
            return QStringLiteral("ConfigSet");
        case osEvents::osActivity:
            return QStringLiteral("Activity");
        case osEvents::osComplete:
            return QStringLiteral("Complete");
        case osEvents::osLoad:
            return QStringLiteral("Load");
        default:
            return {};
        }
    }

    QString key(const QString& name)
    {
        return Stowlet::configSection + QLatin1Char('.') + name;
    }

} // namespace

Stowlet::Stowlet()
{
    m_registration.emplace(QStringLiteral("Stowlet"), component);
    ErrorLogClient::noteStart(component);
    m_monitor = StowletServer::ensureMonitor();
    m_monitorConnection = EventConnection(m_monitor->handle(), [this](const QString& event, QVariantList& args) {
        if (event == QLatin1String("Status") && !args.isEmpty())
            onMonitorStatus(osStatusEvents(args.at(0).toInt()));
    });
    m_fileTimer = new QTimer(this);
    m_fileTimer->setInterval(defaultTimerInterval);
    connect(m_fileTimer, &QTimer::timeout, this, [this] { tick(); });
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

ConfigEntryRef Stowlet::configRoot() const
{
    const ConfigEntryRef root = ConfigClient::root();
    if (root.isNull())
        throw objectNotSet();
    return root;
}

ConfigEntryRef Stowlet::settingEntry(
    const QString& name, const QString& contentType, const QVariant& defaultValue) const
{
    const ConfigEntryRef entry = configRoot().Entry(key(name), true, contentType, defaultValue);
    if (!entry)
        throw objectNotSet();
    return entry;
}

std::shared_ptr<Monitor> Stowlet::monitor() const
{
    if (auto current = StowletServer::monitor())
        return current;
    return m_monitor;
}

// ---- Outlook session ----

std::shared_ptr<outlook::Application> Stowlet::outlook()
{
    EngineTrap::run(s_module, "Outlook", [&] {
        if (!m_outlook)
            m_outlook = outlook::Application::create();
    });
    return m_outlook;
}

std::shared_ptr<outlook::NameSpace> Stowlet::nameSpace()
{
    EngineTrap::run(s_module, "NameSpace", [&] {
        if (!m_nameSpace) {
            const auto application = outlook();
            if (!application)
                throw objectNotSet();
            m_nameSpace = application->getNamespace(QStringLiteral("MAPI"));
        }
    });
    return m_nameSpace;
}

bool Stowlet::ReleaseOutlook()
{
    m_outlook.reset();
    m_nameSpace.reset();
    return false;
}

// ---- Notify, counts, recovery, history ----

qint16 Stowlet::Notify(QVariant& penmNotifyType, QVariant& pvarDetails)
{
    // The answer starts Empty: a question that nobody answers is no consent.
    qint16 answer = qint16(slPurgeNotifyResult::PRDontContinue);
    try {
        QVariantList args { penmNotifyType, pvarDetails, QVariant() };
        raise(QStringLiteral("Notify"), args);
        const QVariant& given = args.at(2);
        const VariantKind kind = VariantConversion::kindOf(given);
        if (kind != VariantKind::Empty && kind != VariantKind::Null)
            answer = EngineVariant::toInteger(given);
    } catch (const std::exception& failure) {
        logFailure(QStringLiteral("Notify"), failure);
        answer = qint16(slPurgeNotifyResult::PRDontContinue);
    }
    return answer;
}

qint32 Stowlet::CountActiveManagedItems()
{
    return EngineTrap::value(s_module, "CountActiveManagedItems", qint32(0), [&] {
        if (!m_history)
            throw objectNotSet();
        qint64 sum = 0;
        for (const auto& agent : m_history->agents()) {
            sum += agent->countActiveManagedItems();
            if (sum > std::numeric_limits<qint32>::max() || sum < std::numeric_limits<qint32>::min())
                throw AutomationError(AutomationError::Overflow, QStringLiteral("Overflow"));
        }
        return qint32(sum);
    });
}

bool Stowlet::Recover(const QString& pstrSourcePath, const QString& pstrDestinationPath, const QString& pstrConfigFile)
{
    return EngineTrap::value(s_module, "Recover", false, [&] {
        const ConfigEntryRef cfg = configRoot();
        // A backup that does not load leaves the configuration, the paths and the history alone.
        if (!cfg.LoadFromFile(QDir(pstrSourcePath).filePath(pstrConfigFile)))
            return false;
        FreeHistory();
        if (!cfg.Entry(key(QStringLiteral("History.BackupPath")), true))
            throw objectNotSet();
        cfg.SetContent(pstrSourcePath, key(QStringLiteral("History.BackupPath")));
        if (!cfg.Entry(key(QStringLiteral("History.StorePath")), true))
            throw objectNotSet();
        cfg.SetContent(pstrDestinationPath, key(QStringLiteral("History.StorePath")));
        if (!history())
            return false;
        return true;
    });
}

std::shared_ptr<EngineHistory> Stowlet::history()
{
    EngineTrap::run(s_module, "History", [&] {
        if (!m_history) {
            auto loaded = EngineHistory::make();
            loaded->setParent(std::static_pointer_cast<Stowlet>(shared_from_this()));
            // A history whose loading fails stays the loaded one.
            m_history = loaded;
            loaded->setMyRoot(key(QStringLiteral("History")));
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
    EngineTrap::run(s_module, "FreeHistory", [&] {
        if (auto loaded = std::exchange(m_history, nullptr))
            loaded->deleteHistory();
    });
}

void Stowlet::Delete()
{
    EngineTrap::run(s_module, "Delete", [&] {
        timerOff();
        m_deleted = true;
        m_fileTimer->disconnect(this);
        m_monitorConnection.disconnect();
        m_monitor.reset();
        if (m_history)
            m_history->deleteHistory();
    });
}

// ---- Settings ----

QString Stowlet::logging()
{
    return EngineTrap::value(s_module, "Logging", QString(), [&] {
        return EngineVariant::toText(
            settingEntry(QStringLiteral("Logging"), QStringLiteral("String"), QStringLiteral("Off")).GetContent());
    });
}

void Stowlet::setLogging(const QString& level)
{
    EngineTrap::run(s_module, "Logging", [&] {
        settingEntry(QStringLiteral("Logging")).SetContent(level);
        if (const auto current = monitor())
            current->setLogging(level);
    });
}

qint16 Stowlet::maxBackupConfigFiles()
{
    return EngineTrap::value(s_module, "MaxBackupConfigFiles", qint16(0), [&] {
        return EngineVariant::toInteger(settingEntry(
            QStringLiteral("MaxBackupConfigFiles"), QStringLiteral("Integer"), QVariant::fromValue(qint16(5)))
                                            .GetContent());
    });
}

void Stowlet::setMaxBackupConfigFiles(qint16 count)
{
    EngineTrap::run(s_module, "MaxBackupConfigFiles",
        [&] { settingEntry(QStringLiteral("MaxBackupConfigFiles")).SetContent(QVariant::fromValue(count)); });
}

ObjectHandle Stowlet::monitorHandle() const
{
    const auto current = monitor();
    return current ? current->handle() : ObjectHandle();
}

// ---- State machine ----

QVariant Stowlet::Begin()
{
    EngineTrap::run(s_module, "Begin", [&] {
        if (readFlag(QStringLiteral("Configured")))
            m_state = readFlag(QStringLiteral("Run")) ? osStates::osWasRunning : osStates::osUnloaded;
        else
            m_state = osStates::osUnInitialized;
        stateTable(osEvents::osLoad);
    });
    return {};
}

void Stowlet::Shutdown()
{
    EngineTrap::run(s_module, "Shutdown", [&] { stateTable(osEvents::osExternalShutdownRequested); });
}

bool Stowlet::configured()
{
    return EngineTrap::value(s_module, "Configured", false, [&] { return readFlag(QStringLiteral("Configured")); });
}

void Stowlet::setConfigured(bool value)
{
    EngineTrap::run(
        s_module, "Configured", [&] { stateTable(value ? osEvents::osConfigSet : osEvents::osClearConfig); });
}

bool Stowlet::run()
{
    return EngineTrap::value(s_module, "Run", false, [&] { return readFlag(QStringLiteral("Run")); });
}

void Stowlet::setRun(bool value)
{
    EngineTrap::run(s_module, "Run", [&] {
        if (value) {
            stateTable(osEvents::osRun);
        } else {
            const auto current = monitor();
            stateTable(current && current->processing() ? osEvents::osCancelRequested : osEvents::osStop);
        }
    });
}

void Stowlet::stateMonitor(osStates state, osEvents event)
{
    ErrorLogClient::log(component, s_module, QStringLiteral("StateMonitor"),
        QStringLiteral("Current State: ") + stateName(state) + QStringLiteral(" Event: ") + eventName(event));
}

void Stowlet::stateTable(osEvents event)
{
    // Events raised to clients may end their hold on the root: keep it until the pair is done.
    const auto keepAlive = shared_from_this();
    stateMonitor(m_state, event);
    QString message;
    EngineTrap::run(s_module, "StateTable", [&] { applyPair(event, message); });
    if (!message.isEmpty())
        logMessage(QStringLiteral("StateTable"), message);
}

void Stowlet::applyPair(osEvents event, QString& message)
{
    using S = osStates;
    using E = osEvents;
    const S state = m_state;
    if (state == S::osUnInitialized && event == E::osLoad) {
        timerOff();
        m_state = S::osUnConfigured;
    } else if (state == S::osUnloaded && event == E::osLoad) {
        timerOff();
        raiseConfigured(true);
        m_state = S::osStopped;
    } else if (state == S::osWasRunning && event == E::osLoad) {
        raiseConfigured(true);
        timerOn();
        m_state = S::osRunning;
        raiseRun(true);
    } else if (state == S::osUnConfigured && event == E::osExternalShutdownRequested) {
        FreeHistory();
        m_state = S::osUnConfigured;
        raiseActivity(QStringLiteral("Shutdown"));
    } else if (state == S::osUnConfigured && event == E::osClearConfig) {
        clearHistory();
        storeFlag(QStringLiteral("Configured"), false, QString());
        m_state = S::osUnConfigured;
    } else if (state == S::osUnConfigured && event == E::osConfigSet) {
        m_state = S::osStopped;
        storeFlag(QStringLiteral("Configured"), true, QString());
        raiseConfigured(true);
    } else if (state == S::osStopped && event == E::osRun) {
        m_fileTimer->setInterval(timerIntervalSetting());
        timerOn();
        m_state = S::osRunning;
        raiseRun(true);
        storeFlag(QStringLiteral("Run"), true, QStringLiteral("Boolean"));
        monitorRunning(true);
    } else if (state == S::osStopped && event == E::osStop) {
        storeFlag(QStringLiteral("Run"), false, QStringLiteral("Boolean"));
        monitorRunning(false);
    } else if (state == S::osStopped && event == E::osExternalShutdownRequested) {
        FreeHistory();
        m_state = S::osUnloaded;
        raiseActivity(QStringLiteral("Shutdown"));
    } else if (state == S::osStopped && event == E::osClearConfig) {
        clearHistory();
        FreeHistory();
        storeFlag(QStringLiteral("Configured"), false, QString());
        raiseConfigured(false);
        m_state = S::osUnConfigured;
    } else if (state == S::osRunning && event == E::osRun) {
        storeFlag(QStringLiteral("Run"), true, QStringLiteral("Boolean"));
        monitorRunning(true);
    } else if (state == S::osRunning && event == E::osStop) {
        timerOff();
        m_state = S::osStopped;
        raiseRun(false);
        storeFlag(QStringLiteral("Run"), false, QStringLiteral("Boolean"));
        monitorRunning(false);
    } else if (state == S::osRunning && event == E::osExternalShutdownRequested) {
        FreeHistory();
        timerOff();
        m_state = S::osWasRunning;
        raiseActivity(QStringLiteral("Shutdown"));
    } else if ((state == S::osRunning || state == S::osProcessing) && event == E::osClearConfig) {
        setRun(false);
        // While processing, Run false only asks for an abort: the flag is stored here, so that
        // a cleared configuration never resumes running.
        if (state == S::osProcessing)
            storeFlag(QStringLiteral("Run"), false, QStringLiteral("Boolean"));
        timerOff();
        m_state = S::osStopped;
        raiseRun(false);
        stateTable(E::osClearConfig);
    } else if (state == S::osRunning && event == E::osActivity) {
        m_state = S::osProcessing;
    } else if (state == S::osProcessing && event == E::osExternalShutdownRequested) {
        if (const auto current = monitor())
            current->Shutdown();
    } else if (state == S::osProcessing && event == E::osShutdownConfirmed) {
        timerOff();
        m_state = S::osWasRunning;
        raiseActivity(QStringLiteral("Shutdown"));
    } else if (state == S::osProcessing && event == E::osComplete) {
        m_state = S::osRunning;
        if (const auto loaded = history())
            loaded->resetWatermark();
    } else if (state == S::osProcessing && event == E::osCancelRequested) {
        if (const auto current = monitor())
            current->Abort();
    } else if (state == S::osProcessing && event == E::osCancelConfirmed) {
        m_state = S::osRunning;
        stateTable(E::osStop);
    } else {
        message = QStringLiteral("Unknown event %1 in State %2").arg(qint32(event)).arg(qint32(state));
    }
}

void Stowlet::timerOn()
{
    if (!m_deleted && !m_fileTimer->isActive())
        m_fileTimer->start();
}

void Stowlet::timerOff()
{
    m_fileTimer->stop();
}

bool Stowlet::readFlag(const QString& name)
{
    return EngineVariant::toBoolean(settingEntry(name, QStringLiteral("Boolean"), false).GetContent());
}

void Stowlet::storeFlag(const QString& name, bool value, const QString& contentType)
{
    settingEntry(name, contentType).SetContent(value);
}

qint32 Stowlet::timerIntervalSetting()
{
    const qint32 interval = EngineVariant::toLong(settingEntry(
        QStringLiteral("TimerInterval"), QStringLiteral("Integer"), QVariant::fromValue(qint16(defaultTimerInterval)))
                                                      .GetContent());
    // A timer cannot tick at 0 or fewer milliseconds: such a setting means the default.
    return interval < 1 ? defaultTimerInterval : interval;
}

void Stowlet::monitorRunning(bool value)
{
    if (const auto current = monitor())
        current->setRunning(value);
}

void Stowlet::clearHistory()
{
    const auto loaded = history();
    if (!loaded)
        throw objectNotSet();
    loaded->clearConfig();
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

void Stowlet::onMonitorStatus(osStatusEvents event)
{
    EngineTrap::run(s_module, "mobjMonitor_Status", [&] {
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
            // The tick ends at the next step once a cancel or shutdown was asked for.
            if (m_inTick)
                m_abortInTick = true;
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

void Stowlet::tick()
{
    // A shutdown confirmed during the tick may take the root apart: the tick keeps the root, the
    // history, its agents and the monitor it uses alive until it returns.
    const auto keepAlive = shared_from_this();
    std::optional<AutomationError> failure;
    try {
        if (m_freeze) {
            ReleaseOutlook();
        } else {
            timerOff();
            m_inTick = true;
            m_abortInTick = false;
            const osPollEvents poll = determineTimerEvent();
            const std::shared_ptr<EngineHistory> tickHistory = history();
            if (!tickHistory)
                throw objectNotSet();
            const QList<std::shared_ptr<EngineAgent>> agents = tickHistory->agents();
            if (!agents.isEmpty()) {
                const std::shared_ptr<Monitor> tickMonitor = monitor();
                if (!tickMonitor)
                    throw objectNotSet();
                for (const auto& agent : agents) {
                    if (m_abortInTick)
                        break;
                    const qint32 tasks = agent->pollTasks(poll);
                    if (tasks > 0) {
                        tickMonitor->setLogging(logging());
                        tickMonitor->setProcessing(true);
                        tickMonitor->setCurrentAgent(agent->automationHandle());
                    }
                    // File, then purge, then import; a run that fails or an abort ends the tick.
                    if ((tasks & osAgentTasks::osRunFile) && (m_abortInTick || !agent->runFile()))
                        break;
                    if ((tasks & osAgentTasks::osRunPurge) && (m_abortInTick || !agent->runPurge()))
                        break;
                    if ((tasks & osAgentTasks::osRunImport) && (m_abortInTick || !agent->runImport()))
                        break;
                    tickMonitor->setCurrentAgent(ObjectHandle());
                }
                tickHistory->resetSearchItems();
                // An abort that no walk confirmed (it came between runs) is confirmed here, so
                // that the state machine stops or shuts down as it was asked.
                if (m_abortInTick && tickMonitor->processing() && !tickMonitor->aborted())
                    tickMonitor->ConfirmAbort();
                tickMonitor->setProcessing(false);
            }
            ReleaseOutlook();
        }
    } catch (const AutomationError& error) {
        failure = error;
    } catch (const std::exception& error) {
        failure = AutomationError(AutomationError::AutomationFailure, QString::fromLocal8Bit(error.what()));
    }
    m_inTick = false;
    // The timer runs again only while the engine still runs: a stop, clear or shutdown applied
    // during the tick stays in force.
    if (m_state == osStates::osRunning || m_state == osStates::osProcessing)
        timerOn();
    if (failure)
        logFailure(QStringLiteral("tmrFile_Timer"), *failure);
}

bool Stowlet::BackupTasks()
{
    RootBackupHost host(*this);
    return EngineBackupTasks(host).backupTasks();
}

qint32 Stowlet::QueryBackupPossible()
{
    RootBackupHost host(*this);
    return EngineBackupTasks(host).queryBackupPossible();
}

} // namespace qv
