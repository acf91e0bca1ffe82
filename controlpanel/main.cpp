// QVStowletControl: the tray control panel. It starts the configuration store and the error log
// through D-Bus activation when they are not running, and ends when its main window unloads.
#include "controlpanel/ControlStartup.h"
#include "controlpanel/shell/PopupWindow.h"
#include "platform/desktop/DesktopDisplay.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Without a display there is no panel to show: said, and ended with a failure.
    if (QString why; !qv::DesktopDisplay::canOpen(&why)) {
        std::fprintf(stderr, "Stowlet Control cannot start: %s. It runs on the desktop's display.\n", qPrintable(why));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVStowletControl"));
    // The panel lives in the notification area: closing its windows does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    qv::ControlStartup startup;
    if (!startup.main())
        return startup.anotherPanelRuns() && !startup.anotherPanelSilent() ? 0 : 1;
    QObject::connect(startup.mainWindow(), &qv::PopupWindow::unloaded, &app, &QApplication::quit, Qt::QueuedConnection);
    const int status = app.exec();
    // An engine that ended and could not be had again ends the panel with a failure.
    return startup.mainWindow()->engineLost().isEmpty() ? status : 1;
}
