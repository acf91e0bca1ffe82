// A stand-in for the control panel as a listener of the engine: it attaches to the engine and
// advises the events the panel takes through the typed events (the root's Run, Configured,
// Activity and Notify, the monitor's ProcessingStatus and Status), answering a purge question with
// "continue". It prints "ready" and stays until it is killed.
//
// With --advise-when-asked it advises the root's events only once a line "advise" comes on its
// input, then prints "advised", and "ended" each time the engine's run ends (Activity "Complete"
// or "Stop"): a listener advised after the others, which hears of the end once the engine has
// done with them.
#include "interfaces/EngineClient.h"
#include "interfaces/MonitorEvents.h"
#include "interfaces/StowletEvents.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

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
    qv::MonitorEvents monitorEvents;
    QSocketNotifier asked(STDIN_FILENO, QSocketNotifier::Read);
    if (app.arguments().contains(QStringLiteral("--advise-when-asked"))) {
        rootEvents.onActivity = [&out](qv::EngineActivity activity) {
            if (activity == qv::EngineActivity::Complete || activity == qv::EngineActivity::Stop) {
                out << "ended\n";
                out.flush();
            }
        };
        QObject::connect(&asked, &QSocketNotifier::activated, &app, [&] {
            char line[64] = {};
            if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0) {
                asked.setEnabled(false);
                return;
            }
            if (qstrncmp(line, "advise", 6) == 0) {
                rootEvents.connect(engine);
                out << "advised\n";
                out.flush();
            }
        });
    } else {
        asked.setEnabled(false);
        rootEvents.connect(engine);
        monitorEvents.onProcessingStatus = [](qv::osProcessingEvents) {};
        monitorEvents.onStatus = [](qv::osStatusEvents) {};
        monitorEvents.connect(engine.Monitor());
    }
    out << "ready\n";
    out.flush();
    return app.exec();
}
