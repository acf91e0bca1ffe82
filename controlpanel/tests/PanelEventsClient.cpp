// A stand-in for the control panel as a listener of the engine: it attaches to the engine and
// advises the events the panel takes through the typed events (the root's Run, Configured,
// Activity and Notify, the monitor's ProcessingStatus and Status), answering a purge question with
// "continue". It prints "ready" and stays until it is killed.
#include "interfaces/EngineClient.h"
#include "interfaces/MonitorEvents.h"
#include "interfaces/StowletEvents.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (const qv::AttachResult result = qv::EngineClient::attach(); !result) {
        out << "no engine: " << result.reason() << "\n";
        return 2;
    }
    const qv::StowletRef engine = qv::EngineClient::stowlet();
    qv::StowletEvents rootEvents;
    rootEvents.onRun = [](bool) {};
    rootEvents.onConfigured = [](bool) {};
    rootEvents.onActivity = [](qv::EngineActivity) {};
    rootEvents.onNotify = [](qv::SLNotifyType, const QVariant&, qv::slPurgeNotifyResult& answer) {
        answer = qv::slPurgeNotifyResult::PRContinue;
    };
    rootEvents.connect(engine);
    qv::MonitorEvents monitorEvents;
    monitorEvents.onProcessingStatus = [](qv::osProcessingEvents) {};
    monitorEvents.onStatus = [](qv::osStatusEvents) {};
    monitorEvents.connect(engine.Monitor());
    out << "ready\n";
    out.flush();
    return app.exec();
}
