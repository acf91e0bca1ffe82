#include "errorlog/ErrorConnector.h"

#include "platform/desktop/AppFolders.h"
#include "platform/automation/AutomationError.h"
#include "errorlog/Error.h"

#include <utility>

namespace qv {

namespace {

    // The server's process-wide state; the server serves every client on its one thread.
    struct ServerState
    {
        std::shared_ptr<Error> error;
        qint16 connectors = 0;
    };

    ServerState& state()
    {
        static ServerState s_state;
        return s_state;
    }

} // namespace

ErrorConnector::ErrorConnector()
{
    // A failure to make the Error fails the making of this connector.
    if (!state().error)
        state().error = std::make_shared<Error>();
    ++state().connectors;
}

ErrorConnector::~ErrorConnector()
{
    if (--state().connectors == 0) {
        // The Error may end here, calling out to viewers; take it out of the state first.
        const std::shared_ptr<Error> error = std::exchange(state().error, nullptr);
    }
}

ObjectHandle ErrorConnector::error() const
{
    return state().error ? state().error->handle() : ObjectHandle();
}

QString ErrorConnector::version() const
{
    return QStringLiteral("%1.%2.%3")
        .arg(AppFolders::majorVersion())
        .arg(AppFolders::minorVersion())
        .arg(AppFolders::revision());
}

QString ErrorConnector::logPath() const
{
    if (!state().error)
        throw AutomationError::objectNotSet();
    return state().error->logFilePath();
}

std::shared_ptr<Error> ErrorConnector::sharedError()
{
    return state().error;
}

qint16 ErrorConnector::connectorCount()
{
    return state().connectors;
}

} // namespace qv
