// A second client process for the cross-process tests.
//   hold:        takes the shared Item of QVTestServerA and holds it until killed; prints the
//                server's process id.
//   listen N:    listens to the shared Source and multiplies the event's by-reference value by N.
#include "platform/automation/AutomationObject.h"
#include "platform/automation/EventSink.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const qv::ObjectHandle connector = qv::ObjectHandle::create(QStringLiteral("QVTestServerA"), QStringLiteral("Connector"));
    qv::ObjectHandle shared;
    std::unique_ptr<qv::EventConnection> listening;
    qint64 serverPid = 0;
    if (mode == QLatin1String("hold")) {
        shared = qv::toHandle(connector.get(QStringLiteral("Shared")));
        shared.call(QStringLiteral("Add"), { 1 });
        serverPid = qv::ObjectHandle::create(QStringLiteral("QVTestServerA"), QStringLiteral("Probe"))
                        .get(QStringLiteral("ProcessId"))
                        .toLongLong();
    } else if (mode == QLatin1String("listen")) {
        const int factor = args.value(2).toInt();
        shared = qv::toHandle(connector.get(QStringLiteral("SharedSource")));
        listening = std::make_unique<qv::EventConnection>(shared, [factor](const QString& event, QVariantList& eventArgs) {
            if (event == QLatin1String("Changed"))
                eventArgs[0] = eventArgs[0].toInt() * factor;
        });
    } else {
        return 2;
    }
    std::printf("ready %lld\n", serverPid);
    std::fflush(stdout);
    return app.exec();
}
