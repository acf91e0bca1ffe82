// QVConfig: the configuration store server. D-Bus activation starts it when a client creates one
// of its classes; it ends when no client holds any of its objects, when its bus goes, or on a
// termination signal (the end of the session), saving the tree in each case.
#include "config/ConfigClasses.h"
#include "config/ConfigMemory.h"
#include "config/ConfigSaver.h"
#include "config/ConfigStore.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationServer.h"
#include "platform/desktop/ServerDisplay.h"
#include "platform/desktop/ServerMessageBox.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The program run again to show one of its message boxes on the display.
    if (const std::optional<int> shown = qv::ServerMessageBox::showIfAsked(argc, argv))
        return *shown;
    // The tree's memory stays with the server from one tree to the next.
    qv::ConfigMemory::keepFreedMemory();
    // A widget application for its message boxes, kept off the display, which may end before it.
    qv::ServerDisplay display(argc, argv);
    QApplication app(display.argumentCount(), display.arguments());
    QApplication::setApplicationName(QStringLiteral("QVConfig"));
    QApplication::setQuitOnLastWindowClosed(false);
    qv::ServerMessageBox::setUnshownHandler([](const QString& text) {
        qv::ErrorLogClient::log(qv::ConfigStore::component, QStringLiteral("Startup"), QStringLiteral("Main"), text);
    });

    qv::AutomationServer server(QStringLiteral("QVConfig"));
    qv::ConfigClasses::registerClasses(server);
    // At a signal the name goes first, so that a client that comes meanwhile starts a new server,
    // which waits for the file (ConfigFileOwner) until this one has saved the tree, serving the
    // objects its clients hold while it saves.
    // A second signal ends it at once, a save that cannot land (a full disk) given up and logged.
    server.endOnTerminationSignals(
        [](std::function<void()> done) { qv::ConfigSaver::instance().saveThen(std::move(done)); },
        [] { qv::ConfigSaver::instance().giveUp(); });
    // Connections waiting for the configuration file (another server holds it) keep the server.
    server.setWorkUnderWay([] { return qv::ConfigStore::waitsForFile(); });
    qv::ConfigStore::setFileWaitEndedHandler([&server] { server.recheckIdle(); });

    // The name comes first: a client's request is answered whatever the start routine meets.
    if (const std::optional<int> status = server.startOrExitStatus())
        return *status;
    qv::ConfigStore::start();
    const int status = app.exec();
    qv::ConfigStore::end();
    return status;
}
