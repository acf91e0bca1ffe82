// The error log server: started by the bus when a client first creates ErrorConnector or LogEntry,
// ended when no client holds any of its objects.
#include "errorlog/ErrorLogClasses.h"
#include "errorlog/ErrorLogDiagnostics.h"
#include "platform/automation/AutomationServer.h"
#include "platform/desktop/ServerDisplay.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // A QApplication, since the server shows a message box when its log file cannot be written.
    qv::ServerDisplay::fallBackToOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVErrorLog"));
    QApplication::setQuitOnLastWindowClosed(false);

    qv::AutomationServer server(QStringLiteral("QVErrorLog"));
    qv::ErrorLogClasses::registerClasses(server);
    QString reason;
    if (!server.start(&reason)) {
        qCCritical(lcErrorLog).noquote() << "QVErrorLog cannot take its bus name:" << reason;
        return 1;
    }
    return app.exec();
}
