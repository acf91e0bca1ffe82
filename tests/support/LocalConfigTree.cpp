/*
 * Builds a configuration tree inside the test process and points ConfigClient at it. The order
 * counts: the entry class is registered before the boot file is loaded, and the client is attached
 * last, so that it meets a filled tree. The destructor body only detaches the client.
 */
#include "tests/support/LocalConfigTree.h"

#include "config/ConfigEntry.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationBus.h"

#include <gtest/gtest.h>

namespace qv::test {

LocalConfigTree::LocalConfigTree(const QString& configFile)
    : m_root(ConfigEntry::make())
{
    AutomationBus::instance().registerClass(
        QStringLiteral("QVConfig"), QStringLiteral("ConfigEntry"), [] { return ConfigEntry::make(); });
    m_root->SetName(QStringLiteral("Root"), false);
    EXPECT_TRUE(m_root->LoadFromFile(QStringLiteral(QV_CONFIG_SOURCE_DIR "/BootConfig.xml")));
    ConfigEntry::setDefaultFilePath(configFile);
    attach();
}

LocalConfigTree::~LocalConfigTree()
{
    ConfigClient::detach();
}

void LocalConfigTree::attach() const
{
    ConfigClient::attachTo(m_root->handle());
}

} // namespace qv::test
