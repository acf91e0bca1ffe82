/*
 * A scripted history that journals the calls it receives, passes itself on to its agents as their
 * parent, and drops agents and root on deletion.
 */
#include "engine/core/tests/TestHistory.h"

#include "engine/core/tests/TestAgent.h"
#include "platform/automation/AutomationError.h"

namespace qv::test {

TestHistory::TestHistory(std::shared_ptr<QStringList> journal, QList<std::shared_ptr<EngineAgent>> agents)
    : m_journal(std::move(journal))
    , m_agents(std::move(agents))
{
}

void TestHistory::setParent(const std::weak_ptr<EngineRoot>& root)
{
    m_parent = root;
    // The history must already be owned by a shared pointer here, or shared_from_this throws.
    const auto self = std::static_pointer_cast<TestHistory>(shared_from_this());
    for (const auto& agent : std::as_const(m_agents)) {
        if (const auto testAgent = std::dynamic_pointer_cast<TestAgent>(agent))
            testAgent->setParent(self);
    }
    note(QStringLiteral("Parent"));
}

void TestHistory::setMyRoot(const QString& key)
{
    m_myRoot = key;
    note(QStringLiteral("MyRoot ") + key);
}

void TestHistory::clearConfig()
{
    // Noted before the throw, so a failed call shows in the journal too.
    note(QStringLiteral("ClearConfig"));
    if (failClearConfig)
        throw AutomationError::invalidCall();
}

void TestHistory::deleteHistory()
{
    note(QStringLiteral("Delete"));
    m_agents.clear();
    m_parent.reset();
}

} // namespace qv::test
