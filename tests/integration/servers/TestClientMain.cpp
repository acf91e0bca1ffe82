// A second client process for the cross-process tests.
//   hold:        takes the shared Item of QVTestServerA and holds it until killed; prints the
//                server's process id.
//   listen N:    listens to the shared Source and multiplies each event's by-reference value by N.
//   record [MS]: listens to the shared Source with two sinks, "a" multiplying each event's value by
//                10 and "b" adding 1; each prints a line "<sink> <event> <value as received>", taking
//                MS milliseconds over each event when given. A sink that its source dropped and that
//                advised again prints "<sink> readvised".
//   retry:       stops QVTestServerA and advises its shared Source, which runs out the bound;
//                resumes it and, once it answers, advises again with a new sink, as a caller
//                retrying after the failure does. Prints "advise failed" and the error's number,
//                then each event's value as "heard <value>".
//   inform V:    raises Inform with V on the shared Source, prints "informed" and its result, or
//                "failed" and the error's number, and ends.
//   churn N:     creates an Item, calls it and releases it N times as fast as it can, then prints
//                "failures" and the number of calls that failed, and ends.
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/EventSink.h"
#include "platform/automation/RemoteObject.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>
#include <functional>
#include <signal.h>

namespace {

using Change = std::function<int(int)>;

// A sink that prints what it receives, then changes the value.
qv::EventConnection recordingSink(const qv::ObjectHandle& source, const char* name, Change change, int delayMs)
{
    return qv::EventConnection(
        source,
        [name, change, delayMs](const QString& event, QVariantList& eventArgs) {
            QThread::msleep(ulong(delayMs));
            std::printf("%s %s %d\n", name, qPrintable(event), eventArgs[0].toInt());
            std::fflush(stdout);
            eventArgs[0] = change(eventArgs[0].toInt());
        },
        [name] {
            std::printf("%s readvised\n", name);
            std::fflush(stdout);
        });
}

// Waits, serving the bus, until the process no longer counts as silent or the wait runs out.
bool answersAgain(const QString& process, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    while (qv::AutomationBus::instance().isSilent(process) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return !qv::AutomationBus::instance().isSilent(process);
}

std::unique_ptr<qv::EventConnection> hearing(const qv::ObjectHandle& source)
{
    return std::make_unique<qv::EventConnection>(source, [](const QString&, QVariantList& eventArgs) {
        std::printf("heard %d\n", eventArgs[0].toInt());
        std::fflush(stdout);
    });
}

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
    std::unique_ptr<qv::EventConnection> alsoListening;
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
    } else if (mode == QLatin1String("retry")) {
        shared = qv::toHandle(connector.get(QStringLiteral("SharedSource")));
        serverPid = qv::ObjectHandle::create(QStringLiteral("QVTestServerA"), QStringLiteral("Probe"))
                        .get(QStringLiteral("ProcessId"))
                        .toLongLong();
        ::kill(pid_t(serverPid), SIGSTOP);
        try {
            listening = hearing(shared);
        } catch (const qv::AutomationError& e) {
            std::printf("advise failed %d\n", e.number());
        }
        ::kill(pid_t(serverPid), SIGCONT);
        if (!answersAgain(shared.remote()->owner(), 20000))
            return 3;
        listening = hearing(shared);
    } else if (mode == QLatin1String("inform")) {
        try {
            shared = qv::toHandle(connector.get(QStringLiteral("SharedSource")));
            std::printf("informed %d\n", shared.call(QStringLiteral("Inform"), { args.value(2).toInt() }).toInt());
        } catch (const qv::AutomationError& e) {
            std::printf("failed %d\n", e.number());
        }
        std::fflush(stdout);
        return 0;
    } else if (mode == QLatin1String("record")) {
        shared = qv::toHandle(connector.get(QStringLiteral("SharedSource")));
        const int delayMs = args.value(2).toInt();
        listening = std::make_unique<qv::EventConnection>(recordingSink(
            shared, "a", [](int v) { return v * 10; }, delayMs));
        alsoListening = std::make_unique<qv::EventConnection>(recordingSink(
            shared, "b", [](int v) { return v + 1; }, delayMs));
    } else {
        return 2;
    }
    std::printf("ready %lld\n", serverPid);
    std::fflush(stdout);
    return app.exec();
}
