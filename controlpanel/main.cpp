// QVStowletControl: the tray control panel. It starts the configuration store and the error log
// through D-Bus activation when they are not running, and ends when its main window unloads.
#include "controlpanel/ControlStartup.h"
#include "controlpanel/shell/PopupWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVStowletControl"));
    // The panel lives in the notification area: closing its windows does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    qv::ControlStartup startup;
    if (!startup.main())
        return startup.anotherPanelRuns() ? 0 : 1;
    QObject::connect(startup.mainWindow(), &qv::PopupWindow::unloaded, &app, &QApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
