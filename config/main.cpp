// QVConfig: the configuration store server. D-Bus activation starts it when a client creates one
// of its classes; it ends when no client holds any of its objects.
#include "platform/automation/AutomationServer.h"
#include "config/ConfigConnector.h"
#include "config/ConfigConversion.h"
#include "config/ConfigEntry.h"
#include "config/ConfigLog.h"
#include "config/ConfigMirrorFeed.h"
#include "config/ConfigStore.h"
#include "config/ConvertStep.h"
#include "config/Dummy.h"
#include "platform/desktop/ServerDisplay.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // A widget application: the start-up may have to show a message box.
    qv::ServerDisplay::fallBackToOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVConfig"));
    QApplication::setQuitOnLastWindowClosed(false);

    qv::AutomationServer server(QStringLiteral("QVConfig"));
    server.registerClass<qv::ConfigConnector>(QStringLiteral("ConfigConnector"));
    server.registerClass<qv::Dummy>(QStringLiteral("Dummy"));
    server.registerClass<qv::ConfigEntry>(QStringLiteral("ConfigEntry"));
    server.registerClass<qv::ConfigConversion>(QStringLiteral("Convert"));
    server.registerClass<qv::ConvertStep>(QStringLiteral("ConvertStep"));
    server.registerClass<qv::ConfigMirrorFeed>(QStringLiteral("ConfigMirrorFeed"));

    // The start routine runs before the bus name is taken, so no client call can come in first.
    qv::ConfigStore::start();
    QString error;
    if (!server.start(&error)) {
        qCCritical(lcConfig) << "QVConfig cannot take its bus name:" << error;
        return 1;
    }
    return app.exec();
}
