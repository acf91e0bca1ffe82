// The error log server: started by the bus when a client first creates ErrorConnector or LogEntry,
// ended when no client holds any of its objects.
#include "errorlog/ErrorLogClasses.h"
#include "platform/automation/AutomationServer.h"
#include "platform/desktop/ServerDisplay.h"
#include "platform/desktop/ServerMessageBox.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The program run again to show one of its message boxes on the display.
    if (const std::optional<int> shown = qv::ServerMessageBox::showIfAsked(argc, argv))
        return *shown;
    // A QApplication, since the server shows a message box when its log file cannot be written;
    // kept off the display, which may end before it. A box it cannot show goes to its standard error.
    qv::ServerDisplay display(argc, argv);
    QApplication app(display.argumentCount(), display.arguments());
    QApplication::setApplicationName(QStringLiteral("QVErrorLog"));
    QApplication::setQuitOnLastWindowClosed(false);

    qv::AutomationServer server(QStringLiteral("QVErrorLog"));
    qv::ErrorLogClasses::registerClasses(server);
    if (const std::optional<int> status = server.startOrExitStatus())
        return *status;
    return app.exec();
}
