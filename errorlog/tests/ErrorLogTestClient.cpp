// A second client process for the error log's bus test: it attaches like every program, notes
// its start, then logs each "log <text>" line read from its input and answers "done"; "quit"
// notes its stop and lets go of the error log.
#include "interfaces/ErrorLogClient.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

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
    for (std::string line; std::getline(std::cin, line);) {
        if (line.rfind("log ", 0) == 0) {
            qv::ErrorLogClient::log(
                component, QStringLiteral("Main"), QStringLiteral("Command"), QString::fromStdString(line.substr(4)));
            std::cout << "done" << std::endl;
        } else if (line == "quit") {
            break;
        }
    }
    qv::ErrorLogClient::noteStop(component);
    qv::ErrorLogClient::detach();
    return 0;
}
