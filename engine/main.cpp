// QVStowlet: the archiving engine server. D-Bus activation starts it when a client creates one of
// its classes; it ends when no client holds any of its objects, once a tick under way has ended.
#include "engine/agents/AgentClasses.h"
#include "engine/core/EngineCoreClasses.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/StowletServer.h"
#include "engine/history/History.h"
#include "engine/history/HistoryClasses.h"
#include "engine/periods/PeriodClasses.h"
#include "engine/stores/StoreClasses.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationServer.h"
#include "platform/desktop/ServerDisplay.h"
#include "platform/desktop/ServerMessageBox.h"
#include "platform/outlook/StoreLockWait.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The program run again to show one of its message boxes on the display.
    if (const std::optional<int> shown = qv::ServerMessageBox::showIfAsked(argc, argv))
        return *shown;
    // A widget application for its message box, kept off the display, which may end before it.
    qv::ServerDisplay display(argc, argv);
    QApplication app(display.argumentCount(), display.arguments());
    QApplication::setApplicationName(QStringLiteral("QVStowlet"));
    QApplication::setQuitOnLastWindowClosed(false);

    qv::AutomationServer server(QStringLiteral("QVStowlet"));
    qv::EngineCoreClasses::registerClasses(server);
    qv::HistoryClasses::registerClasses(server);
    qv::PeriodClasses::registerClasses(server);
    qv::StoreClasses::registerClasses(server);
    qv::AgentClasses::registerClasses(server);
    server.setWorkUnderWay([] { return qv::StowletServer::windingDown(); });
    // While a store file is locked by another program, the engine answers calls (a run waits
    // longer, see RunBatch). A call that meets such a lock itself waits for it briefly, then fails
    // as busy: its caller is answered within a second, truly or with the failure.
    const qv::outlook::StoreLockWait::Owner lockWaits({ [](qint64) { qv::AutomationBus::serveWhileWaiting(); }, 1,
        []() -> std::optional<int> {
            const qv::AutomationBus* bus = qv::AutomationBus::existingInstance();
            if (bus && !bus->callerName().isEmpty())
                return qv::outlook::StoreLockWait::callWaitMs;
            return std::nullopt;
        } });
    qv::AutomationBus::instance().setMemberScope(&qv::EngineUtils::serveMember);
    qv::StowletServer::setWoundDownHandler([&server] { server.recheckIdle(); });

    // The start routine keeps how the root is made before any call can come in; what may wait or
    // show a message (attaching to the error log) it does from the event loop, under the name.
    qv::StowletServer::start([] { return std::make_shared<qv::History>(); });
    if (const std::optional<int> status = server.startOrExitStatus())
        return *status;
    const int status = app.exec();
    // The engine's objects end while the application runs: they still log their end and let go
    // of the other servers, which fails quietly when the bus has gone.
    qv::StowletServer::end();
    return status;
}
