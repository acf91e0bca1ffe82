#include "engine/core/StowletConnector.h"

#include "platform/desktop/AppFolders.h"
#include "engine/core/Stowlet.h"
#include "engine/core/StowletServer.h"

namespace qv {

StowletConnector::StowletConnector()
{
    // A connector that comes while another makes the root waits for it, whatever the error log.
    StowletServer::awaitRootUnderWay();
    // Without an error log the connector cannot register itself: it goes no further and counts
    // nothing.
    if (!StowletServer::ensureErrorLog())
        return;
    m_registration.emplace(QStringLiteral("StowletConnector"), Stowlet::component);
    m_counted = StowletServer::connect();
}

StowletConnector::~StowletConnector()
{
    m_registration.reset();
    // Only a connector that got through its start-up was counted.
    if (m_counted)
        StowletServer::disconnect();
}

ObjectHandle StowletConnector::stowlet() const
{
    const auto root = StowletServer::root();
    return root ? root->handle() : ObjectHandle();
}

QString StowletConnector::componant() const
{
    return Stowlet::component;
}

QString StowletConnector::version() const
{
    return QStringLiteral("%1.%2.%3")
        .arg(AppFolders::majorVersion())
        .arg(AppFolders::minorVersion())
        .arg(AppFolders::revision());
}

} // namespace qv
