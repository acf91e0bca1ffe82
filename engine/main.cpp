// QVStowlet: the archiving engine server. D-Bus activation starts it when a client creates one of
// its classes; it ends when no client holds any of its objects.
#include "platform/automation/AutomationServer.h"
#include "engine/core/BackupConfigFile.h"
#include "engine/core/BackupServer.h"
#include "engine/core/EngineCoreLog.h"
#include "engine/core/EngineHistory.h"
#include "engine/core/FileDate.h"
#include "engine/core/Lib.h"
#include "engine/core/Monitor.h"
#include "platform/desktop/ServerDisplay.h"
#include "engine/core/Stowlet.h"
#include "engine/core/StowletConnector.h"
#include "engine/core/StowletServer.h"
#include "engine/history/History.h"
#include "engine/history/HistoryPeriod.h"
#include "engine/periods/Period.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // A widget application: the start-up may have to show a message box.
    qv::ServerDisplay::fallBackToOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVStowlet"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The archive model the root loads its history from.
    qv::EngineHistory::setFactory([] { return std::make_shared<qv::History>(); });
    qv::HistoryPeriod::setFactory([] { return std::make_shared<qv::Period>(); });

    qv::AutomationServer server(QStringLiteral("QVStowlet"));
    server.registerClass<qv::StowletConnector>(QStringLiteral("StowletConnector"));
    server.registerClass<qv::Stowlet>(QStringLiteral("Stowlet"));
    server.registerClass<qv::Monitor>(QStringLiteral("Monitor"));
    server.registerClass<qv::FileDate>(QStringLiteral("FileDate"));
    server.registerClass<qv::Lib>(QStringLiteral("Lib"));
    server.registerClass<qv::BackupServer>(QStringLiteral("BackupServer"));
    server.registerClass<qv::BackupConfigFile>(QStringLiteral("BackupConfigFile"));
    server.registerClass<qv::History>(QStringLiteral("History"));
    server.registerClass<qv::Period>(QStringLiteral("Period"));

    // The start routine runs before the bus name is taken, so no client call can come in first.
    qv::StowletServer::start();
    QString error;
    if (!server.start(&error)) {
        qCCritical(lcEngineCore) << "QVStowlet cannot take its bus name:" << error;
        return 1;
    }
    return app.exec();
}
