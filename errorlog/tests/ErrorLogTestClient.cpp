// A second client process for the error log's bus test: it attaches like every program, notes
// its start, then logs each "log <text>" line read from its input and answers "done"; "listen"
// makes it a viewer that counts the NewEntry events it hears, and "heard" prints that count (a viewer
// that the error log dropped prints "readvised" once it has advised again); "flood <n>" logs n lines
// as fast as it can, then answers "flooded"; "quit" notes its stop and lets go of the error log.
// Between lines it serves the bus.
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/EventSink.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString component = QStringLiteral("TestClient");
    if (const qv::AttachResult result = qv::ErrorLogClient::attach(); !result) {
        std::cout << "failed " << result.reason().toStdString() << std::endl;
        return 1;
    }
    qv::ErrorLogClient::noteStart(component);
    std::cout << "ready" << std::endl;
    int heard = 0;
    std::unique_ptr<qv::EventConnection> listening;
    QByteArray pending;
    const auto handle = [&](const QByteArray& line) {
        if (line == "listen") {
            listening = std::make_unique<qv::EventConnection>(
                qv::ErrorLogClient::errorObject(), [&](const QString&, QVariantList&) { ++heard; },
                [] { std::cout << "readvised" << std::endl; });
            std::cout << "listening" << std::endl;
        } else if (line == "heard") {
            // A round trip to the error log first: events that came while this process was
            // stopped are ahead of its answer, and are handled before it.
            qv::ErrorLogClient::errorObject().get(QStringLiteral("LogFilePath"));
            std::cout << "heard " << heard << std::endl;
        } else if (line.startsWith("log ")) {
            qv::ErrorLogClient::log(
                component, QStringLiteral("Main"), QStringLiteral("Command"), QString::fromUtf8(line.mid(4)));
            std::cout << "done" << std::endl;
        } else if (line.startsWith("flood ")) {
            const int count = line.mid(6).toInt();
            for (int i = 1; i <= count; ++i)
                qv::ErrorLogClient::log(component, QStringLiteral("Main"), QStringLiteral("Flood"),
                    QStringLiteral("line %1 of %2").arg(i).arg(count));
            std::cout << "flooded" << std::endl;
        } else if (line == "quit") {
            app.quit();
        }
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, count);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            handle(line);
        }
    });
    app.exec();
    listening.reset();
    qv::ErrorLogClient::noteStop(component);
    qv::ErrorLogClient::detach();
    return 0;
}
