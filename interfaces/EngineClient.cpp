/*
 * Keeps one process-wide pair of connector and root object, which attach() obtains from the server
 * and attachTo() stores; the accessors hand out copies. A failed attach() leaves an earlier pair
 * in place, because the pair is replaced only once a non-null root is in hand.
 */
#include "interfaces/EngineClient.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEngineClient, "qv.interfaces.engine")

namespace qv {

namespace {

    struct Connection
    {
        ObjectHandle connector;
        StowletRef stowlet;
    };

    Connection& connection()
    {
        // Built on first use, so it does not depend on the order in which static objects are
        // initialised.
        static Connection s_connection;
        return s_connection;
    }

} // namespace

AttachResult EngineClient::attach()
{
    try {
        ObjectHandle connector
            = ObjectHandle::create(QString::fromLatin1(serverProgram), QStringLiteral("StowletConnector"));
        const ObjectHandle stowlet = toHandle(connector.get(QStringLiteral("Stowlet")));
        if (stowlet.isNull())
            return AttachResult::failed(AttachResult::Server::Engine, QStringLiteral("The engine gave no root object"));
        attachTo(stowlet, connector);
        return {};
    } catch (const std::exception& e) {
        qCWarning(lcEngineClient) << "cannot connect to the engine:" << e.what();
        return AttachResult::failed(AttachResult::Server::Engine, QString::fromLocal8Bit(e.what()));
    }
}

void EngineClient::attachTo(const ObjectHandle& stowlet, const ObjectHandle& connector)
{
    connection() = Connection { connector, StowletRef(stowlet) };
}

void EngineClient::detach()
{
    // The root goes first, then the connector whose end may delete it in the engine.
    Connection old = std::exchange(connection(), Connection {});
    // The shared pair is already empty here, so isAttached() answers false even while these last
    // references are being released.
    old.stowlet = StowletRef();
    old.connector = ObjectHandle();
}

bool EngineClient::isAttached()
{
    return !connection().stowlet.isNull();
}

StowletRef EngineClient::stowlet()
{
    return connection().stowlet;
}

ObjectHandle EngineClient::connector()
{
    return connection().connector;
}

} // namespace qv
