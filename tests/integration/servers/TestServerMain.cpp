// A server built only for the tests: QVTestServerA serves Item, Source, Connector and Probe;
// QVTestServerB serves Relay, which hands on objects of A.
#include "platform/automation/AutomationServer.h"
#include "tests/integration/servers/TestObjects.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qv::AutomationServer server(QStringLiteral(QV_TEST_PROGRAM));
    server.setStartGrace(5000);
    server.registerClass<qv::test::Item>(QStringLiteral("Item"));
    server.registerClass<qv::test::Source>(QStringLiteral("Source"));
    server.registerClass<qv::test::Connector>(QStringLiteral("Connector"));
    server.registerClass<qv::test::Probe>(QStringLiteral("Probe"));
    server.registerClass<qv::test::Relay>(QStringLiteral("Relay"));
    if (const std::optional<int> status = server.startOrExitStatus())
        return *status;
    return app.exec();
}
