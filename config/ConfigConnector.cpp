/*
 * Ties a client to the configuration store for as long as the object lives, and answers its
 * properties from the store and the program's version numbers. Cfg is a null handle while the
 * store has no root.
 */
#include "config/ConfigConnector.h"

#include "platform/desktop/AppFolders.h"
#include "config/ConfigEntry.h"
#include "config/ConfigStore.h"

namespace qv {

ConfigConnector::ConfigConnector()
    : m_counted(ConfigStore::connect())
{
    // Counted with the error log once the connection has attached to it.
    m_registration.emplace(QStringLiteral("ConfigConnector"), ConfigStore::component);
}

ConfigConnector::~ConfigConnector()
{
    // The reverse of the constructor's order; only a connect that returned true is matched by a
    // disconnect.
    m_registration.reset();
    if (m_counted)
        ConfigStore::disconnect();
}

ObjectHandle ConfigConnector::Cfg() const
{
    const auto root = ConfigStore::root();
    return root ? root->handle() : ObjectHandle();
}

QString ConfigConnector::Componant() const
{
    return ConfigStore::component;
}

QString ConfigConnector::Version() const
{
    return QStringLiteral("%1.%2.%3")
        .arg(AppFolders::majorVersion())
        .arg(AppFolders::minorVersion())
        .arg(AppFolders::revision());
}

QString ConfigConnector::FullFileName() const
{
    return ConfigStore::configFilePath();
}

QString ConfigConnector::FileName() const
{
    return ConfigStore::fileName;
}

} // namespace qv
