#include "engine/core/StowletServer.h"

#include "platform/desktop/AppFolders.h"
#include "platform/automation/AutomationError.h"
#include "interfaces/ConfigClient.h"
#include "engine/core/EngineCoreLog.h"
#include "engine/core/EngineProcessValues.h"
#include "engine/core/EngineVariant.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/desktop/MessageBox.h"
#include "engine/core/Monitor.h"
#include "engine/core/Stowlet.h"

#include <limits>

namespace qv {

namespace {

    struct State
    {
        std::shared_ptr<Monitor> monitor;
        std::shared_ptr<Stowlet> root;
        int connectors = 0;
        QString bootFolder;
        std::function<bool()> attacher;
    };

    State& state()
    {
        static State s_state;
        return s_state;
    }

    const QString s_noErrorLog = QStringLiteral("Unable to obtain reference to Error Log");

    bool attachErrorLog()
    {
        if (state().attacher)
            return state().attacher();
        QString reason;
        const bool attached = ErrorLogClient::attach(&reason);
        if (!attached)
            qCWarning(lcEngineCore) << "cannot attach to the error log:" << reason;
        return attached;
    }

    QString key(const QString& name)
    {
        return Stowlet::configSection + QLatin1Char('.') + name;
    }

    // Reads the values the engine takes once per process.
    void readProcessValues(const ConfigEntryRef& cfg)
    {
        EngineProcessValues::setIdentityPropertyName(
            EngineVariant::toText(cfg.GetContent(key(QStringLiteral("Strings.StowletID")))));
        EngineProcessValues::setModStampPropertyName(
            EngineVariant::toText(cfg.GetContent(key(QStringLiteral("Strings.StowletModStamp")))));
        EngineProcessValues::setModStampFormat(
            EngineVariant::toText(cfg.GetContent(key(QStringLiteral("Strings.ModStampFormat")))));
        const ConfigEntryRef worldEnds = cfg.Entry(key(QStringLiteral("WorldEnds")), true, QStringLiteral("Integer"),
            QVariant::fromValue(EngineProcessValues::defaultYearBound));
        if (!worldEnds)
            throw AutomationError(
                AutomationError::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        EngineProcessValues::setYearBound(EngineVariant::toInteger(worldEnds.GetContent()));
    }

} // namespace

void StowletServer::start()
{
    if (!ErrorLogClient::isAttached() && !attachErrorLog())
        MessageBox::show(s_noErrorLog, MessageBox::Buttons::Ok);
}

bool StowletServer::ensureErrorLog()
{
    if (ErrorLogClient::isAttached() || attachErrorLog())
        return true;
    MessageBox::show(s_noErrorLog, MessageBox::Buttons::Ok);
    return false;
}

bool StowletServer::connect()
{
    State& s = state();
    const QString routine = QStringLiteral("Class_Initialize");
    const QString module = QStringLiteral("StowletConnector");
    QString message;
    try {
        ensureMonitor();
        if (!s.root) {
            if (!ConfigClient::isAttached()) {
                QString reason;
                if (!ConfigClient::attachConfig(&reason))
                    throw AutomationError(AutomationError::CannotCreate, reason);
            }
            const ConfigEntryRef cfg = ConfigClient::root();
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
                readProcessValues(cfg);
                s.root = std::make_shared<Stowlet>();
            }
        }
        if (message.isEmpty()) {
            if (s.connectors >= std::numeric_limits<qint16>::max())
                throw AutomationError(AutomationError::Overflow, QStringLiteral("Overflow"));
            ++s.connectors;
            return true;
        }
    } catch (const std::exception& failure) {
        ErrorLogClient::logFailure(Stowlet::component, module, routine, failure);
        return false;
    }
    ErrorLogClient::log(Stowlet::component, module, routine, message);
    return false;
}

void StowletServer::disconnect()
{
    State& s = state();
    if (s.connectors <= 0)
        return;
    if (--s.connectors > 0)
        return;
    std::shared_ptr<Stowlet> root = std::exchange(s.root, nullptr);
    std::shared_ptr<Monitor> monitor = std::exchange(s.monitor, nullptr);
    if (root) {
        root->Delete();
        // Ends the root unless a client still holds it; its end notes "Stop" and lets go of the
        // error log.
        root.reset();
    }
    ConfigClient::detach();
    // The error log connector goes; the Error object stays with the root until its end.
    if (ErrorLogClient::isAttached())
        ErrorLogClient::attachTo(ErrorLogClient::errorObject());
    monitor.reset();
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

void StowletServer::setErrorLogAttacher(std::function<bool()> attacher)
{
    state().attacher = std::move(attacher);
}

void StowletServer::reset()
{
    State& s = state();
    s.root.reset();
    s.monitor.reset();
    s.connectors = 0;
    s.bootFolder.clear();
    s.attacher = nullptr;
    EngineProcessValues::reset();
}

} // namespace qv
