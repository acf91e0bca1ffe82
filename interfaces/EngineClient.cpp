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
        static Connection s_connection;
        return s_connection;
    }

} // namespace

bool EngineClient::connect(QString* reason)
{
    try {
        ObjectHandle connector
            = ObjectHandle::create(QString::fromLatin1(serverProgram), QStringLiteral("StowletConnector"));
        const ObjectHandle stowlet = toHandle(connector.get(QStringLiteral("Stowlet")));
        if (stowlet.isNull()) {
            if (reason)
                *reason = QStringLiteral("The engine gave no root object");
            return false;
        }
        attachTo(connector, stowlet);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcEngineClient) << "cannot connect to the engine:" << e.what();
        if (reason)
            *reason = QString::fromLocal8Bit(e.what());
        return false;
    }
}

void EngineClient::attachTo(const ObjectHandle& connector, const ObjectHandle& stowlet)
{
    connection() = Connection { connector, StowletRef(stowlet) };
}

void EngineClient::disconnect()
{
    // The root goes first, then the connector whose end may delete it in the engine.
    Connection old = std::exchange(connection(), Connection {});
    old.stowlet = StowletRef();
    old.connector = ObjectHandle();
}

bool EngineClient::isConnected()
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
