// A second client process for the cross-process tests.
//   hold:        takes the shared Item of QVTestServerA and holds it until killed; prints the
//                server's process id.
//   listen N:    listens to the shared Source and multiplies each event's by-reference value by N.
//   churn N:     creates an Item, calls it and releases it N times as fast as it can, then prints
//                "failures" and the number of calls that failed, and ends.
#include "platform/automation/AutomationError.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/EventSink.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

int churn(int rounds)
{
    std::printf("ready 0\n");
    std::fflush(stdout);
    int failures = 0;
    for (int i = 0; i < rounds; ++i) {
        try {
            const qv::ObjectHandle item
                = qv::ObjectHandle::create(QStringLiteral("QVTestServerA"), QStringLiteral("Item"));
            item.call(QStringLiteral("Add"), { 1 });
        } catch (const qv::AutomationError& e) {
            std::fprintf(stderr, "round %d: %s\n", i, e.what());
            ++failures;
        }
        QCoreApplication::processEvents(); // sends the release
    }
    std::printf("failures %d\n", failures);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("churn"))
        return churn(args.value(2).toInt());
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
        listening = std::make_unique<qv::EventConnection>(shared,
            [factor](const QString&, QVariantList& eventArgs) { eventArgs[0] = eventArgs[0].toInt() * factor; });
    } else {
        return 2;
    }
    std::printf("ready %lld\n", serverPid);
    std::fflush(stdout);
    return app.exec();
}
