// QVConfig: the configuration store server. D-Bus activation starts it when a client creates one
// of its classes; it ends when no client holds any of its objects.
#include "config/ConfigClasses.h"
#include "config/ConfigLog.h"
#include "config/ConfigMemory.h"
#include "config/ConfigStore.h"
#include "platform/automation/AutomationServer.h"
#include "platform/desktop/ServerDisplay.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The tree's memory stays with the server from one tree to the next.
    qv::ConfigMemory::keepFreedMemory();
    // A widget application: the start-up may have to show a message box.
    qv::ServerDisplay::fallBackToOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVConfig"));
    QApplication::setQuitOnLastWindowClosed(false);

    qv::AutomationServer server(QStringLiteral("QVConfig"));
    qv::ConfigClasses::registerClasses(server);

    // The start routine runs before the bus name is taken, so no client call can come in first.
    qv::ConfigStore::start();
    QString error;
    if (!server.start(&error)) {
        qCCritical(lcConfig) << "QVConfig cannot take its bus name:" << error;
        return 1;
    }
    return app.exec();
}
